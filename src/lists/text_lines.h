#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "values/text.h"

namespace veldrix {

// The longest line a list file's line may be: the longest line a text
// holds, as for a FileDir's lines.
inline constexpr std::size_t k_longest_list_line = Text::k_max_length - 1;

// One line of a DOS text file.
struct TextLine {
  std::uint64_t number = 0;  // 1 the first
  // The line without its line end; empty when it is too long.
  std::string_view bytes;
  // Longer than `k_longest_list_line`: its bytes are not kept.
  bool too_long = false;
};

// Splits the bytes of a DOS text file, handed over in order in pieces of
// any size, into lines by the rules the channels read FileDirs by: a line
// ends at CR LF, at a CR alone or at an LF alone; NUL bytes never reach a
// line; the first Ctrl-Z ends the text. Only the line being read is held,
// and never more of it than the longest line, so memory stays small
// whatever the file holds.
class TextLines {
 public:
  // `line` gets each line in order; it returns false to stop the reading.
  explicit TextLines(std::function<bool(const TextLine&)> line);

  // Takes the next bytes; false once the reading stopped (`line` said so,
  // or the text ended at a Ctrl-Z) and no more need be given.
  bool take(std::string_view bytes);
  // After the last bytes: hands over the last line where no line end
  // followed it. False when `line` stopped the reading, now or before.
  bool finish();

 private:
  bool end_line();

  std::function<bool(const TextLine&)> m_line;
  std::string m_bytes;         // the line being read
  std::uint64_t m_number = 0;  // lines handed over so far
  bool m_started = false;      // a byte of the next line has been taken
  bool m_too_long = false;
  bool m_after_cr = false;  // an LF next belongs to the CR before it
  bool m_ended = false;     // a Ctrl-Z came: no more lines
  bool m_stopped = false;   // `line` gave false
};

}  // namespace veldrix
