/*
 * Each operation refuses bad arguments through `raise_failure` with its own step code, then cuts
 * or searches the view of the text. The lines after a check rely on that call not returning.
 * Positions are counted from 1 at the interface and from 0 inside, so 0 is free to mean "not
 * found".
 */
#include "testing/dos_text.h"

#include <cmath>
#include <string_view>

#include "values/failures.h"

namespace veldrix {

namespace {

// Step codes of the operations, in the segments of the text (1000h) and
// number (1100h) services they belonged to.
constexpr StepCode k_left_negative{0x1000, 0x0040};
constexpr StepCode k_right_negative{0x1000, 0x0050};
constexpr StepCode k_mid_count_negative{0x1000, 0x0060};
constexpr StepCode k_mid_start_below_one{0x1000, 0x0068};
constexpr StepCode k_find_start_below_one{0x1000, 0x0070};
constexpr StepCode k_char_code_empty{0x1000, 0x0080};
constexpr StepCode k_char_of_range{0x1000, 0x0090};
constexpr StepCode k_to_whole_overflow{0x1100, 0x0010};

}  // namespace

int text_length(const Text& t) { return t.length(); }

bool same_text(const Text& a, const Text& b) { return a.view() == b.view(); }

Text left_text(const Text& t, int n) {
  if (n < 0) {
    raise_failure(FailureKind::illegal_function_call, k_left_negative);
  }
  // `substr` stops at the end of the view, so n = 9 on "abc" gives "abc".
  return Text(t.view().substr(0, static_cast<std::size_t>(n)));
}

Text right_text(const Text& t, int n) {
  if (n < 0) {
    raise_failure(FailureKind::illegal_function_call, k_right_negative);
  }
  // Without this, a larger `n` would make the difference below negative, and the cast would turn
  // it into a huge position that `substr` throws on.
  if (n >= t.length()) {
    return t;
  }
  return Text(t.view().substr(static_cast<std::size_t>(t.length() - n)));
}

Text mid_text(const Text& t, int start, int count) {
  if (count < 0) {
    raise_failure(FailureKind::illegal_function_call, k_mid_count_negative);
  }
  if (start < 1) {
    raise_failure(FailureKind::illegal_function_call, k_mid_start_below_one);
  }
  // `substr` throws for a position beyond the end, such as start 5 on "abc"; a large `count` it
  // clamps itself.
  if (start > t.length()) {
    return Text();
  }
  return Text(t.view().substr(static_cast<std::size_t>(start - 1),
                              static_cast<std::size_t>(count)));
}

int find_text(const Text& t, const Text& pattern) {
  return find_text_from(1, t, pattern);
}

int find_text_from(int start, const Text& t, const Text& pattern) {
  if (start < 1) {
    raise_failure(FailureKind::illegal_function_call, k_find_start_below_one);
  }
  if (t.empty()) {
    return 0;
  }
  // An empty pattern matches where the search starts, if a character is there: in "abc", start 3
  // gives 3 and start 4 gives 0.
  if (pattern.empty()) {
    return start <= t.length() ? start : 0;
  }
  std::size_t found = text_view::find_from(
      t.view(), static_cast<std::size_t>(start - 1), pattern.view());
  // Looking for "c" in "abcabc" from 4 searches from index 3, finds index 5 and returns 6.
  return found == std::string_view::npos ? 0 : static_cast<int>(found) + 1;
}

Text trim_left(const Text& t) { return Text(text_view::trim_left(t.view())); }

Text trim_right(const Text& t) { return Text(text_view::trim_right(t.view())); }

int char_code(const Text& t) {
  if (t.empty()) {
    raise_failure(FailureKind::illegal_function_call, k_char_code_empty);
  }
  // Without the cast, bytes above 7Fh would come out negative where `char` is signed.
  return static_cast<unsigned char>(t[0]);
}

Text char_of(int code) {
  if (code < 0 || code > 255) {
    raise_failure(FailureKind::illegal_function_call, k_char_of_range);
  }
  const char byte = static_cast<char>(code);
  return Text(std::string_view(&byte, 1));
}

Single from_whole(std::int16_t n) { return static_cast<Single>(n); }

std::int16_t to_whole(Single single) {
  // Rounded here rather than through the floating-point environment, so a
  // changed rounding mode cannot move a half.
  const double value = static_cast<double>(single);
  double rounded = std::floor(value);
  const double fraction = value - rounded;
  // The fraction is measured up from the floor, for negative values too. 2.5 has the even floor 2
  // and stays there; -2.5 has the odd floor -3 and moves up to -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) {
    rounded += 1.0;
  }
  // A NaN fails both comparisons and is refused as well.
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
    raise_failure(FailureKind::overflow, k_to_whole_overflow);
  }
  // The range is tested after rounding, so -32768.5 passes as -32768 while 32767.5 becomes 32768
  // and is refused.
  return static_cast<std::int16_t>(rounded);
}

}  // namespace veldrix
