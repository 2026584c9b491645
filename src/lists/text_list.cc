/*
 * Finds the first byte that makes a file no text, words it for a note, and turns lines into list
 * entries. TextScan keeps its offset and what it has seen between calls, so the pieces must come
 * in file order. TextListReader leaves the splitting to TextLines and only wraps the caller's
 * handler in one that trims each line and drops the blank ones.
 */
#include "lists/text_list.h"

#include <cstdio>
#include <utility>

namespace veldrix {

namespace {

constexpr unsigned char k_tab = '\t';
constexpr unsigned char k_cr = '\r';
constexpr unsigned char k_lf = '\n';
constexpr unsigned char k_nul = 0;
constexpr unsigned char k_ctrl_z = 0x1A;
constexpr unsigned char k_del = 0x7F;

// Bytes from 0x80 up are no control bytes: the unsigned parameter keeps them from turning negative
// and falling below 0x20.
bool is_control(unsigned char byte) { return byte < 0x20 || byte == k_del; }

}  // namespace

bool TextScan::take(std::string_view bytes) {
  if (m_control) {
    return false;
  }
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == k_cr || byte == k_lf) {
      m_line_ends = true;
    } else if (byte == k_ctrl_z) {
      m_after_ctrl_z = true;
    } else if (is_control(byte) && byte != k_tab &&
               !(m_after_ctrl_z && byte == k_nul)) {
      // The offset has not yet moved past this byte, so it is the byte's own: 1 for the NUL in
      // "A\0".
      m_control = ControlByte{m_offset, byte};
      return false;
    }
    ++m_offset;
  }
  return true;
}

std::optional<ControlByte> first_control_byte(std::string_view bytes) {
  TextScan scan;
  scan.take(bytes);
  return scan.control_byte();
}

std::string control_byte_text(const ControlByte& control) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", control.value);
  return std::string("the control byte ") + hex + " at byte " +
         std::to_string(control.offset + 1);
}

TextListReader::TextListReader(std::function<bool(const TextListEntry&)> entry)
    : m_lines([entry = std::move(entry)](const TextLine& line) {
        TextListEntry found;
        found.line = line.number;
        found.too_long = line.too_long;
        if (!line.too_long) {
          found.name = text_view::trim_left(text_view::trim_right(line.bytes));
          if (found.name.empty()) {
            // True keeps the reading going; false here would end the list at its first blank line.
            return true;
          }
        }
        return entry(found);
      }) {}

}  // namespace veldrix
