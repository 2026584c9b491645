#pragma once

// The command lines a pass hands to the command interpreter (the backup's
// COPY, the copy back's COPY, the DEL of the temporary file), and how it
// hands them.

#include <functional>
#include <string>
#include <string_view>

#include "interp/command_interpreter.h"
#include "run/run_context.h"
#include "values/failures.h"

namespace veldrix {

class Os;

// "COPY from to >NUL".
std::string copy_command(std::string_view from, std::string_view to);
// "DEL path >NUL".
std::string delete_command(std::string_view path);

// Whether the command interpreter takes `command_line`: at most
// `k_max_command_line` characters.
bool fits_interpreter(std::string_view command_line);
// Says on standard error why `command_line` was not handed over, and what
// the operator can do.
void explain_too_long(Os& os, const std::string& command_line);
// The same in a few words, for the log.
std::string too_long_reason(const std::string& command_line);

// What the interpreter said of a command that failed with `failed`, for
// the log; its report, or that its COPY failed.
std::string interpreter_said(const Status& failed);

// Hands `command_line` to the command interpreter, as `run_command` does.
// One that cannot be started ends the run in the fatal error stop, as a
// fault in the middle of a pass does, once `before_stop` (when given) has
// run: this raises it.
Status interpret(RunContext& run, std::string_view command_line,
                 const CommandTerms& terms = {},
                 const std::function<void()>& before_stop = {});

}  // namespace veldrix
