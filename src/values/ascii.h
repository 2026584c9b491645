#pragma once

#include <cstddef>
#include <string_view>

namespace veldrix {

// Letter case as DOS knows it. These need nothing else, so the seam's
// files use them too.

// A byte in capitals: "a" to "z" become "A" to "Z", and every other byte,
// the code page's own letters among them, stays as it is.
constexpr char to_capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `a` and `b` are the same bytes once both are in capitals.
constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_capital(a[i]) != to_capital(b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace veldrix
