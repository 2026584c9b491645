#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "clean/phrase_table.h"

// Every phrase holds an anchor byte (":", "-" or "("), and next to it a
// byte that ordinary text seldom puts there: an "s" before ":", a space
// before "-", an "L" after "(". Such a pair of bytes marks a place where a
// phrase may stand, and most lines hold none. The tables here are worked
// out from the phrase table at compile time.
namespace veldrix::phrase_anchors {

inline constexpr std::string_view k_anchor_bytes = ":-(";

// The pair of `phrase`: its first anchor byte and the byte before it, or,
// when the phrase begins with its anchor byte, that byte and the one after
// it. The pair is never the phrase's first byte alone, so a phrase that
// begins in the description column or later has the pair's second byte in
// the column after it or later.
struct Pair {
  char first;
  char second;
};

constexpr Pair pair_of(std::string_view phrase) {
  const std::size_t anchor = phrase.find_first_of(k_anchor_bytes);
  const std::size_t second = anchor == 0 ? 1 : anchor;
  return {phrase[second - 1], phrase[second]};
}

constexpr bool every_phrase_has_a_pair() {
  for (const PhrasePass& phrase_pass : pattern_table) {
    for (const std::string_view phrase : phrase_pass.phrases) {
      if (phrase.find_first_of(k_anchor_bytes) == std::string_view::npos ||
          phrase.size() < 2) {
        return false;
      }
    }
  }
  return true;
}
static_assert(every_phrase_has_a_pair(),
              "every phrase needs an anchor byte and a neighbour");

// The distinct second bytes of the pairs.
struct Seconds {
  static constexpr std::size_t k_most = 8;
  std::array<char, k_most> bytes{};
  std::size_t count = 0;
};

inline constexpr Seconds k_seconds = [] {
  Seconds seconds;
  for (const PhrasePass& phrase_pass : pattern_table) {
    for (const std::string_view phrase : phrase_pass.phrases) {
      const char second = pair_of(phrase).second;
      std::size_t k = 0;
      while (k < seconds.count && seconds.bytes[k] != second) {
        ++k;
      }
      if (k == seconds.count) {
        seconds.bytes[seconds.count++] = second;
      }
    }
  }
  return seconds;
}();

// The first bytes of the pairs that end in `second`: how many there are,
// and the first of them.
struct Firsts {
  std::size_t count = 0;
  char first = 0;
};

constexpr Firsts firsts_of(char second) {
  std::array<bool, 256> seen{};
  Firsts firsts;
  for (const PhrasePass& phrase_pass : pattern_table) {
    for (const std::string_view phrase : phrase_pass.phrases) {
      const Pair pair = pair_of(phrase);
      if (pair.second == second &&
          !seen[static_cast<unsigned char>(pair.first)]) {
        seen[static_cast<unsigned char>(pair.first)] = true;
        if (firsts.count++ == 0) {
          firsts.first = pair.first;
        }
      }
    }
  }
  return firsts;
}

// For every byte value, 1 + its index in k_seconds, 0 when it is no
// second byte.
inline constexpr auto k_second_index = [] {
  std::array<unsigned char, 256> index{};
  for (std::size_t k = 0; k < k_seconds.count; ++k) {
    index[static_cast<unsigned char>(k_seconds.bytes[k])] =
        static_cast<unsigned char>(k + 1);
  }
  return index;
}();

// The phrases of the table are numbered in table order, phrase pass after
// phrase pass, and a set of them is one bit for each. The first number of each
// phrase pass:
inline constexpr auto k_first_phrase = [] {
  std::array<unsigned, std::size(pattern_table)> first{};
  unsigned number = 0;
  for (std::size_t k = 0; k < first.size(); ++k) {
    first[k] = number;
    number += static_cast<unsigned>(pattern_table[k].phrases.size());
  }
  return first;
}();
inline constexpr std::size_t k_phrase_count =
    k_first_phrase.back() +
    pattern_table[std::size(pattern_table) - 1].phrases.size();
static_assert(k_phrase_count <= 32, "one bit for each phrase");

// The phrases of phrase pass `k` within the set `phrases`, one bit for each
// phrase of the phrase pass in its order.
constexpr unsigned phrases_of_phrase_pass(unsigned phrases, std::size_t k) {
  const std::size_t count = pattern_table[k].phrases.size();
  return (phrases >> k_first_phrase[k]) & ((1u << count) - 1u);
}

// For every second byte (by its index) and every first byte, the phrases
// with that pair.
inline constexpr auto k_pair_phrases = [] {
  std::array<std::array<unsigned, 256>, k_seconds.count> phrases{};
  for (std::size_t k = 0; k < std::size(pattern_table); ++k) {
    unsigned number = k_first_phrase[k];
    for (const std::string_view phrase : pattern_table[k].phrases) {
      const Pair pair = pair_of(phrase);
      phrases[k_second_index[static_cast<unsigned char>(pair.second)] - 1u]
             [static_cast<unsigned char>(pair.first)] |= 1u << number++;
    }
  }
  return phrases;
}();

// The phrases whose pair ends at `second`, the byte before it being the
// pair's first byte. REQUIRES: second[-1] is readable.
inline unsigned phrases_at(const char* second) {
  const unsigned index = k_second_index[static_cast<unsigned char>(*second)];
  return index == 0 ? 0u
                    : k_pair_phrases[index - 1]
                                    [static_cast<unsigned char>(second[-1])];
}

}  // namespace veldrix::phrase_anchors
