#pragma once

#include <cstddef>
#include <string_view>

namespace veldrix {

// What one look at a FileDir line tells the record rules.
struct LineMarks {
  // A "|" stands in the leading fields: a continuation line.
  bool bar_in_leading_fields = false;
  // The phrases of `pattern_table` that may stand in the description, one
  // bit for each (numbered as `phrase_anchors` numbers them); a phrase
  // whose bit is clear is not there. A phrase can stand only where its
  // anchor pair stands with its first byte in the description.
  unsigned phrases = 0;
};

// Looks at `line` as it stands; a cut from the middle may bring new
// neighbours together, so a line that a phrase pass changed needs a new look.
// Performance-critical. There is one source file for each kind of
// machine, and CMake builds the one that fits.
LineMarks mark_line(std::string_view line);

}  // namespace veldrix
