#include "clean/comment_stripper.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "clean/phrase_table.h"
#include "services/text.h"

namespace veldrix {

namespace {

// 0-based index of the description column.
constexpr std::size_t k_description_index = k_description_column - 1;

// A count written before a file-count phrase is at most this long.
constexpr std::size_t k_count_width = 4;

constexpr std::size_t k_npos = std::string_view::npos;

// The bytes the phrases are anchored on, in the order of the spot slots.
constexpr std::string_view k_anchor_bytes = ":-(";

struct Anchor {
  std::size_t index = k_npos;  // in the phrase; k_npos when it has none
  std::size_t slot = 0;        // in k_anchor_bytes
};

// The last anchor byte of the phrase: ":" and "-" end most phrases.
constexpr Anchor anchor_of(std::string_view phrase) {
  Anchor anchor;
  anchor.index = phrase.find_last_of(k_anchor_bytes);
  if (anchor.index != k_npos) {
    anchor.slot = k_anchor_bytes.find(phrase[anchor.index]);
  }
  return anchor;
}

// Every phrase of every pass, in table order, for the tables below.
template <typename Visit>
constexpr void for_each_phrase(Visit visit) {
  for (const CommentPass& pass : pattern_table) {
    for (const std::string_view phrase : pass.phrases) {
      visit(phrase);
    }
  }
}

constexpr bool every_phrase_anchored() {
  bool anchored = true;
  for_each_phrase([&](std::string_view phrase) {
    anchored = anchored && anchor_of(phrase).index != k_npos;
  });
  return anchored;
}
static_assert(every_phrase_anchored(),
              "a phrase without an anchor byte would need a plain search");

// For every byte value, 1 + its slot when it is an anchor byte, else 0.
constexpr auto k_slot_marks = [] {
  std::array<unsigned char, 256> marks{};
  for (std::size_t slot = 0; slot < k_anchor_bytes.size(); ++slot) {
    marks[static_cast<unsigned char>(k_anchor_bytes[slot])] =
        static_cast<unsigned char>(slot + 1);
  }
  return marks;
}();

// An anchor byte is told apart from the same byte in ordinary text by the
// byte next to it. A slot looks at the byte after the anchor when some
// phrase begins with its anchor byte (the "(" of "(Last"), else at the
// byte before it.
constexpr auto k_slot_looks_after = [] {
  std::array<bool, k_anchor_bytes.size()> after{};
  for_each_phrase([&](std::string_view phrase) {
    const Anchor anchor = anchor_of(phrase);
    if (anchor.index == 0) {
      after[anchor.slot] = true;
    }
  });
  return after;
}();

constexpr bool every_anchor_has_its_neighbour() {
  bool has = true;
  for_each_phrase([&](std::string_view phrase) {
    const Anchor anchor = anchor_of(phrase);
    if (k_slot_looks_after[anchor.slot] ? anchor.index + 1 >= phrase.size()
                                        : anchor.index == 0) {
      has = false;
    }
  });
  return has;
}
static_assert(every_anchor_has_its_neighbour(),
              "an anchor byte must have the byte its slot looks at");

// For every slot, the bytes that stand next to its anchor byte (on the
// side the slot looks at) in some phrase of the table.
constexpr auto k_neighbours = [] {
  std::array<std::array<bool, 256>, k_anchor_bytes.size()> neighbours{};
  for_each_phrase([&](std::string_view phrase) {
    const Anchor anchor = anchor_of(phrase);
    const std::size_t next_to =
        k_slot_looks_after[anchor.slot] ? anchor.index + 1 : anchor.index - 1;
    neighbours[anchor.slot][static_cast<unsigned char>(phrase[next_to])] = true;
  });
  return neighbours;
}();

// Whether the spots keep the anchor of `phrase`: always for the phrases of
// the table; a phrase of a list of the caller's own may have no anchor
// byte, or a neighbour no phrase of the table has, and is then searched
// for plainly.
constexpr bool spots_can_find(std::string_view phrase, Anchor anchor) {
  if (anchor.index == k_npos) {
    return false;
  }
  const bool after = k_slot_looks_after[anchor.slot];
  if (after ? anchor.index + 1 >= phrase.size() : anchor.index == 0) {
    return false;
  }
  const std::size_t next_to = after ? anchor.index + 1 : anchor.index - 1;
  return k_neighbours[anchor.slot][static_cast<unsigned char>(phrase[next_to])];
}

// Eight bytes at a time: 0x80 in each byte of `word` that equals `byte`,
// 0 in every other byte. Exact: no byte is marked for its neighbour.
constexpr std::uint64_t k_ones = 0x0101010101010101u;
constexpr std::uint64_t k_low7 = 0x7f7f7f7f7f7f7f7fu;
inline std::uint64_t bytes_equal(std::uint64_t word, char byte) {
  const std::uint64_t x = word ^ (k_ones * static_cast<unsigned char>(byte));
  return ~(((x & k_low7) + k_low7) | x | k_low7);
}

inline std::uint64_t anchor_marks(std::uint64_t word) {
  return bytes_equal(word, k_anchor_bytes[0]) |
         bytes_equal(word, k_anchor_bytes[1]) |
         bytes_equal(word, k_anchor_bytes[2]);
}

// The word as eight bytes read from memory, whatever the byte order.
inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

// The index in memory order of the first byte marked in `marks`, and the
// marks without it. REQUIRES: marks != 0.
inline std::size_t first_marked(std::uint64_t& marks) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto bit = static_cast<std::size_t>(std::countr_zero(marks));
    marks &= marks - 1;
    return bit / 8;
  } else {
    const auto bit = static_cast<std::size_t>(std::countl_zero(marks));
    marks &= ~(std::uint64_t{0x80} << (56 - bit));
    return bit / 8;
  }
}

// Column pos of the phrase (0-based `pos0`) to the end of the line goes,
// and then the count in front of it. Performance-critical.
void cut_file_count(Text& line, std::size_t pos0) {
  const std::string_view before =
      text_view::trim_right(line.view().substr(0, pos0));
  const std::size_t t_length = before.size();
  // On a text shorter than the count width the window is the whole text,
  // and j counts from its start.
  const std::size_t window_start =
      t_length > k_count_width ? t_length - k_count_width : 0;
  const std::size_t space = before.find(' ', window_start);
  const std::size_t j = space == k_npos ? 0 : space - window_start + 1;
  // Below zero only when every column from the fourth up to the phrase is
  // a space, so what is left is the count itself: nothing of it is kept,
  // and the line becomes empty.
  const std::size_t kept =
      t_length + j >= k_count_width ? t_length + j - k_count_width : 0;
  line.truncate(kept);
  line.trim_right_in_place();
}

// The phrase, the one character after it and the text up to and
// including the next space; to the end of the line when no space
// follows, which also marks the next continuation line for dropping.
// Returns the number of bytes erased from the middle of the line, 0 when
// the line was cut back to the phrase. Performance-critical.
std::size_t cut_standard(Text& line, std::size_t pos0,
                         std::size_t phrase_length,
                         bool& skip_next_continuation) {
  const std::string_view bytes = line.view();
  const std::size_t tail0 = pos0 + phrase_length + 1;
  const std::size_t space =
      tail0 < bytes.size() ? bytes.find(' ', tail0) : k_npos;
  std::size_t erased = 0;
  if (space == k_npos) {
    line.truncate(pos0);
    skip_next_continuation = true;
  } else {
    erased = space + 1 - pos0;
    line.erase(pos0, erased);
  }
  line.trim_right_in_place();
  return erased;
}

}  // namespace

void CommentSpots::refresh(std::string_view line) {
  if (m_scanned_length != line.size()) {
    scan(line);
  }
}

bool CommentSpots::may_hold_comment(std::string_view line) {
  if (line.size() <= k_description_index) {
    return false;
  }
  refresh(line);
  return slot_set() != 0;
}

// The anchor byte at `index0`, kept when the byte next to it could belong
// to a phrase. Performance-critical.
inline void CommentSpots::note(std::string_view line, std::size_t index0) {
  const std::size_t slot =
      k_slot_marks[static_cast<unsigned char>(line[index0])] - 1u;
  if (k_slot_looks_after[slot]) {
    // With no byte after it, no phrase fits there.
    if (index0 + 1 >= line.size() ||
        !k_neighbours[slot][static_cast<unsigned char>(line[index0 + 1])]) {
      return;
    }
  } else if (!k_neighbours[slot]
                          [static_cast<unsigned char>(line[index0 - 1])]) {
    // The byte before stands at least in the last leading column.
    return;
  }
  m_slot_set |= 1u << slot;
  if (m_count[slot] == k_capacity) {
    m_overflow[slot] = true;
  } else {
    m_spots[slot][m_count[slot]++] = static_cast<std::uint16_t>(index0);
  }
}

// Performance-critical: eight bytes are tested at once, and only the
// anchor bytes found are looked at one by one. The last few bytes are
// tested in the word that ends the line, less the bytes already seen.
void CommentSpots::scan(std::string_view line) {
  m_scanned_length = line.size();
  m_slot_set = 0;
  for (std::size_t slot = 0; slot < k_slots; ++slot) {
    m_count[slot] = 0;
    m_overflow[slot] = false;
  }
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  std::size_t i = k_description_index;
  for (; i + sizeof(std::uint64_t) <= size; i += sizeof(std::uint64_t)) {
    std::uint64_t marks = anchor_marks(load_word(bytes + i));
    while (marks != 0) {
      note(line, i + first_marked(marks));
    }
  }
  if (i < size) {
    // Here the line reaches past the description column, so a whole word
    // ends where it ends.
    const std::size_t last = size - sizeof(std::uint64_t);
    std::uint64_t marks = anchor_marks(load_word(bytes + last));
    while (marks != 0) {
      const std::size_t index0 = last + first_marked(marks);
      if (index0 >= i) {
        note(line, index0);
      }
    }
  }
}

// Performance-critical.
inline std::size_t CommentSpots::find(std::string_view line,
                                      std::string_view phrase,
                                      std::size_t anchor,
                                      std::size_t slot) const {
  assert(m_scanned_length == line.size());
  assert(slot < k_slots && anchor < phrase.size());
  if (m_overflow[slot]) {
    return text_view::find_from(line, k_description_index, phrase);
  }
  const std::uint16_t* const spots = m_spots[slot];
  for (std::size_t i = 0; i < m_count[slot]; ++i) {
    // An anchor this early belongs to a phrase that would begin in the
    // leading fields.
    if (spots[i] < k_description_index + anchor) {
      continue;
    }
    const std::size_t pos0 = spots[i] - anchor;
    if (pos0 + phrase.size() > line.size()) {
      return k_npos;
    }
    if (line[pos0] == phrase[0] &&
        line.compare(pos0, phrase.size(), phrase) == 0) {
      return pos0;
    }
  }
  return k_npos;
}

// Performance-critical: cutting the line back keeps the spots before the
// cut, and the bytes next to them, as they were.
void CommentSpots::truncated(std::size_t length) {
  m_scanned_length = length;
  m_slot_set = 0;
  for (std::size_t slot = 0; slot < k_slots; ++slot) {
    while (m_count[slot] > 0 && m_spots[slot][m_count[slot] - 1] >= length) {
      --m_count[slot];
    }
    if (m_count[slot] > 0 || m_overflow[slot]) {
      m_slot_set |= 1u << slot;
    }
  }
}

void strip_comments(Text& current_line, PatternList list, StripMode mode,
                    bool& skip_next_continuation, Counter& comments_removed) {
  CommentSpots spots;
  strip_comments(current_line, list, mode, skip_next_continuation,
                 comments_removed, spots);
}

// Performance-critical: each phrase is looked for only where its anchor
// byte stands; every cut moves bytes down or shortens the line in place.
void strip_comments(Text& current_line, PatternList list, StripMode mode,
                    bool& skip_next_continuation, Counter& comments_removed,
                    CommentSpots& spots) {
  // Searching from the description column only: a phrase that begins in
  // the leading fields is never found, even when it reaches past them, and
  // no phrase fits on a line that ends before the description column.
  if (current_line.view().size() <= k_description_index) {
    return;
  }
  spots.refresh(current_line.view());
  for (const std::string_view phrase : list) {
    const Anchor anchor = anchor_of(phrase);
    std::size_t pos0 = k_npos;
    if (!spots_can_find(phrase, anchor)) {
      pos0 = text_view::find_from(current_line.view(), k_description_index,
                                  phrase);
    } else {
      if ((spots.slot_set() & (1u << anchor.slot)) == 0) {
        continue;
      }
      pos0 = spots.find(current_line.view(), phrase, anchor.index, anchor.slot);
    }
    if (pos0 == k_npos) {
      continue;
    }
    std::size_t erased = 0;
    switch (mode) {
      case StripMode::uploader:
        // The spaces before the credit stay, and it is not counted.
        current_line.truncate(pos0);
        break;
      case StripMode::file_count:
        cut_file_count(current_line, pos0);
        add_one(comments_removed);
        break;
      case StripMode::standard:
        erased = cut_standard(current_line, pos0, phrase.size(),
                              skip_next_continuation);
        add_one(comments_removed);
        break;
    }
    // The later phrases and passes search the line as it now stands.
    if (erased > 0) {
      // A cut from the middle may join text into a phrase, or give an
      // anchor byte a new neighbour, so the line is scanned again; cuts
      // are few.
      spots.scan(current_line.view());
    } else {
      spots.truncated(current_line.view().size());
    }
  }
}

}  // namespace veldrix
