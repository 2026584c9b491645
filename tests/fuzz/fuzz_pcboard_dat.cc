// Reads arbitrary bytes as a PCBOARD.DAT, handed over in pieces of chosen
// sizes, and compares the result with the DOS line rules of our own
// (dos_lines.h): the file is a PCBOARD.DAT exactly when its first line
// begins "*** PCBoard"; its conference file is then line 31 without the
// spaces around it, when that line is there, not empty and not longer than
// the longest line; otherwise a reason is given, and only then. Reading
// stops by line 31 at the latest.
//
// Input layout:
//   byte 0     bit 0: the payload follows a first line "*** PCBoard ..."
//              and, with bit 1, 29 lines more, so that its first line is
//              line 31; bits 2-4: number of piece sizes
//   then       one byte per piece size
//   rest       the payload

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos_lines.h"
#include "fuzz_check.h"
#include "lists/pcboard_dat.h"
#include "lists/text_lines.h"

using veldrix::fuzz::compare;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::optional<veldrix::fuzz::PiecedInput> input =
      veldrix::fuzz::pieced_input(data, size, 2);
  if (!input) {
    return 0;
  }
  const auto [layout, sizes, payload] = *input;
  std::string file;
  if ((layout & 1u) != 0) {
    file = "*** PCBoard Version 15.0 data file ***\r\n";
    if ((layout & 2u) != 0) {
      for (int line = 2; line <= 30; ++line) {
        file += "-1\r\n";
      }
    }
  }
  file += payload;

  const std::vector<std::string> lines = veldrix::fuzz::reference_lines(file);
  const bool is_pcboard_dat = !lines.empty() &&
                              lines[0].size() <= veldrix::k_longest_list_line &&
                              lines[0].starts_with(veldrix::k_pcboard_dat_mark);
  std::string conference_file;
  if (is_pcboard_dat && lines.size() >= 31 &&
      lines[30].size() <= veldrix::k_longest_list_line) {
    conference_file = veldrix::fuzz::without_spaces(lines[30]);
  }

  veldrix::PcboardDatReader reader;
  std::size_t taken = 0;
  bool more = true;
  veldrix::fuzz::feed_in_pieces(file, sizes, [&](std::string_view piece) {
    FUZZ_REQUIRE(more, "no bytes are asked for once the reading is done", "");
    more = reader.take(piece);
    taken += piece.size();
    return more;
  });
  const veldrix::PcboardDatRead read = reader.finish();
  FUZZ_REQUIRE(read.is_pcboard_dat == is_pcboard_dat, "a PCBOARD.DAT or not",
               lines.empty() ? "" : compare("", lines[0]));
  FUZZ_REQUIRE(read.conference_file == conference_file, "the conference file",
               compare(conference_file, read.conference_file));
  FUZZ_REQUIRE(
      read.why_not.empty() == (!is_pcboard_dat || !conference_file.empty()),
      "a reason exactly when a PCBOARD.DAT names no conference file",
      read.why_not);
  return 0;
}
