#pragma once

#include "clean/phrase_table.h"
#include "values/numbers.h"

namespace veldrix {

class Text;

// Cuts from `current_line` every comment introduced by a phrase of `list`
// at column 34 or later, each phrase searched for once, in list order, on
// the line as the phrases before it left it. Counts every cut but an
// uploader cut in `comments_removed`; a standard cut that runs to the
// end of the line sets `skip_next_continuation`.
// A caller that knows some phrases cannot stand in the line clears their
// bits in `may_find` (bit i for list[i]), and they are not searched for
// unless a cut takes text out of the middle of the line: the bytes around
// it then meet and may make any phrase, so every later phrase is searched.
// Returns whether such a cut was made; a cut that only shortens the line
// brings no phrase into it.
// Performance-critical: edits the line in place, allocates nothing.
bool strip_comments(Text& current_line, PatternList list, StripMode mode,
                    bool& skip_next_continuation, Counter& comments_removed,
                    unsigned may_find = ~0u);

}  // namespace veldrix
