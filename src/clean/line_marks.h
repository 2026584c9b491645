#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace veldrix {

// What one look at a FileDir line tells the record rules.
struct LineMarks {
  // A "|" stands in the leading fields: a continuation line.
  bool bar_in_leading_fields = false;
  // The phrases of `pattern_table` that may stand in the description, one
  // bit for each (numbered as `phrase_anchors` numbers them); a phrase
  // whose bit is clear is not there. A phrase can stand only where its
  // anchor pair stands with its first byte in the description.
  unsigned phrases = 0;
};

// Looks at `line` as it stands; a cut from the middle may bring new
// neighbours together, so a line that a phrase pass changed needs a new look.
// Performance-critical. There is one source file for each kind of
// machine, and CMake builds the one that fits.
LineMarks mark_line(std::string_view line);

// Pairs of bytes that a sysop's rules look for, made at the start: one
// chosen from each rule's text, its second byte one that descriptions
// seldom hold.
struct PairSet {
  // The distinct second bytes of the pairs, and for every byte value
  // whether it is one of them.
  const unsigned char* seconds = nullptr;
  std::size_t second_count = 0;
  const bool* is_second = nullptr;
  // One bit for each pair, first byte * 256 + second byte.
  const std::uint64_t* pairs = nullptr;
};

// Whether a pair of `set` ends at a byte of `line` from the description
// column on; false means none does. The look goes by the second bytes,
// and only where one stands is the pair looked up. Performance-critical:
// one source file for each kind of machine, as `mark_line`.
bool has_pair(std::string_view line, const PairSet& set);

// The look of `has_pair` a byte at a time, from the 0-based `from` on,
// which every kind of machine may take. REQUIRES: from >= 1.
inline bool has_pair_bytewise(std::string_view line, std::size_t from,
                              const PairSet& set) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  for (std::size_t at = from; at < line.size(); ++at) {
    if (set.is_second[bytes[at]]) {
      const unsigned pair = bytes[at - 1] * 256u + bytes[at];
      if (((set.pairs[pair >> 6] >> (pair & 63)) & 1) != 0) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace veldrix
