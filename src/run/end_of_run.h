#pragma once

#include <functional>
#include <vector>

namespace veldrix {

// The exit status of the run, for the program that started it. Standard
// output is the same whatever it is.
enum class [[nodiscard]] ExitStatus {
  done = 0,             // every FileDir cleaned, or the usage screen asked for
  not_all_cleaned = 1,  // some FileDir not cleaned, or the list not opened
  bad_command_line = 2,
  stopped = 3,  // a pass stopped by Escape or by the end of redirected input
  fatal = 4,    // the fatal error stop
};

// The ordered list of actions carried out at every end of the run, normal
// or fatal. Actions are added at start-up (the line files add closing every
// channel); they must not depend on a failure having been reported.
class EndOfRunActions {
 public:
  void add(std::function<void()> action);
  // Carries out every action in order. A failure raised by one of them is
  // passed on after the remaining actions have run.
  void carry_out();
  // Carries out every action, ignoring failures (used by the fatal stop,
  // which already reports one failure).
  void carry_out_quietly();

 private:
  std::vector<std::function<void()>> m_actions;
};

}  // namespace veldrix
