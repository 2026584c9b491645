#pragma once

// Test builds only: the signals that end a run on this system, sent by the
// test to its own process, and how a death test knows the end they bring.

#include <vector>

namespace veldrix {

struct TerminatingSignal {
  const char* name;
  int number;
};

// Each signal of this system that `Os::on_terminating_signal` takes.
// Empty where a test cannot send one to itself that reaches the handler:
// on Windows such an event comes only from a console, and wine hands a
// Ctrl-C typed at a test's own pseudo console to no handler.
std::vector<TerminatingSignal> terminating_signals();

// Gives each of them its default action, as a run started from a terminal
// finds it (a shell leaves SIGINT and SIGQUIT ignored for what it starts
// in the background, and the seam keeps an ignored signal ignored).
void take_default_terminating_actions();

// Sends `signal` to the whole process, as another program would, so that
// any of its threads that does not hold it may take it.
void send_terminating_signal(const TerminatingSignal& signal);

// Whether `status`, a death test's, is that of a process ended by `signal`.
bool ended_by(const TerminatingSignal& signal, int status);

// Whether `status`, a death test's, is that of a process that a write to
// a pipe without a reader ended (`Os::end_on_broken_pipe`): by SIGPIPE on
// POSIX, with exit status 1 on Windows.
bool ended_by_broken_pipe(int status);

}  // namespace veldrix
