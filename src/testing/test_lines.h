#pragma once

#include <string>
#include <string_view>

#include "clean/record_rules.h"

namespace veldrix {

// Columns 1 to 33 of a file's first line (name, size, date) and of a
// continuation line ("|" in column 32); a description starts right after
// either, in column 34.
inline const std::string k_head = "GAMES.ZIP     123456  01-12-93   ";
inline const std::string k_bar = std::string(31, ' ') + "| ";

// The removal options of the letters F, N, O, L, S and U in `letters`.
// Throws std::invalid_argument for any other letter, so that a test with a
// mistyped option fails instead of testing less.
RemovalFlags flags_of(std::string_view letters);

// The option set numbered `bits`: bit 0 is F, then N, O, L, S and U, so
// 0 to 63 are all the sets there are. Higher bits are ignored.
RemovalFlags flags_of(unsigned bits);

// The letters of the options that `flags` sets, in the order F N O L S U;
// "(none)" for none.
std::string letters_of(const RemovalFlags& flags);

}  // namespace veldrix
