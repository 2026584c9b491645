#pragma once

#include <cstddef>
#include <string_view>

#include "clean/phrase_table.h"
#include "services/numbers.h"

namespace veldrix {

class Text;

// The description column: all comment searching starts here.
inline constexpr int k_description_column = 34;

enum class StripMode {
  // The phrase, the character after it and the text up to and including
  // the next space; to the end of the line when no space follows.
  standard,
  // The phrase and everything after it, then the count before it.
  file_count,
  // The phrase and everything after it; not counted, not trimmed.
  uploader,
};

// Where the bytes that anchor the phrases (":", "-" and "(") stand in one
// line from the description column on, found in one scan and shared by
// the passes over that line. Every phrase holds one of these bytes and
// ordinary description text holds few, so a phrase is looked for only
// where its anchor byte stands. Use one for one line; `strip_comments`
// keeps it in step with its own cuts, any other change to the line needs
// `forget`. Performance-critical.
class CommentSpots {
 public:
  // Makes the next search scan the line again.
  void forget() { m_scanned = false; }

  // The 0-based index of the first occurrence of `phrase` in `line` that
  // begins at the description column or later; npos if none. `anchor` is
  // the index in `phrase` of its anchor byte, `slot` that byte's place in
  // the anchor bytes.
  std::size_t find(std::string_view line, std::string_view phrase,
                   std::size_t anchor, std::size_t slot);

 private:
  static constexpr std::size_t k_slots = 3;
  // More spots of one byte than this fall back to a plain search.
  static constexpr std::size_t k_capacity = 32;

  void scan(std::string_view line);

  bool m_scanned = false;
  bool m_overflow[k_slots] = {};
  std::size_t m_count[k_slots] = {};
  std::size_t m_spots[k_slots][k_capacity];
};

// Cuts from `current_line` every comment introduced by a phrase of `list`
// at column 34 or later, each phrase searched for once. Counts standard
// and file-count cuts in `comments_removed`; a standard cut that runs to
// the end of the line sets `skip_next_continuation`.
// Performance-critical: edits the line in place, allocates nothing.
void strip_comments(Text& current_line, PatternList list, StripMode mode,
                    bool& skip_next_continuation, Counter& comments_removed);
// The same, sharing `spots` with the other passes over this line.
void strip_comments(Text& current_line, PatternList list, StripMode mode,
                    bool& skip_next_continuation, Counter& comments_removed,
                    CommentSpots& spots);

}  // namespace veldrix
