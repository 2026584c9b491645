#pragma once

#include <string_view>

namespace veldrix {

class Os;
class Console;
class Keyboard;

// The longest command line handed to the interpreter.
inline constexpr int k_max_command_line = 124;

enum class CommandResult {
  not_run,    // longer than k_max_command_line: nothing was run
  failed,     // the interpreter ran and the command did not succeed
  succeeded,
};

// Runs `command_line` through the command interpreter and waits for it.
// With an environment entry "COMSPEC=" (spelt so, the first such entry)
// its value names a program, run as a child with the arguments "/C" and the
// command line; exit status 0 is success. Without it, the built-in
// interpreter runs COPY and DEL in this process and reports failures on
// standard error. An interpreter that cannot be started stops the run with
// "Out of memory" or "Illegal function call".
CommandResult run_command(Os& os, Console& console, Keyboard& keyboard,
                          std::string_view command_line);

// The built-in interpreter alone: "COPY source destination" and
// "DEL path", with optional redirection words such as ">NUL". Anything else
// fails with "Bad command or file name". COPY replaces its destination
// atomically and never copies a file onto itself.
CommandResult run_builtin_command(Os& os, std::string_view command_line);

}  // namespace veldrix
