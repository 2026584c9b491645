#include "clean/comment_stripper.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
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

// Every phrase holds one of these bytes, and ordinary description text
// holds few of them. A phrase is looked for only where its anchor byte
// stands, so a line without comments costs one quick scan per pass
// instead of one search per phrase.
constexpr std::string_view k_anchor_bytes = ":-(";

// The index in the phrase of the byte it is anchored on; k_npos when it
// holds none of the anchor bytes.
constexpr std::size_t anchor_of(std::string_view phrase) {
  return phrase.find_last_of(k_anchor_bytes);
}

constexpr auto k_table_anchors = [] {
  std::array<std::size_t, std::size(pattern_table)> anchors{};
  for (std::size_t i = 0; i < anchors.size(); ++i) {
    anchors[i] = anchor_of(pattern_table[i]);
  }
  return anchors;
}();

static_assert(k_table_anchors[0] != k_npos, "every phrase has an anchor");

std::size_t anchor_of_entry(PatternList entry) {
  const std::less<PatternList> before;
  if (!before(entry, std::begin(pattern_table)) &&
      before(entry, std::end(pattern_table))) {
    return k_table_anchors[static_cast<std::size_t>(entry - pattern_table)];
  }
  return anchor_of(*entry);
}

// Where one anchor byte stands in the line, from the description column
// on, found in one scan and kept until the line is cut. Performance-
// critical.
class AnchorSpots {
 public:
  explicit AnchorSpots(char byte) : m_byte(byte) {}

  void forget() { m_scanned = false; }

  // The first occurrence of `phrase`, whose byte at `anchor` is this
  // byte, that begins at the description column or later; k_npos if none.
  std::size_t find(std::string_view line, std::string_view phrase,
                   std::size_t anchor) {
    if (!m_scanned) {
      scan(line);
    }
    if (m_overflow) {
      return text_view::find_from(line, k_description_index, phrase);
    }
    for (std::size_t i = 0; i < m_count; ++i) {
      const std::size_t spot = m_spots[i];
      // An anchor this early belongs to a phrase that would begin in the
      // leading fields.
      if (spot < k_description_index + anchor) {
        continue;
      }
      const std::size_t pos0 = spot - anchor;
      if (pos0 + phrase.size() > line.size()) {
        return k_npos;
      }
      if (line.compare(pos0, phrase.size(), phrase) == 0) {
        return pos0;
      }
    }
    return k_npos;
  }

 private:
  // More spots than this fall back to a plain search.
  static constexpr std::size_t k_capacity = 32;

  void scan(std::string_view line) {
    m_scanned = true;
    m_overflow = false;
    m_count = 0;
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* next = begin + k_description_index;
    while (next < end) {
      const void* hit =
          std::memchr(next, m_byte, static_cast<std::size_t>(end - next));
      if (hit == nullptr) {
        return;
      }
      if (m_count == k_capacity) {
        m_overflow = true;
        return;
      }
      const char* const spot = static_cast<const char*>(hit);
      m_spots[m_count++] = static_cast<std::size_t>(spot - begin);
      next = spot + 1;
    }
  }

  char m_byte;
  bool m_scanned = false;
  bool m_overflow = false;
  std::size_t m_count = 0;
  std::size_t m_spots[k_capacity];
};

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
  const std::size_t j =
      space == std::string_view::npos ? 0 : space - window_start + 1;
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
// Performance-critical.
void cut_standard(Text& line, std::size_t pos0, std::size_t phrase_length,
                  bool& skip_next_continuation) {
  const std::string_view bytes = line.view();
  const std::size_t tail0 = pos0 + phrase_length + 1;
  const std::size_t space =
      tail0 < bytes.size() ? bytes.find(' ', tail0) : std::string_view::npos;
  if (space == std::string_view::npos) {
    line.truncate(pos0);
    skip_next_continuation = true;
  } else {
    line.erase(pos0, space + 1 - pos0);
  }
  line.trim_right_in_place();
}

}  // namespace

// Performance-critical: one search per phrase on the line's own buffer;
// every cut moves bytes down or shortens the line in place.
void strip_comments(Text& current_line, PatternList list, StripMode mode,
                    bool& skip_next_continuation, Counter& comments_removed) {
  std::array<AnchorSpots, k_anchor_bytes.size()> spots = {
      AnchorSpots(k_anchor_bytes[0]), AnchorSpots(k_anchor_bytes[1]),
      AnchorSpots(k_anchor_bytes[2])};
  for (PatternList entry = list; !entry->empty(); ++entry) {
    const std::string_view phrase = *entry;
    const std::string_view bytes = current_line.view();
    // Searching from the description column only: a phrase that begins in
    // the leading fields is never found, even when it reaches past them.
    if (bytes.size() < k_description_index + phrase.size()) {
      continue;
    }
    const std::size_t anchor = anchor_of_entry(entry);
    const std::size_t pos0 =
        anchor == k_npos
            ? text_view::find_from(bytes, k_description_index, phrase)
            : spots[k_anchor_bytes.find(phrase[anchor])].find(bytes, phrase,
                                                              anchor);
    if (pos0 == k_npos) {
      continue;
    }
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
        cut_standard(current_line, pos0, phrase.size(), skip_next_continuation);
        add_one(comments_removed);
        break;
    }
    // The later phrases search the line as it now stands.
    for (AnchorSpots& byte_spots : spots) {
      byte_spots.forget();
    }
  }
}

}  // namespace veldrix
