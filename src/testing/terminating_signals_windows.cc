/*
 * Offers no signals to send, so of the two status checks only the broken-pipe one can hold.
 */
#include "testing/terminating_signals.h"

namespace veldrix {

std::vector<TerminatingSignal> terminating_signals() { return {}; }

void take_default_terminating_actions() {}

void send_terminating_signal(const TerminatingSignal&) {}

bool ended_by(const TerminatingSignal&, int) { return false; }

bool ended_by_broken_pipe(int status) { return status == 1; }

}  // namespace veldrix
