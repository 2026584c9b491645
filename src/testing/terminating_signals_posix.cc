/*
 * Lists four terminating signals, resets them, sends one to the test's own process and reads from
 * a wait status which signal ended it.
 */
#include "testing/terminating_signals.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veldrix {

std::vector<TerminatingSignal> terminating_signals() {
  return {{"SIGTERM", SIGTERM},
          {"SIGHUP", SIGHUP},
          {"SIGQUIT", SIGQUIT},
          {"SIGINT", SIGINT}};
}

void take_default_terminating_actions() {
  for (const TerminatingSignal& signal : terminating_signals()) {
    ::signal(signal.number, SIG_DFL);
  }
}

// The hard core limit drops to zero too, so an unprivileged process cannot raise it again
// afterwards.
void send_terminating_signal(const TerminatingSignal& signal) {
  // SIGQUIT's default end writes a core file; the process ends anyway.
  struct rlimit no_core = {0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::kill(::getpid(), signal.number);
}

// WTERMSIG means something only once WIFSIGNALED holds; a process that catches the signal and
// exits normally does not match.
bool ended_by(const TerminatingSignal& signal, int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal.number;
}

bool ended_by_broken_pipe(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE;
}

}  // namespace veldrix
