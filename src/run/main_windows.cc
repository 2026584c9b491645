// The program on Windows: its arguments are taken from the system's own
// command line in the OEM code page, as DOS gave the command tail; `argv`
// would hold them in the ANSI code page.

#include <string>
#include <vector>

#include "os/os.h"
#include "os/windows/windows_os.h"
#include "os/windows/windows_process.h"
#include "run/run_control.h"
#include "values/failures.h"

int main() {
  std::vector<std::string> arguments;
  try {
    arguments = veldrix::command_arguments();
  } catch (...) {
    // Not even the arguments fit in memory: the run ends as run_program
    // ends one that memory cannot carry, never by an abort.
    veldrix::system_os().write_error(
        "veldrix: out of memory: the run stopped\n");
    return static_cast<int>(veldrix::ExitStatus::fatal);
  }
  return veldrix::run_program(veldrix::system_os(), arguments);
}
