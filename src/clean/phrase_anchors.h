#pragma once

#include <string_view>

namespace veldrix {

// The comment passes that may find a phrase in `line`, one bit for each
// entry of `pattern_table` (bit k for entry k); a pass whose bit is clear
// finds nothing there. Every phrase holds an anchor byte (":", "-" or
// "("), and the byte next to it in the phrase is one ordinary text seldom
// puts there, so most lines have no pass to run. Looks at the line as it
// stands: a cut from the middle may bring new neighbours together.
unsigned passes_that_may_find(std::string_view line);

}  // namespace veldrix
