// Reads the number at the start of arbitrary bytes and checks what must
// hold of every text:
//   - the same text gives the same result, and a value is always finite;
//   - blanks (space, tab, LF) in front change nothing;
//   - what follows a byte that can neither continue a number nor be its
//     suffix ("/", ",", "Z", "!", "#") is ignored, and so is the byte;
//   - digits alone, up to 15 of them and with blanks between them, give
//     exactly their whole number;
//   - a sign in front of a number that starts with a digit and has no "%"
//     or "&" after it negates or keeps the value;
//   - a plain decimal (digits, one ".", an E or D exponent) with at most 15
//     significant digits is the correctly rounded double.

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "values/numbers.h"

namespace {

using veldrix::fuzz::escaped;
using Value = std::optional<double>;

// Texts reaching the number service are at most this long; the checks
// below join two copies, so each is kept to half.
constexpr std::size_t k_longest_input = 16000;

std::string shown(const Value& v) {
  if (!v.has_value()) {
    return "no value";
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", *v);
  return buffer;
}

bool same_value(const Value& a, const Value& b) {
  return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
}

bool same_bits(const Value& a, const Value& b) {
  return a.has_value() == b.has_value() &&
         (!a.has_value() || std::memcmp(&*a, &*b, sizeof(double)) == 0);
}

void require_same(const Value& expected, const Value& got, const char* property,
                  std::string_view text, std::string_view variant) {
  FUZZ_REQUIRE(same_value(expected, got), property,
               "  text    \"" + escaped(text) + "\" -> " + shown(expected) +
                   "\n  variant \"" + escaped(variant) + "\" -> " + shown(got));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Digits with at most one "." and an optional E or D exponent with a sign
// and up to three digits: a number strtod reads the same way. Gives the
// count of significant digits, or -1 for any other text.
int plain_decimal_digits(std::string_view t, std::string* for_strtod) {
  std::size_t i = 0;
  std::string mantissa;
  bool point = false;
  while (i < t.size() && (is_digit(t[i]) || (t[i] == '.' && !point))) {
    point = point || t[i] == '.';
    mantissa += t[i++];
  }
  std::string digits;
  for (char c : mantissa) {
    if (is_digit(c)) {
      digits += c;
    }
  }
  if (digits.empty()) {
    return -1;
  }
  std::string exponent;
  if (i < t.size() &&
      (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    ++i;
    exponent = "e";
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      exponent += t[i++];
    }
    std::size_t exponent_digits = 0;
    while (i < t.size() && is_digit(t[i]) && exponent_digits < 4) {
      exponent += t[i++];
      ++exponent_digits;
    }
    if (exponent_digits == 0 || exponent_digits > 3) {
      return -1;
    }
  }
  if (i != t.size()) {
    return -1;
  }
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    *for_strtod = mantissa + exponent;
    return 0;
  }
  const std::size_t last = digits.find_last_not_of('0');
  *for_strtod = mantissa + exponent;
  return static_cast<int>(last - first + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > k_longest_input) {
    return 0;
  }
  const std::string t(reinterpret_cast<const char*>(data), size);
  const Value value = veldrix::text_value(t);

  FUZZ_REQUIRE(same_bits(value, veldrix::text_value(t)),
               "the same text, the same result", escaped(t));
  FUZZ_REQUIRE(!value.has_value() || std::isfinite(*value), "a value is finite",
               "  text \"" + escaped(t) + "\" -> " + shown(value));

  for (std::string_view blanks : {" ", "\t", "\n", " \t\n  "}) {
    const std::string variant = std::string(blanks) + t;
    require_same(value, veldrix::text_value(variant),
                 "blanks in front change nothing", t, variant);
  }

  for (char stop : {'/', ',', 'Z', '!', '#'}) {
    const std::string variant = t + stop + t;
    require_same(value, veldrix::text_value(variant),
                 "what follows the number is ignored", t, variant);
  }

  // Digits with blanks between them.
  std::string digits;
  bool digits_and_blanks = !t.empty();
  for (char c : t) {
    if (is_digit(c)) {
      digits += c;
    } else if (!is_blank(c)) {
      digits_and_blanks = false;
    }
  }
  if (digits_and_blanks && !digits.empty() && digits.size() <= 15) {
    const double whole = static_cast<double>(std::stoull(digits));
    FUZZ_REQUIRE(value.has_value() && *value == whole,
                 "digits give their whole number",
                 "  text \"" + escaped(t) + "\" -> " + shown(value) +
                     ", expected " + digits);
  }

  // Signs.
  if (!t.empty() && is_digit(t[0]) &&
      t.find_first_of("%&") == std::string::npos) {
    const Value negated = veldrix::text_value("-" + t);
    const Value expected_negated = value.has_value() ? Value(-*value) : Value();
    require_same(expected_negated, negated, "a minus sign negates", t, "-" + t);
    require_same(value, veldrix::text_value("+" + t), "a plus sign keeps", t,
                 "+" + t);
  }

  // Plain decimals against the library's correctly rounded reading.
  std::string for_strtod;
  const int significant = plain_decimal_digits(t, &for_strtod);
  if (significant >= 0 && significant <= 15) {
    const double expected = std::strtod(for_strtod.c_str(), nullptr);
    // Reaching the largest finite double counts as beyond the range.
    if (std::fabs(expected) < DBL_MAX) {
      FUZZ_REQUIRE(value.has_value() && *value == expected,
                   "a plain decimal is rounded correctly",
                   "  text \"" + escaped(t) + "\" -> " + shown(value) +
                       ", expected " + shown(expected));
    } else {
      FUZZ_REQUIRE(!value.has_value(),
                   "beyond the double range there is no value",
                   "  text \"" + escaped(t) + "\" -> " + shown(value));
    }
  }
  return 0;
}
