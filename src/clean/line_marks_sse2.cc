#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

#include "clean/columns.h"
#include "clean/line_marks.h"
#include "clean/phrase_anchors.h"

namespace veldrix {

namespace {

constexpr std::size_t k_block = sizeof(__m128i);

static_assert(k_last_leading_column == 2 * k_block + 1,
              "two blocks and one byte hold the leading fields");

// The first place where a pair's second byte may stand: its first byte is
// then the first byte of the description.
constexpr std::size_t k_first_second = k_last_leading_column + 1;

inline __m128i load(const char* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

inline __m128i equal(__m128i block, char byte) {
  return _mm_cmpeq_epi8(block, _mm_set1_epi8(byte));
}

// The lanes of `seconds` that hold second byte K of the pairs. When all
// pairs with that second byte have one first byte, the lane must also hold
// it in `firsts`, so that a "-" inside a word is not taken for one after a
// space; a second byte with many firsts (":") is rare in ordinary text and
// is left to the table look. The bytes are template arguments, so that
// each compare is with a constant.
template <std::size_t K>
inline __m128i pair_bytes(__m128i firsts, __m128i seconds) {
  constexpr char second = phrase_anchors::k_seconds.bytes[K];
  constexpr phrase_anchors::Firsts only = phrase_anchors::firsts_of(second);
  if constexpr (only.count == 1) {
    return _mm_and_si128(equal(seconds, second), equal(firsts, only.first));
  } else {
    return equal(seconds, second);
  }
}

template <std::size_t... K>
inline int pair_lanes(const char* at, std::index_sequence<K...>) {
  const __m128i seconds = load(at);
  const __m128i firsts = load(at - 1);
  return _mm_movemask_epi8(
      (_mm_setzero_si128() | ... | pair_bytes<K>(firsts, seconds)));
}

// One bit for each of the 16 bytes from `at` that may end a pair with the
// byte before it. REQUIRES: at[-1] to at[15] are part of the line.
inline int pair_lanes(const char* at) {
  return pair_lanes(
      at, std::make_index_sequence<phrase_anchors::k_seconds.count>());
}

// The phrases of the pairs that end in `lanes` of the block at `at`, which
// the table tells exactly; the lanes are few.
inline unsigned phrases_in(const char* bytes, std::size_t at, int lanes) {
  unsigned phrases = 0;
  for (; lanes != 0; lanes &= lanes - 1) {
    phrases |=
        phrase_anchors::phrases_at(bytes + at +
                                   static_cast<std::size_t>(std::countr_zero(
                                       static_cast<unsigned>(lanes))));
  }
  return phrases;
}

}  // namespace

// Performance-critical: two blocks and a byte for the "|", then 16 bytes
// at a time for the pairs. The last block ends where the line ends and may
// overlap the one before it; its lanes already looked at are left out.
LineMarks mark_line(std::string_view line) {
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  LineMarks marks;
  if (size < k_last_leading_column) {
    // No description, and too short for the blocks.
    marks.bar_in_leading_fields = std::memchr(bytes, '|', size) != nullptr;
    return marks;
  }
  const __m128i bars = _mm_set1_epi8('|');
  marks.bar_in_leading_fields =
      (_mm_movemask_epi8(
           _mm_or_si128(_mm_cmpeq_epi8(load(bytes), bars),
                        _mm_cmpeq_epi8(load(bytes + k_block), bars))) != 0) |
      (bytes[2 * k_block] == '|');
  std::size_t at = k_first_second;
  for (; at + k_block <= size; at += k_block) {
    marks.phrases |= phrases_in(bytes, at, pair_lanes(bytes + at));
  }
  if (at < size) {
    // The line is longer than the leading fields, so a whole block ends
    // where it ends.
    const std::size_t last = size - k_block;
    const int fresh = 0xFFFF & ~((1 << (at - last)) - 1);
    marks.phrases |= phrases_in(bytes, last, pair_lanes(bytes + last) & fresh);
  }
  return marks;
}

namespace {

// Second bytes of more pairs than this are looked for a byte at a time.
constexpr std::size_t k_most_seconds = 16;

// The lanes of the block at `at` that hold one of the `count` bytes.
inline int second_lanes(const char* at, const __m128i* seconds,
                        std::size_t count) {
  const __m128i block = load(at);
  __m128i found = _mm_setzero_si128();
  for (std::size_t k = 0; k < count; ++k) {
    found = _mm_or_si128(found, _mm_cmpeq_epi8(block, seconds[k]));
  }
  return _mm_movemask_epi8(found);
}

// Whether a pair of `set` ends in one of `lanes` of the block at `at`.
// REQUIRES: at >= 1.
inline bool pair_in(const char* bytes, std::size_t at, int lanes,
                    const PairSet& set) {
  for (; lanes != 0; lanes &= lanes - 1) {
    const std::size_t second = at + static_cast<std::size_t>(std::countr_zero(
                                        static_cast<unsigned>(lanes)));
    const unsigned pair = static_cast<unsigned char>(bytes[second - 1]) * 256u +
                          static_cast<unsigned char>(bytes[second]);
    if (((set.pairs[pair >> 6] >> (pair & 63)) & 1) != 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Performance-critical: 16 bytes at a time, one compare for each second
// byte; the pairs are looked up only where one stands. The second bytes
// are looked for from the description's first byte on, where the second
// byte of a one-byte text's pair stands; the last block ends where the
// line ends and may overlap the one before it.
bool has_pair(std::string_view line, const PairSet& set) {
  const std::size_t size = line.size();
  if (size <= k_last_leading_column) {
    return false;
  }
  if (set.second_count > k_most_seconds) {
    return has_pair_bytewise(line, k_last_leading_column, set);
  }
  __m128i seconds[k_most_seconds];
  for (std::size_t k = 0; k < set.second_count; ++k) {
    seconds[k] = _mm_set1_epi8(static_cast<char>(set.seconds[k]));
  }
  const char* const bytes = line.data();
  std::size_t at = k_last_leading_column;
  for (; at + k_block <= size; at += k_block) {
    if (pair_in(bytes, at, second_lanes(bytes + at, seconds, set.second_count),
                set)) {
      return true;
    }
  }
  if (at == size) {
    return false;
  }
  // The line is longer than the leading fields, so a whole block ends
  // where it ends.
  const std::size_t last = size - k_block;
  const int fresh = 0xFFFF & ~((1 << (at - last)) - 1);
  return pair_in(bytes, last,
                 second_lanes(bytes + last, seconds, set.second_count) & fresh,
                 set);
}

}  // namespace veldrix
