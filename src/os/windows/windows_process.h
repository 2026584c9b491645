#pragma once

// What the Windows process part of the seam gives its other parts and main.

#include <windows.h>

#include <string>
#include <vector>

namespace veldrix {

// The program's arguments (not its name) as DOS gave the command tail: in
// the OEM code page, whatever the ANSI code page of `argv` is. A character
// the code page lacks becomes its block character (0FEh), so the name it
// stood in names no file of the board's.
std::vector<std::string> command_arguments();

// Adds `argument` to a command line so that the child's C runtime splits
// it off as one argument again.
void append_command_line_argument(std::wstring* line,
                                  const std::wstring& argument);

}  // namespace veldrix
