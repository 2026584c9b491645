/*
 * Builds each note whole, newline included, and hands it to the Os in a single write_error call.
 */
#include "reports/notes.h"

#include <string>

#include "os/os.h"

namespace veldrix {

void note(Os& os, std::string_view reason) {
  std::string line = "veldrix: ";
  line += reason;
  line += '\n';
  os.write_error(line);
}

std::string quoted(std::string_view name) {
  std::string text = "'";
  text += name;
  text += "'";
  return text;
}

}  // namespace veldrix
