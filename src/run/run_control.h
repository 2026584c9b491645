#pragma once

#include <string>
#include <vector>

#include "run/command_line.h"
#include "run/end_of_run.h"
#include "run/run_context.h"

namespace veldrix {

class Os;
class Console;

// Writes the printed form of a total as one console item, then ends the
// line.
void print_count(Console& console, Counter counter);

// Does the work of a run with validated options: one pass for the FileDir
// of the command line, or one for every entry of the list file; then the
// closing report. Gives the exit status the run ends with; the caller
// carries out the end-of-run actions.
ExitStatus run_filedirs(RunContext& run, const RunOptions& options);

// The whole program on `os` with the arguments after the program name.
// Every end of the run comes back here; the result is the exit status.
int run_program(Os& os, const std::vector<std::string>& arguments);

}  // namespace veldrix
