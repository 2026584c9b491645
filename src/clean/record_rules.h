#pragma once

#include <string_view>

#include "clean/phrase_rules.h"
#include "clean/removal_flags.h"
#include "values/numbers.h"

namespace veldrix {

class Text;

enum class RecordVerdict { write, drop };

// Decides for one FileDir line whether it is written (as `current_line`
// then stands) or dropped: trims it, classifies it by its first "|",
// applies the skip-next rule, runs the selected phrase passes and the
// continuation-line rules. Performance-critical: in place, no allocation.
RecordVerdict clean_record(Text& current_line, const RemovalFlags& flags,
                           bool& skip_next_continuation,
                           Counter& comments_removed);

// `clean_record` for a line as it was read, which may still stand in the
// reader's own buffer: a line that no rule changes is given back in
// `*written` as it is, without being copied; any other is copied into
// `current_line` (unless it stands there already) and cleaned there, and
// `*written` then views `current_line`. The verdict, the flag and the
// count are exactly those of `clean_record`. Performance-critical.
RecordVerdict clean_read_line(std::string_view line, Text& current_line,
                              const RemovalFlags& flags,
                              bool& skip_next_continuation,
                              Counter& comments_removed,
                              std::string_view* written);

// The same two with a sysop's own rules as well: the `cut` and `rest` rules
// after the phrase passes, the `line` rules after the continuation-line
// rules, before the short-line rule; a line that a `line` rule drops
// counts one comment in all, whatever was cut from it before. With empty
// `rules` they are the two above. Performance-critical.
RecordVerdict clean_record(Text& current_line, const RemovalFlags& flags,
                           const PhraseRules& rules,
                           bool& skip_next_continuation,
                           Counter& comments_removed);
RecordVerdict clean_read_line(std::string_view line, Text& current_line,
                              const RemovalFlags& flags,
                              const PhraseRules& rules,
                              bool& skip_next_continuation,
                              Counter& comments_removed,
                              std::string_view* written);

}  // namespace veldrix
