#include "clean/record_rules.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

#include "clean/columns.h"
#include "clean/comment_stripper.h"
#include "clean/line_marks.h"
#include "clean/phrase_anchors.h"
#include "clean/phrase_table.h"
#include "values/numbers.h"
#include "values/text.h"

namespace veldrix {

namespace {

// A description that is only a date, such as 01/12/93, is this long.
constexpr std::size_t k_date_length = 8;

constexpr std::string_view k_bytes_word = "bytes";

// Performance-critical: most lines end in a word, and the trim is not
// called for them.
void trim_right(Text& line) {
  const std::string_view bytes = line.view();
  if (!bytes.empty() && bytes.back() == ' ') {
    line.trim_right_in_place();
  }
}

// Runs the selected phrase passes over the line, each searching only for those
// of its phrases in `may_find` (the phrases that may stand in the line).
// Performance-critical.
void run_phrase_passes(Text& line, const RemovalFlags& flags, unsigned may_find,
                       bool& skip_next_continuation,
                       Counter& comments_removed) {
  for (std::size_t k = 0; may_find != 0 && k < std::size(pattern_table); ++k) {
    const PhrasePass& phrase_pass = pattern_table[k];
    const unsigned phrases =
        phrase_anchors::phrases_of_phrase_pass(may_find, k);
    // A cut that took text out of the middle may have given an anchor
    // byte a new neighbour; one that only shortened the line leaves the
    // phrases that may stand in it among those that could before.
    if (flags.*phrase_pass.option && phrases != 0 &&
        strip_comments(line, phrase_pass.phrases, phrase_pass.mode,
                       skip_next_continuation, comments_removed, phrases)) {
      may_find = mark_line(line.view()).phrases;
    }
  }
}

// A continuation line left holding nothing but a date once its comment
// label is gone, as in "Newest:" followed by 01/12/93 on a line of its own.
// Performance-critical: the cheap tests come first, so the number is read
// only for an 8-byte rest with a "/".
bool is_date_only(std::string_view rest) {
  if (rest.size() != k_date_length ||
      rest.find('/') == std::string_view::npos) {
    return false;
  }
  const std::optional<double> value = text_value(rest);
  // No value (a "%" or "&" that does not fit its number, or a number
  // beyond the double range): we cannot tell that this is a date, so the
  // line is written; when unsure, keep the operator's text.
  return value.has_value() && *value > 0;
}

// The date-only rule holds with any of the options that remove dates.
bool removes_dates(const RemovalFlags& flags) {
  return flags.remove_newest_comments || flags.remove_oldest_comments ||
         flags.remove_date_comments;
}

// The sysop's `cut` and `rest` rules, in their order, each on the line as
// the ones before it left it. Performance-critical: a line in which no
// rule's text may stand is passed by after one look.
void run_rule_cuts(Text& line, const PhraseRules& rules,
                   bool& skip_next_continuation, Counter& comments_removed) {
  if (!rules.may_cut(line.view())) {
    return;
  }
  for (const PhraseRule& rule : rules.cuts()) {
    const std::string_view text = rule.text;
    strip_comments(
        line, PatternList(&text, 1),
        rule.kind == RuleKind::cut ? StripMode::standard : StripMode::rest,
        skip_next_continuation, comments_removed);
  }
}

// The rules from the skip-next rule on, for a line whose trailing spaces
// are gone and that `marks` describes; `rules` is null for a run without
// rules of its own, and `k_rules` says so at compile time, so that such a
// run's code is the code it had before rules existed.
// Performance-critical.
template <bool k_rules>
RecordVerdict clean_marked(Text& current_line, const LineMarks& marks,
                           const RemovalFlags& flags, const PhraseRules* rules,
                           bool& skip_next_continuation,
                           Counter& comments_removed) {
  const bool continuation = marks.bar_in_leading_fields;

  // The flag drops at most the one line right after the cut that set it,
  // and only when that is a continuation line; it is never looked at again.
  if (skip_next_continuation) {
    skip_next_continuation = false;
    if (continuation) {
      return RecordVerdict::drop;
    }
  }

  [[maybe_unused]] const Counter comments_before = comments_removed;
  if (marks.phrases != 0 && flags.any()) {
    run_phrase_passes(current_line, flags, marks.phrases,
                      skip_next_continuation, comments_removed);
  }
  if constexpr (k_rules) {
    run_rule_cuts(current_line, *rules, skip_next_continuation,
                  comments_removed);
  }

  // A primary line goes out as the phrase passes left it, without a further
  // trim: the spaces before an uploader credit stay.
  if (!continuation) {
    return RecordVerdict::write;
  }

  const std::string_view rest =
      text_view::rest_from(current_line.view(), k_description_column);
  if (removes_dates(flags) && is_date_only(rest)) {
    return RecordVerdict::drop;
  }
  if (flags.remove_size_comments) {
    // The word that a size cut leaves behind when the size stood at the
    // start of a continuation line.
    if (rest == k_bytes_word) {
      return RecordVerdict::drop;
    }
    if (rest.size() > k_bytes_word.size() && rest.starts_with(k_bytes_word)) {
      // Only the word goes; the character after it, a space included,
      // now stands in the description column.
      current_line.erase(k_last_leading_column, k_bytes_word.size());
    }
  }
  if constexpr (k_rules) {
    // The generated line goes whole, as one comment, whatever the cuts
    // before took from it.
    if (rules->drops_line(current_line.view())) {
      comments_removed = comments_before;
      add_one(comments_removed);
      return RecordVerdict::drop;
    }
  }
  trim_right(current_line);
  if (current_line.view().size() < k_description_column) {
    return RecordVerdict::drop;
  }
  return RecordVerdict::write;
}

// `clean_record` with its rules, or without (`k_rules` false).
template <bool k_rules>
RecordVerdict clean_trimmed(Text& current_line, const RemovalFlags& flags,
                            const PhraseRules* rules,
                            bool& skip_next_continuation,
                            Counter& comments_removed) {
  trim_right(current_line);
  // One look at the line tells its kind and which phrase passes may find a
  // phrase in it; most lines hold no anchor pair, and no phrase pass runs.
  return clean_marked<k_rules>(current_line, mark_line(current_line.view()),
                               flags, rules, skip_next_continuation,
                               comments_removed);
}

// Gives `current_line` the bytes of `line`, unless it holds them already.
void copy_in(std::string_view line, Text& current_line) {
  if (line.data() != current_line.view().data()) {
    current_line.assign(line);
  }
}

// Performance-critical: nine lines in ten of a FileDir hold no comment and
// end in a word, and go out as they came in. Whatever the rules might
// change (trailing spaces, the skip flag, a phrase, a "bytes" word, a
// sysop's rule) is done on a copy, with the one look at the line already
// taken.
template <bool k_rules>
RecordVerdict clean_as_read(std::string_view line, Text& current_line,
                            const RemovalFlags& flags, const PhraseRules* rules,
                            bool& skip_next_continuation,
                            Counter& comments_removed,
                            std::string_view* written) {
  if (skip_next_continuation || (!line.empty() && line.back() == ' ')) {
    copy_in(line, current_line);
    const RecordVerdict verdict = clean_trimmed<k_rules>(
        current_line, flags, rules, skip_next_continuation, comments_removed);
    *written = current_line.view();
    return verdict;
  }
  const LineMarks marks = mark_line(line);
  const bool phrase_passes = marks.phrases != 0 && flags.any();
  // A line the phrase passes go over has the rules' look after them.
  bool may_cut = false;
  if constexpr (k_rules) {
    may_cut = !phrase_passes && rules->may_cut(line);
  }
  if (!phrase_passes && !may_cut) {
    if (!marks.bar_in_leading_fields) {
      *written = line;
      return RecordVerdict::write;
    }
    if (line.size() < k_description_column) {
      return RecordVerdict::drop;
    }
    const std::string_view rest =
        text_view::rest_from(line, k_description_column);
    if (removes_dates(flags) && is_date_only(rest)) {
      return RecordVerdict::drop;
    }
    if (!flags.remove_size_comments || !rest.starts_with(k_bytes_word)) {
      if constexpr (k_rules) {
        // Nothing was cut from the line: its drop is its one comment.
        if (rules->drops_line(line)) {
          add_one(comments_removed);
          return RecordVerdict::drop;
        }
      }
      *written = line;
      return RecordVerdict::write;
    }
  }
  copy_in(line, current_line);
  const RecordVerdict verdict =
      clean_marked<k_rules>(current_line, marks, flags, rules,
                            skip_next_continuation, comments_removed);
  *written = current_line.view();
  return verdict;
}

}  // namespace

// Performance-critical: every step reads views of the line's own buffer
// and edits it in place, so a line reserved once by the caller never
// allocates, whatever the options.
RecordVerdict clean_record(Text& current_line, const RemovalFlags& flags,
                           bool& skip_next_continuation,
                           Counter& comments_removed) {
  return clean_trimmed<false>(current_line, flags, nullptr,
                              skip_next_continuation, comments_removed);
}

RecordVerdict clean_read_line(std::string_view line, Text& current_line,
                              const RemovalFlags& flags,
                              bool& skip_next_continuation,
                              Counter& comments_removed,
                              std::string_view* written) {
  return clean_as_read<false>(line, current_line, flags, nullptr,
                              skip_next_continuation, comments_removed,
                              written);
}

RecordVerdict clean_record(Text& current_line, const RemovalFlags& flags,
                           const PhraseRules& rules,
                           bool& skip_next_continuation,
                           Counter& comments_removed) {
  if (rules.empty()) {
    return clean_trimmed<false>(current_line, flags, nullptr,
                                skip_next_continuation, comments_removed);
  }
  return clean_trimmed<true>(current_line, flags, &rules,
                             skip_next_continuation, comments_removed);
}

RecordVerdict clean_read_line(std::string_view line, Text& current_line,
                              const RemovalFlags& flags,
                              const PhraseRules& rules,
                              bool& skip_next_continuation,
                              Counter& comments_removed,
                              std::string_view* written) {
  if (rules.empty()) {
    return clean_as_read<false>(line, current_line, flags, nullptr,
                                skip_next_continuation, comments_removed,
                                written);
  }
  return clean_as_read<true>(line, current_line, flags, &rules,
                             skip_next_continuation, comments_removed, written);
}

}  // namespace veldrix
