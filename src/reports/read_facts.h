#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veldrix {

// What the line rules met in a file's bytes that its lines do not show:
// a file rewritten from its lines, each ended in CR LF, differs from the
// file by exactly these.
struct ReadFacts {
  // Lines that ended in a CR alone or an LF alone.
  std::uint64_t bare_line_ends = 0;
  // NUL bytes left out of the lines.
  std::uint64_t nul_bytes = 0;
  // The last line ended without a line end: at the end of the data, or at
  // a Ctrl-Z inside it.
  bool last_line_unended = false;
  // The text ended at a Ctrl-Z, which stands on line `ctrl_z_line` (1 the
  // first; the line after the last one read when it begins a line).
  bool ctrl_z = false;
  std::uint64_t ctrl_z_line = 0;
  // What the look past the Ctrl-Z found (`Channels::look_past_end`): the
  // bytes from the Ctrl-Z to the end of the file, the Ctrl-Z included,
  // counted up to the first that is text; and whether one is. Only
  // Ctrl-Z, NUL, CR and LF are no text: the padding that ends a file.
  bool looked_past_end = false;
  std::uint64_t bytes_past_end = 0;
  bool text_past_end = false;

  // Whether writing the lines back, each with CR LF, gives the file's own
  // bytes.
  bool verbatim() const {
    return bare_line_ends == 0 && nul_bytes == 0 && !last_line_unended &&
           !ctrl_z;
  }
};

// Why a FileDir whose text is followed by more after its Ctrl-Z is not
// rewritten: "text follows a Ctrl-Z on line 12, ...".
// REQUIRES: facts.text_past_end
std::string text_past_end_reason(const ReadFacts& facts);

// What a rewrite of a file from its lines does that a diff of the lines
// cannot show, in a few words for a note: "makes 3 line ends CR LF, drops
// 1 NUL byte and adds a line end after the last line". Empty when nothing.
// REQUIRES: facts.looked_past_end, or no Ctrl-Z met
std::string beyond_the_lines(const ReadFacts& facts);

}  // namespace veldrix
