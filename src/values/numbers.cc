#include "values/numbers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "values/ascii.h"

namespace veldrix {

namespace {

// Blanks before any number: space, tab, line feed.
bool is_leading_blank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n';
}

// Inside a decimal number a carriage return is a blank as well.
bool is_decimal_blank(char byte) {
  return is_leading_blank(byte) || byte == '\r';
}

bool is_decimal_digit(char byte) { return byte >= '0' && byte <= '9'; }

// The value of `byte` as a digit of `base` (8 or 16), or -1.
int base_digit(char byte, int base) {
  int value = -1;
  if (byte >= '0' && byte <= '9') {
    value = byte - '0';
  } else if (byte >= 'A' && byte <= 'F') {
    value = byte - 'A' + 10;
  } else if (byte >= 'a' && byte <= 'f') {
    value = byte - 'a' + 10;
  }
  return value < base ? value : -1;
}

// What follows a number decides whether it had to be a whole number of a
// given width.
enum class Suffix { none, whole16, whole32 };

Suffix suffix_at(std::string_view t, std::size_t pos) {
  if (pos >= t.size()) {
    return Suffix::none;
  }
  if (t[pos] == '%') {
    return Suffix::whole16;
  }
  if (t[pos] == '&') {
    return Suffix::whole32;
  }
  return Suffix::none;
}

// The form after "&": "&H" hexadecimal, "&O" or a bare "&" octal. The
// digits end at the first byte that is not a digit of the base, with no
// blanks skipped. `pos` is the index just after the "&".
std::optional<double> prefixed_value(std::string_view t, std::size_t pos) {
  int base = 8;
  if (pos < t.size()) {
    const char selector = t[pos];
    if (selector == 'H' || selector == 'h') {
      base = 16;
      ++pos;
    } else if (selector == 'O' || selector == 'o') {
      ++pos;
    }
  }
  // Digits beyond 32 bits cannot occur in the texts this is used on; we
  // keep the low 32 bits of such a number and remember that it was wider,
  // so the suffix checks still refuse it.
  std::uint32_t bits = 0;
  bool wider_than_32 = false;
  bool any_digit = false;
  while (pos < t.size()) {
    const int digit = base_digit(t[pos], base);
    if (digit < 0) {
      break;
    }
    any_digit = true;
    const std::uint64_t next =
        static_cast<std::uint64_t>(bits) * static_cast<std::uint64_t>(base) +
        static_cast<std::uint64_t>(digit);
    if (next > 0xFFFFFFFFu) {
      wider_than_32 = true;
    }
    bits = static_cast<std::uint32_t>(next & 0xFFFFFFFFu);
    ++pos;
  }
  const bool fits_16 = !wider_than_32 && bits <= 0xFFFFu;
  const bool fits_32 = !wider_than_32;

  switch (suffix_at(t, pos)) {
    case Suffix::whole16:
      if (!any_digit || !fits_16) {
        return std::nullopt;
      }
      break;
    case Suffix::whole32:
      if (!any_digit || !fits_32) {
        return std::nullopt;
      }
      break;
    case Suffix::none:
      break;
  }

  // A trailing "&" asks for the 32-bit reading even of a small pattern:
  // &HFFFF is -1, &HFFFF& is 65535.
  if (fits_16 && suffix_at(t, pos) != Suffix::whole32) {
    return static_cast<double>(static_cast<std::int16_t>(bits));
  }
  return static_cast<double>(static_cast<std::int32_t>(bits));
}

// Beyond this an exponent changes nothing: a mantissa has at most 32767
// digits, so 10 to this power is out of the double range either way.
constexpr long k_exponent_limit = 1000000;

// The decimal form: a sign, digits with at most one "." among them, then
// an optional E or D exponent with its own sign; blanks anywhere inside
// are passed over. A "%" or "&" after it asks for a whole number of 16 or
// 32 bits: a digit, no ".", no exponent, and a value in range.
std::optional<double> decimal_value(std::string_view t, std::size_t pos) {
  // The byte the number goes on with, blanks passed over; NUL at the end,
  // which neither continues a number nor is a suffix.
  const auto next = [&] {
    while (pos < t.size() && is_decimal_blank(t[pos])) {
      ++pos;
    }
    return pos < t.size() ? t[pos] : '\0';
  };
  const auto take_sign = [&] {
    const char sign = next();
    if (sign == '+' || sign == '-') {
      ++pos;
    }
    return sign == '-' ? -1 : 1;
  };

  // The mantissa as its digits and the power of ten they stand before, so
  // that the conversion below sees no decimal point: exact, whatever the
  // locale.
  const int sign = take_sign();
  std::string digits;
  long power = 0;
  bool point = false;
  for (char byte = next(); is_decimal_digit(byte) || (byte == '.' && !point);
       byte = next()) {
    if (byte == '.') {
      point = true;
    } else {
      digits += byte;
      power -= point ? 1 : 0;
    }
    ++pos;
  }
  const char letter = to_capital(next());
  const bool exponent = letter == 'E' || letter == 'D';
  if (exponent) {
    ++pos;
    const int exponent_sign = take_sign();
    long exponent_digits = 0;
    for (; is_decimal_digit(next()); ++pos) {
      exponent_digits =
          std::min(exponent_digits * 10 + (t[pos] - '0'), k_exponent_limit);
    }
    power += exponent_sign * exponent_digits;
  }
  const std::string scaled = digits + 'e' + std::to_string(power);
  const double value =
      sign * (digits.empty() ? 0.0 : std::strtod(scaled.c_str(), nullptr));

  const Suffix suffix = suffix_at(t, pos);
  if (suffix != Suffix::none) {
    const double bound = suffix == Suffix::whole16 ? 32768.0 : 2147483648.0;
    if (digits.empty() || point || exponent || value < -bound ||
        value >= bound) {
      return std::nullopt;
    }
  }
  // Reaching the largest finite double counts as out of range, as an
  // overflow to infinity does.
  if (std::fabs(value) >= DBL_MAX) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<double> text_value(std::string_view t) {
  std::size_t pos = 0;
  while (pos < t.size() && is_leading_blank(t[pos])) {
    ++pos;
  }
  if (pos < t.size() && t[pos] == '&') {
    return prefixed_value(t, pos + 1);
  }
  return decimal_value(t, pos);
}

std::string count_text(Counter counter) {
  // Where a minus sign would stand; a total is never negative.
  std::string text(1, ' ');
  const std::uint64_t magnitude = counter;

  if (magnitude < 10000000u) {
    text += std::to_string(magnitude);
  } else {
    // Seven significant digits, the eighth deciding, worked on the digits
    // themselves so no binary rounding can creep in.
    std::string all = std::to_string(magnitude);
    int exponent = static_cast<int>(all.size()) - 1;
    std::uint64_t kept = std::stoull(all.substr(0, 7));
    if (all[7] >= '5') {
      ++kept;
    }
    if (kept == 10000000u) {
      kept = 1000000u;
      ++exponent;
    }
    std::string kept_digits = std::to_string(kept);
    text += kept_digits[0];
    std::string rest = kept_digits.substr(1);
    while (!rest.empty() && rest.back() == '0') {
      rest.pop_back();
    }
    if (!rest.empty()) {
      text += '.';
      text += rest;
    }
    text += "E+";
    if (exponent < 10) {
      text += '0';
    }
    text += std::to_string(exponent);
  }
  text += ' ';
  return text;
}

}  // namespace veldrix
