#include "reports/notes.h"

#include <string>

#include "os/os.h"
#include "reports/terminal_text.h"

namespace veldrix {

void note(Os& os, std::string_view reason) {
  std::string line = "veldrix: ";
  // Names and list entries come from files and the command line: on a
  // terminal they are shown so that none can act on it.
  append_stream_text(os, 2, line, reason);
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
