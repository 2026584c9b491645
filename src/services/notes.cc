/*
 * Sends a reason to standard error as one prefixed line, in one write.
 */
#include "services/notes.h"

#include <string>

#include "services/os.h"

namespace veldrix {

void note(Os& os, std::string_view reason) {
  std::string line = "veldrix: ";
  line += reason;
  line += '\n';
  os.write_error(line);
}

}  // namespace veldrix
