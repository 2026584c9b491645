#pragma once

// What the Windows console part of the seam gives its other parts.

#include <windows.h>

#include <string>

namespace veldrix {

// The output console's modes and code page from before the run, put back at
// every end of it and while a child program runs; and the run's own again
// after the child.
void restore_console_output();
void resume_console_output();

// A console control event that ends the run is taken only while no child
// runs; Ctrl-C and Ctrl-Break are then the child's.
void set_child_running(bool running);

// The key bytes one console input event gives, as a terminal would send
// them: a key with a character its byte, a key without one a single key
// sequence, anything else (a key let go, Shift alone) none.
std::string console_key_bytes(const INPUT_RECORD& record);

}  // namespace veldrix
