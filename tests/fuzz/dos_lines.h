#pragma once

// The DOS line rules, written straight from their bytes, for the targets
// that read lines: NUL is dropped, CR ends a line and takes one LF after it,
// an LF alone ends a line too, and nothing from the first Ctrl-Z on is
// delivered.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"

namespace veldrix::fuzz {

// The lines of `data`, each without its line end. The bytes are gathered in
// a plain buffer rather than by appending to a string, as the appends would
// be instrumented here.
FUZZ_NO_COVERAGE inline std::vector<std::string> reference_lines(
    std::string_view data) {
  data = data.substr(0, data.find('\x1a'));
  std::vector<std::string> lines;
  std::string scratch(data.size(), '\0');
  char* const line = scratch.data();
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t length = 0;
    while (i < data.size()) {
      const char byte = data[i++];
      if (byte == '\0') {
        continue;
      }
      if (byte == '\n') {
        break;
      }
      if (byte == '\r') {
        if (i < data.size() && data[i] == '\n') {
          ++i;
        }
        break;
      }
      line[length++] = byte;
    }
    lines.emplace_back(line, length);
  }
  return lines;
}

// `line` without the spaces at either end (a tab stays).
inline std::string_view without_spaces(std::string_view line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return {};
  }
  return line.substr(start, line.find_last_not_of(' ') - start + 1);
}

// Hands `bytes` to `take` in pieces whose sizes are `sizes` in turn (each
// byte plus one), or whole when `sizes` is empty, as short reads would;
// stops once `take` gives false.
template <typename Take>
void feed_in_pieces(std::string_view bytes, std::string_view sizes,
                    Take&& take) {
  std::size_t turn = 0;
  while (!bytes.empty()) {
    std::size_t size = bytes.size();
    if (!sizes.empty()) {
      size = static_cast<unsigned char>(sizes[turn++ % sizes.size()]) + 1u;
    }
    const std::string_view piece = bytes.substr(0, size);
    bytes.remove_prefix(piece.size());
    if (!take(piece)) {
      return;
    }
  }
}

// A target's input as the targets that read in pieces lay it out: byte 0,
// the layout; then the piece sizes, as many as the three bits of the layout
// from bit `sizes_bit` on say, as far as there are bytes; then the payload.
struct PiecedInput {
  unsigned layout = 0;
  std::string_view sizes;
  std::string_view payload;
};
// None for an empty input, which holds no layout.
inline std::optional<PiecedInput> pieced_input(const std::uint8_t* data,
                                               std::size_t size,
                                               unsigned sizes_bit) {
  if (size < 1) {
    return std::nullopt;
  }
  const unsigned layout = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  const std::size_t count =
      std::min<std::size_t>((layout >> sizes_bit) & 7u, rest.size());
  return PiecedInput{layout, rest.substr(0, count), rest.substr(count)};
}

}  // namespace veldrix::fuzz
