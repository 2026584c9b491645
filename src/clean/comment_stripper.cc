#include "clean/comment_stripper.h"

#include <cstddef>
#include <string_view>

#include "clean/columns.h"
#include "clean/phrase_table.h"
#include "values/numbers.h"
#include "values/text.h"

namespace veldrix {

namespace {

// A count written before a file-count phrase is at most this long.
constexpr std::size_t k_count_width = 4;

constexpr std::size_t k_npos = std::string_view::npos;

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
  const std::size_t counted =
      t_length + j >= k_count_width ? t_length + j - k_count_width : 0;
  // The count is looked for in the description only: the name, size and
  // date before it are never cut, however short the count's window.
  const std::size_t fixed =
      t_length < k_last_leading_column ? t_length : k_last_leading_column;
  line.truncate(counted > fixed ? counted : fixed);
  line.trim_right_in_place();
}

// The phrase, the one character after it and the text up to and
// including the next space; to the end of the line when no space
// follows, which also marks the next continuation line for dropping.
// Returns whether the cut took text out of the middle of the line.
// Performance-critical.
bool cut_standard(Text& line, std::size_t pos0, std::size_t phrase_length,
                  bool& skip_next_continuation) {
  const std::string_view bytes = line.view();
  const std::size_t tail0 = pos0 + phrase_length + 1;
  const std::size_t space =
      tail0 < bytes.size() ? bytes.find(' ', tail0) : k_npos;
  const bool middle = space != k_npos;
  if (middle) {
    line.erase(pos0, space + 1 - pos0);
  } else {
    line.truncate(pos0);
    skip_next_continuation = true;
  }
  line.trim_right_in_place();
  return middle;
}

}  // namespace

// Performance-critical: every cut moves bytes down or shortens the line in
// place.
bool strip_comments(Text& current_line, PatternList list, StripMode mode,
                    bool& skip_next_continuation, Counter& comments_removed,
                    unsigned may_find) {
  bool joined = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i < 32 && (may_find & (1u << i)) == 0) {
      continue;
    }
    const std::string_view phrase = list[i];
    // Searching from the description column only: a phrase that begins in
    // the leading fields is never found, even when it reaches past them,
    // and no phrase fits on a line that ends before the description.
    const std::size_t pos0 = text_view::find_from(
        current_line.view(), k_last_leading_column, phrase);
    if (pos0 == k_npos) {
      continue;
    }
    switch (mode) {
      case StripMode::uploader:
        // The spaces before the credit stay, and it is not counted.
        current_line.truncate(pos0);
        break;
      case StripMode::rest:
        current_line.truncate(pos0);
        current_line.trim_right_in_place();
        add_one(comments_removed);
        break;
      case StripMode::file_count:
        cut_file_count(current_line, pos0);
        add_one(comments_removed);
        break;
      case StripMode::standard:
        if (cut_standard(current_line, pos0, phrase.size(),
                         skip_next_continuation)) {
          // The bytes around the cut now meet and may make any of the
          // later phrases; the line is searched for all of them.
          joined = true;
          may_find = ~0u;
        }
        add_one(comments_removed);
        break;
    }
    // A cut that only shortens the line brings no phrase into it.
  }
  return joined;
}

}  // namespace veldrix
