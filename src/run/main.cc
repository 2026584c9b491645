#include <string>
#include <vector>

#include "os/os.h"
#include "run/run_control.h"
#include "values/failures.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  try {
    arguments.assign(argv + 1, argv + argc);
  } catch (...) {
    // Not even the arguments fit in memory: the run ends as run_program
    // ends one that memory cannot carry, never by an abort.
    veldrix::system_os().write_error(
        "veldrix: out of memory: the run stopped\n");
    return static_cast<int>(veldrix::ExitStatus::fatal);
  }
  return veldrix::run_program(veldrix::system_os(), arguments);
}
