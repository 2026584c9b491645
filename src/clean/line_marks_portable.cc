#include <cstddef>
#include <cstring>
#include <string_view>

#include "clean/columns.h"
#include "clean/line_marks.h"
#include "clean/phrase_anchors.h"

namespace veldrix {

// Performance-critical: a memchr for the "|", two table looks for each
// byte of the description.
LineMarks mark_line(std::string_view line) {
  LineMarks marks;
  marks.bar_in_leading_fields =
      std::memchr(line.data(), '|',
                  line.size() < k_last_leading_column
                      ? line.size()
                      : k_last_leading_column) != nullptr;
  for (std::size_t second = k_last_leading_column + 1; second < line.size();
       ++second) {
    marks.phrases |= phrase_anchors::phrases_at(line.data() + second);
  }
  return marks;
}

// Performance-critical: one table look for each byte of the description.
bool has_pair(std::string_view line, const PairSet& set) {
  return has_pair_bytewise(line, k_last_leading_column, set);
}

}  // namespace veldrix
