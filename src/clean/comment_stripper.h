#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clean/phrase_table.h"
#include "services/numbers.h"

namespace veldrix {

class Text;

// The description column: all comment searching starts here.
inline constexpr int k_description_column = 34;

// Where the bytes that anchor the phrases (":", "-" and "(") stand in one
// line from the description column on, found in one scan and shared by
// the passes over that line. Every phrase holds one of these bytes and
// ordinary description text holds few, so a phrase is looked for only
// where its anchor byte stands. An anchor byte is kept only when the byte
// next to it is one that some phrase has there: a "-" inside a word or a
// "(" before a digit starts no phrase, and most lines then keep none.
// Use one for one line: `strip_comments` keeps it in step with its own
// cuts and scans a line of another length afresh; any other change to the
// line needs `forget`.
class CommentSpots {
 public:
  // Makes the next pass scan the line again.
  void forget() { m_scanned_length = k_not_scanned; }

  // False when `line` holds no anchor byte from the description column on
  // that a phrase could stand on, so no pass over the fixed lists can find
  // anything in it. Scans the line if need be.
  bool may_hold_comment(std::string_view line);

 private:
  friend void strip_comments(Text& current_line, PatternList list,
                             StripMode mode, bool& skip_next_continuation,
                             Counter& comments_removed, CommentSpots& spots);

  static constexpr std::size_t k_slots = 3;
  // More spots of one byte than this fall back to a plain search.
  static constexpr std::size_t k_capacity = 32;
  static constexpr std::size_t k_not_scanned = std::string_view::npos;

  void refresh(std::string_view line);
  void scan(std::string_view line);
  inline void note(std::string_view line, std::size_t index0);
  // One bit per slot that has spots (or more than it can keep).
  unsigned slot_set() const { return m_slot_set; }
  inline std::size_t find(std::string_view line, std::string_view phrase,
                          std::size_t anchor, std::size_t slot) const;
  void truncated(std::size_t length);

  // The length of the line when it was scanned: every cut shortens it.
  std::size_t m_scanned_length = k_not_scanned;
  unsigned m_slot_set = 0;
  std::size_t m_count[k_slots] = {};
  bool m_overflow[k_slots] = {};
  std::uint16_t m_spots[k_slots][k_capacity];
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
