#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lists/text_lines.h"

namespace veldrix {

// PCBOARD.DAT, the board's main configuration: a DOS text file of one
// setting a line. Of it only the first line, which tells the file, and the
// line that names the conference file are read.
inline constexpr std::string_view k_pcboard_dat_mark = "*** PCBoard";
inline constexpr std::uint64_t k_conference_file_line = 31;
// The board keeps its conferences in the binary file named after the
// conference file with this added (CNAMES.@@@).
inline constexpr std::string_view k_conference_records_suffix = ".@@@";

// What a file read as a PCBOARD.DAT came to.
struct PcboardDatRead {
  // Its first line begins with `k_pcboard_dat_mark`.
  bool is_pcboard_dat = false;
  // Line 31 without the spaces around it; empty when there is no such
  // line, when it is empty, or when it is too long for any name.
  std::string conference_file;
  // Why a PCBOARD.DAT names no conference file, for a note ("it has 12
  // lines, and line 31, which names the conference file, is missing");
  // empty when it names one, or is no PCBOARD.DAT.
  std::string why_not;
};

// Reads a PCBOARD.DAT from its bytes, handed over in order in pieces of
// any size, by the DOS text rules (`TextLines`). Reads no further than
// line 31, and only its first line when that shows it is no PCBOARD.DAT.
class PcboardDatReader {
 public:
  PcboardDatReader();

  // Takes the next bytes; false once no more need be given.
  bool take(std::string_view bytes) { return m_lines.take(bytes); }
  // After the last bytes (or once `take` gave false): what they came to.
  PcboardDatRead finish();

 private:
  bool take_line(const TextLine& line);

  TextLines m_lines;
  std::uint64_t m_lines_read = 0;
  bool m_is_pcboard_dat = false;
  bool m_line_too_long = false;
  bool m_have_line = false;
  std::string m_conference_file;
};

// `bytes` read as a PCBOARD.DAT.
PcboardDatRead read_pcboard_dat(std::string_view bytes);

}  // namespace veldrix
