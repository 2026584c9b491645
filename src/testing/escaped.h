#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace veldrix {

// The bytes in a form that survives a terminal and a test log: printable
// ASCII as is, every other byte (and the backslash) as \xNN. A text longer
// than twice `k_shown` keeps its two ends and says how much was left out.
inline std::string escaped(std::string_view bytes) {
  constexpr std::size_t k_shown = 160;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes.size() > 2 * k_shown && i == k_shown) {
      out += "...(" + std::to_string(bytes.size() - 2 * k_shown) + " bytes)...";
      i = bytes.size() - k_shown;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 32 && byte < 127 && byte != '\\') {
      out += static_cast<char>(byte);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

}  // namespace veldrix
