#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldrix {

// A total: the lines read, the comments removed. Counted exactly, so a
// FileDir of any length reports its true count.
using Counter = std::uint64_t;

inline void add_one(Counter& counter) { ++counter; }

// The value of the number at the start of `t`, in double precision; no
// value when a "%" or "&" suffix does not fit its number, or the value
// is beyond the double range.
std::optional<double> text_value(std::string_view t);

// The printed form of a total: a space, the number (below 10,000,000 its
// digits; from there on seven significant digits and E+07, E+08, ...), a
// space.
std::string count_text(Counter counter);

}  // namespace veldrix
