#include "testing/terminating_signals.h"

namespace veldrix {

std::vector<TerminatingSignal> terminating_signals() { return {}; }

void take_default_terminating_actions() {}

void send_terminating_signal(const TerminatingSignal&) {}

bool ended_by(const TerminatingSignal&, int) { return false; }

}  // namespace veldrix
