#pragma once

#include "run/end_of_run.h"
#include "values/failures.h"

namespace veldrix {

class Console;
class Keyboard;

// The fatal error stop: writes the report for `failure` (its message and
// its step) through the system's character output, carries out the
// end-of-run actions, and, when input and output are both the console,
// waits for one key. The caller
// then ends the program with exit status 4 (`ExitStatus::fatal`).
void fatal_stop(const Status& failure, Console& console, Keyboard& keyboard,
                EndOfRunActions& actions);

// The report's bytes, from the leading CR LF to the closing CR LF.
std::string fatal_report(const Status& failure);

}  // namespace veldrix
