/*
 * Cuts a stream of bytes into numbered lines by the DOS rules and calls back for each. A CR, an LF
 * or the pair ends a line, NULs are dropped, and a Ctrl-Z ends the text. The state of an
 * unfinished line is kept between calls of `take`, and `finish` gives out a last line that has no
 * line end.
 */
#include "lists/text_lines.h"

#include <utility>

namespace veldrix {

namespace {

constexpr char k_cr = '\r';
constexpr char k_lf = '\n';
constexpr char k_nul = '\0';
constexpr char k_ctrl_z = '\x1a';

}  // namespace

TextLines::TextLines(std::function<bool(const TextLine&)> line)
    : m_line(std::move(line)) {}

bool TextLines::end_line() {
  TextLine line;
  line.number = ++m_number;
  line.too_long = m_too_long;
  if (!m_too_long) {
    line.bytes = m_bytes;
  }
  m_started = false;
  m_too_long = false;
  const bool go_on = m_line(line);
  m_bytes.clear();
  if (!go_on) {
    m_stopped = true;
  }
  return go_on;
}

bool TextLines::take(std::string_view bytes) {
  if (m_stopped || m_ended) {
    return false;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char byte = bytes[at];
    // The flag lives on between pieces, so a CR and an LF split across two of them still end one
    // line.
    if (m_after_cr) {
      m_after_cr = false;
      if (byte == k_lf) {
        continue;
      }
    }
    if (byte == k_ctrl_z) {
      m_ended = true;
      if (m_started) {
        end_line();
      }
      return false;
    }
    if (byte == k_cr || byte == k_lf) {
      m_after_cr = byte == k_cr;
      if (!end_line()) {
        return false;
      }
      continue;
    }
    // Set before a NUL is dropped, so a line of NULs alone still counts as a line.
    m_started = true;
    if (byte == k_nul || m_too_long) {
      continue;
    }
    // The plain run up to the next byte with a rule of its own is taken in
    // one go.
    std::size_t end = at + 1;
    while (end < bytes.size() && bytes[end] != k_cr && bytes[end] != k_lf &&
           bytes[end] != k_nul && bytes[end] != k_ctrl_z) {
      ++end;
    }
    const std::size_t run = end - at;
    if (m_bytes.size() + run > k_longest_list_line) {
      m_too_long = true;
      m_bytes.clear();
      m_bytes.shrink_to_fit();
    } else {
      m_bytes.append(bytes.substr(at, run));
    }
    // The loop's own step then lands on `end`.
    at = end - 1;
  }
  return true;
}

bool TextLines::finish() {
  if (m_stopped) {
    return false;
  }
  if (!m_ended && m_started) {
    m_ended = true;
    return end_line();
  }
  m_ended = true;
  return true;
}

}  // namespace veldrix
