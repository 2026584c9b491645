#pragma once

#include <cstddef>

namespace veldrix {

// The columns of a FileDir line, counted from 1. Columns 1 to 33 hold the
// leading fields (name, size and date; a "|" among them makes a
// continuation line), and the description starts in column 34: comments
// are looked for only there, and no cut reaches into the leading fields.
// The leading fields are `k_last_leading_column` bytes long.
inline constexpr std::size_t k_last_leading_column = 33;
inline constexpr std::size_t k_description_column = k_last_leading_column + 1;

}  // namespace veldrix
