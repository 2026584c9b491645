// Reads arbitrary bytes as a text list, handed over in pieces of chosen
// sizes, and compares what comes out with the DOS line rules of our own
// (dos_lines.h):
//   - the lines, numbered from 1, are the rules' lines; one longer than the
//     longest line is handed over as too long, without its bytes;
//   - the entries are those lines without the spaces around them, empty
//     ones left out, and a line too long is an entry too long;
//   - an entry handler that stops the reading gets no entry after it;
//   - the scan for what is no text finds the first control byte but the
//     tab, CR and LF (after a Ctrl-Z, NUL and Ctrl-Z are padding), and
//     the line ends before it.
//
// Input layout:
//   byte 0     bit 0: the payload follows a line of 32,760 bytes without a
//              line end, so that lines cross the longest line's bound;
//              bits 1-3: number of piece sizes; bits 4-7: the entry after
//              which the handler stops (0: never)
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
#include "lists/text_lines.h"
#include "lists/text_list.h"

namespace {

using veldrix::fuzz::escaped;

constexpr std::size_t k_longest = veldrix::k_longest_list_line;

FUZZ_NO_COVERAGE std::optional<veldrix::ControlByte> model_control(
    std::string_view data, bool* line_ends) {
  bool after_ctrl_z = false;
  *line_ends = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (byte == '\r' || byte == '\n') {
      *line_ends = true;
    } else if (byte == 0x1A) {
      after_ctrl_z = true;
    } else if ((byte < 0x20 || byte == 0x7F) && byte != '\t' &&
               !(after_ctrl_z && byte == 0)) {
      return veldrix::ControlByte{i, byte};
    }
  }
  return std::nullopt;
}

// How a line or an entry shows in the comparisons.
std::string shown(std::uint64_t number, bool too_long, std::string_view bytes) {
  return std::to_string(number) + (too_long ? " <too long>" : " ") +
         std::string(too_long ? std::string_view() : bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::optional<veldrix::fuzz::PiecedInput> input =
      veldrix::fuzz::pieced_input(data, size, 1);
  if (!input) {
    return 0;
  }
  const auto [layout, sizes, payload] = *input;
  const std::size_t stop_after = layout >> 4;
  std::string file;
  if ((layout & 1u) != 0) {
    file.assign(k_longest - 6, 'L');
  }
  file += payload;

  // What the rules give.
  std::vector<std::string> lines;
  std::vector<std::string> entries;
  std::uint64_t number = 0;
  for (const std::string& line : veldrix::fuzz::reference_lines(file)) {
    ++number;
    const bool too_long = line.size() > k_longest;
    lines.push_back(shown(number, too_long, line));
    const std::string_view name = veldrix::fuzz::without_spaces(line);
    if (too_long || !name.empty()) {
      entries.push_back(shown(number, too_long, name));
    }
  }

  std::vector<std::string> got_lines;
  veldrix::TextLines reader([&](const veldrix::TextLine& line) {
    FUZZ_REQUIRE(line.too_long || line.bytes.size() <= k_longest,
                 "a line handed over is no longer than the longest",
                 std::to_string(line.bytes.size()));
    got_lines.push_back(shown(line.number, line.too_long, line.bytes));
    return true;
  });
  veldrix::fuzz::feed_in_pieces(
      file, sizes, [&](std::string_view piece) { return reader.take(piece); });
  FUZZ_REQUIRE(reader.finish(), "a reading nobody stopped ends", "");
  veldrix::fuzz::require_same_texts("number of lines", "line", lines,
                                    got_lines);

  std::vector<std::string> got_entries;
  veldrix::TextListReader list([&](const veldrix::TextListEntry& entry) {
    FUZZ_REQUIRE(entry.too_long || !entry.name.empty(), "no empty entry", "");
    got_entries.push_back(shown(entry.line, entry.too_long, entry.name));
    return got_entries.size() != stop_after;
  });
  veldrix::fuzz::feed_in_pieces(
      file, sizes, [&](std::string_view piece) { return list.take(piece); });
  const bool ended = list.finish();
  const bool stopped = stop_after != 0 && entries.size() >= stop_after;
  FUZZ_REQUIRE(ended == !stopped, "the reading ends unless stopped",
               std::to_string(stop_after));
  if (stopped) {
    entries.resize(stop_after);
  }
  veldrix::fuzz::require_same_texts("number of entries", "entry", entries,
                                    got_entries);

  bool line_ends = false;
  const std::optional<veldrix::ControlByte> control =
      model_control(file, &line_ends);
  veldrix::TextScan scan;
  veldrix::fuzz::feed_in_pieces(
      file, sizes, [&](std::string_view piece) { return scan.take(piece); });
  FUZZ_REQUIRE(
      scan.control_byte().has_value() == control.has_value() &&
          (!control || (scan.control_byte()->offset == control->offset &&
                        scan.control_byte()->value == control->value)),
      "the first control byte",
      control ? std::to_string(control->offset) : "none");
  FUZZ_REQUIRE(scan.line_ends() == line_ends, "line ends before it",
               escaped(file));
  return 0;
}
