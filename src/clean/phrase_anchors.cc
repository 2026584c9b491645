#include "clean/phrase_anchors.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

#include "clean/comment_stripper.h"
#include "clean/phrase_table.h"

namespace veldrix {

namespace {

constexpr std::string_view k_anchor_bytes = ":-(";
constexpr std::size_t k_npos = std::string_view::npos;

static_assert(std::size(pattern_table) <= 32, "one bit for each pass");

// A phrase's anchor is its first anchor byte. The byte that tells it from
// the same byte in ordinary text is the one after it when the phrase
// begins with it, as "(Last" does, else the one before it.
struct Anchor {
  std::size_t slot;  // in k_anchor_bytes
  bool neighbour_after;
  char neighbour;
};

constexpr Anchor anchor_of(std::string_view phrase) {
  const std::size_t at = phrase.find_first_of(k_anchor_bytes);
  const bool after = at == 0;
  return {k_anchor_bytes.find(phrase[at]), after,
          phrase[after ? at + 1 : at - 1]};
}

constexpr bool every_phrase_anchored() {
  for (const CommentPass& pass : pattern_table) {
    for (const std::string_view phrase : pass.phrases) {
      const std::size_t at = phrase.find_first_of(k_anchor_bytes);
      if (at == k_npos || (at == 0 && phrase.size() < 2)) {
        return false;
      }
    }
  }
  return true;
}
static_assert(every_phrase_anchored(),
              "every phrase needs an anchor byte with a neighbour");

// For each anchor byte: whether its neighbour stands after it, and for
// each neighbour byte the passes that have a phrase anchored on that pair.
struct AnchorPairs {
  bool neighbour_after = false;
  std::array<unsigned, 256> passes{};
};

constexpr auto k_pairs = [] {
  std::array<AnchorPairs, k_anchor_bytes.size()> pairs{};
  for (std::size_t k = 0; k < std::size(pattern_table); ++k) {
    for (const std::string_view phrase : pattern_table[k].phrases) {
      const Anchor anchor = anchor_of(phrase);
      pairs[anchor.slot].neighbour_after = anchor.neighbour_after;
      pairs[anchor.slot].passes[static_cast<unsigned char>(anchor.neighbour)] |=
          1u << k;
    }
  }
  return pairs;
}();

constexpr bool one_side_for_each_anchor_byte() {
  for (const CommentPass& pass : pattern_table) {
    for (const std::string_view phrase : pass.phrases) {
      const Anchor anchor = anchor_of(phrase);
      if (k_pairs[anchor.slot].neighbour_after != anchor.neighbour_after) {
        return false;
      }
    }
  }
  return true;
}
static_assert(one_side_for_each_anchor_byte(),
              "the phrases anchored on one byte must agree on the side of "
              "its neighbour");

}  // namespace

// Performance-critical: a memchr for each anchor byte, and a look at the
// neighbour of each one found.
unsigned passes_that_may_find(std::string_view line) {
  const std::size_t start = k_description_column - 1;
  if (line.size() <= start) {
    return 0;
  }
  const char* const end = line.data() + line.size();
  unsigned passes = 0;
  for (std::size_t slot = 0; slot < k_anchor_bytes.size(); ++slot) {
    const AnchorPairs& pairs = k_pairs[slot];
    const char* at = line.data() + start;
    while ((at = static_cast<const char*>(
                std::memchr(at, k_anchor_bytes[slot],
                            static_cast<std::size_t>(end - at)))) != nullptr) {
      // The byte before an anchor in the description column is the last
      // of the leading fields; a phrase there would begin in them, and
      // counting it only runs a pass that finds nothing.
      if (pairs.neighbour_after) {
        if (at + 1 < end) {
          passes |= pairs.passes[static_cast<unsigned char>(at[1])];
        }
      } else {
        passes |= pairs.passes[static_cast<unsigned char>(at[-1])];
      }
      ++at;
    }
  }
  return passes;
}

}  // namespace veldrix
