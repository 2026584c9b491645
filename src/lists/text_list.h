#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lists/text_lines.h"

namespace veldrix {

// A text list: one FileDir name a line, in a DOS text file.

// A byte that no text holds, and where it stands.
struct ControlByte {
  std::uint64_t offset = 0;  // from the file's first byte, 0 the first
  unsigned char value = 0;
};

// Looks at a file's bytes, handed over in order in pieces of any size, for
// what makes it no text: a control byte (0 to 31, 127) other than the tab,
// CR and LF. After the first Ctrl-Z, Ctrl-Z and NUL bytes are the padding
// that ends a DOS text file, not text, and count as none.
class TextScan {
 public:
  // Takes the next bytes; false once a control byte has been seen (nothing
  // more need be read then).
  bool take(std::string_view bytes);

  // The first control byte of the bytes taken; none when they are text.
  const std::optional<ControlByte>& control_byte() const { return m_control; }
  // Whether a CR or an LF was among the bytes taken.
  bool line_ends() const { return m_line_ends; }

 private:
  std::uint64_t m_offset = 0;
  bool m_after_ctrl_z = false;
  bool m_line_ends = false;
  std::optional<ControlByte> m_control;
};

// The control byte of `bytes`, as `TextScan` finds it.
std::optional<ControlByte> first_control_byte(std::string_view bytes);

// "the control byte 0x00 at byte 17": how a note names one (bytes counted
// from 1).
std::string control_byte_text(const ControlByte& control);

// One entry of a text list.
struct TextListEntry {
  std::uint64_t line = 0;  // the number of its line, 1 the first
  // The line without the spaces around it (a tab stays); never empty.
  // Empty when the line is too long for any name.
  std::string_view name;
  // The line is longer than `k_longest_list_line`: no name is read from it.
  bool too_long = false;
};

// Reads a text list from its bytes, handed over in order in pieces of any
// size: each line by the DOS text rules (`TextLines`) gives an entry once
// the spaces around it are gone; empty ones are skipped.
class TextListReader {
 public:
  // `entry` gets each entry in order; it returns false to stop the reading.
  explicit TextListReader(std::function<bool(const TextListEntry&)> entry);

  // Takes the next bytes; false once no more need be given.
  bool take(std::string_view bytes) { return m_lines.take(bytes); }
  // After the last bytes; false when `entry` stopped the reading.
  bool finish() { return m_lines.finish(); }

 private:
  TextLines m_lines;
};

}  // namespace veldrix
