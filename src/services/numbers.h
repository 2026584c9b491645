#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldrix {

// The utility's numeric type: IEEE 754 single precision. Whole numbers up
// to 16,777,216 are exact; adding 1 to 16,777,216 gives it back.
using Counter = float;

inline void add_one(Counter& counter) {
  // volatile keeps the sum in single precision on every target.
  volatile float sum = counter + 1.0f;
  counter = sum;
}

// The value of the number at the start of `t`, in double precision; no
// value when a "%" or "&" suffix does not fit its number, or the value
// is beyond the double range.
std::optional<double> text_value(std::string_view t);

// The printed form of a total: a space, the number (seven significant
// digits and E+07 from 10,000,000 on), a space.
std::string count_text(Counter counter);

Counter from_whole(std::int16_t n);
// Rounds to the nearest whole number, halves to even; outside -32768 to
// 32767 the run stops with "Overflow".
std::int16_t to_whole(Counter counter);

}  // namespace veldrix
