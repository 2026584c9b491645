#pragma once

// What every fuzz target uses to state a property: a broken one prints what
// was expected and the bytes concerned, then aborts, so that libFuzzer keeps
// the input as a reproducer.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace veldrix::fuzz {

// The bytes in a form that survives a terminal: printable ASCII as is,
// everything else (and the backslash) as \xNN. Long texts are shortened in
// the middle; the reproducer file holds them whole.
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

[[noreturn]] inline void property_failed(const char* property,
                                         const std::string& detail) {
  std::fprintf(stderr, "\n*** property broken: %s\n%s\n", property,
               detail.c_str());
  std::fflush(stderr);
  std::abort();
}

inline void require(bool holds, const char* property,
                    const std::string& detail = std::string()) {
  if (!holds) {
    property_failed(property, detail);
  }
}

// "expected" and "got" side by side, for a detail.
inline std::string compare(std::string_view expected, std::string_view got) {
  return "  expected [" + std::to_string(expected.size()) + "] \"" +
         escaped(expected) + "\"\n  got      [" + std::to_string(got.size()) +
         "] \"" + escaped(got) + "\"";
}

// True when `part` can be had from `whole` by leaving bytes out.
inline bool is_subsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char byte : part) {
    while (at < whole.size() && whole[at] != byte) {
      ++at;
    }
    if (at == whole.size()) {
      return false;
    }
    ++at;
  }
  return true;
}

}  // namespace veldrix::fuzz
