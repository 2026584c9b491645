#pragma once

namespace veldrix {

class Os;

// What a terminating signal does before the run ends by it: wait for a
// copy that is being put in place, put the keyboard and the terminal back.
// The actions run newest first, as destructors do, so what was set up last
// is undone first. Each must do only what a signal handler may.
namespace signal_actions {

// Adds `action`; the first one installs the one handler on `os`.
void add(Os& os, void (*action)());
// Removes `action`; the last one removes the handler.
void remove(Os& os, void (*action)());

}  // namespace signal_actions

}  // namespace veldrix
