// The program on Windows: its arguments are taken from the system's own
// command line in the OEM code page, as DOS gave the command tail; `argv`
// would hold them in the ANSI code page.

#include "run/run_control.h"
#include "services/os.h"
#include "services/windows/windows_os.h"

int main() {
  return veldrix::run_program(veldrix::system_os(),
                              veldrix::command_arguments());
}
