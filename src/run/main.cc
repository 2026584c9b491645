#include <string>
#include <vector>

#include "run/run_control.h"
#include "services/os.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return veldrix::run_program(veldrix::system_os(), arguments);
}
