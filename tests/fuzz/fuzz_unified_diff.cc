// Feeds the diff writer of the preview a file's lines, each unchanged,
// changed into another line or dropped, and reads back what it wrote as
// `patch` would:
//   - nothing is written when nothing changed; otherwise the "---" and
//     "+++" lines come first, then hunks in order, none overlapping the one
//     before, each with the line counts its header gives;
//   - every context and removed line is the old line at its place, and the
//     hunks applied to the old lines give exactly the new ones;
//   - every line ends in LF (on a terminal in CR LF); on a terminal the
//     lines and names are in the terminal's form (`terminal_text`, whose
//     own tests say what that form is) and no control byte reaches it (no
//     C0 byte, no DEL, and no C1 byte where the charset has those), and
//     colours only where asked for, around removed and added lines alone.
//
// Input layout:
//   byte 0     bit 0: a terminal; bit 1: colours; bits 2-3: the hunk bound
//              (the preview's, or 64, 200 or 1000 bytes); bits 4-5: the
//              terminal's charset (8-bit, UTF-8, code page 437)
//   rest       one item per old line: a byte whose value modulo 4 says
//              unchanged (0, 3), changed (1) or dropped (2), then the old
//              line (a length byte modulo 24, then the bytes) and, when
//              changed, the new line the same way. Lines hold no CR, LF,
//              NUL or Ctrl-Z, as lines read never do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "reports/terminal_text.h"
#include "run/unified_diff.h"
#include "testing/fake_os.h"

namespace {

using veldrix::fuzz::compare;
using veldrix::fuzz::escaped;

constexpr std::string_view k_old_name = "C:\\PCB\\DIR01";
constexpr std::string_view k_new_name = "C:\\PCB\\DIR01 (cleaned)";

// Takes one line of the input: its length, then its bytes.
FUZZ_NO_COVERAGE std::string take_line(std::string_view& items) {
  if (items.empty()) {
    return {};
  }
  const std::size_t length = std::min<std::size_t>(
      static_cast<unsigned char>(items[0]) % 24, items.size() - 1);
  std::string line(items.substr(1, length));
  items.remove_prefix(1 + length);
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\0' || c == '\x1a') {
      c = 'x';
    }
  }
  return line;
}

// A line as the diff shows it: on a terminal, in the terminal's form.
FUZZ_NO_COVERAGE std::string as_shown(const std::string& line,
                                      const veldrix::DiffStyle& style) {
  return style.terminal ? veldrix::terminal_text(line, style.charset) : line;
}

// The lines of the output, each without its line end and its colours.
FUZZ_NO_COVERAGE std::vector<std::string> output_lines(
    std::string_view out, const veldrix::DiffStyle& style) {
  const bool terminal = style.terminal;
  const bool colour = style.colour;
  std::vector<std::string> lines;
  const std::string_view end = terminal ? "\r\n" : "\n";
  while (!out.empty()) {
    const std::size_t at = out.find(end);
    FUZZ_REQUIRE(at != std::string_view::npos, "every line has its end",
                 escaped(out));
    std::string line(out.substr(0, at));
    out.remove_prefix(at + end.size());
    if (colour &&
        (line.starts_with("\033[31m-") || line.starts_with("\033[32m+"))) {
      FUZZ_REQUIRE(line.ends_with("\033[m"), "a colour is put back",
                   escaped(line));
      line = line.substr(5, line.size() - 8);
    }
    if (terminal) {
      const bool c1 = style.charset == veldrix::TerminalCharset::eight_bit;
      for (const char c : line) {
        const auto code = static_cast<unsigned char>(c);
        FUZZ_REQUIRE(code >= 32 && code != 127 && !(c1 && code >= 0x80 &&
                                                    code < 0xA0),
                     "no control byte reaches the terminal", escaped(line));
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::uint64_t number_at(std::string_view& text) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++i;
  }
  FUZZ_REQUIRE(i > 0, "a number in a hunk's range", std::string(text));
  text.remove_prefix(i);
  return value;
}

// "a,b" or "a": the first line (0-based) and the number of lines.
void read_range(std::string_view& text, std::uint64_t* start,
                std::uint64_t* count) {
  const std::uint64_t first = number_at(text);
  *count = 1;
  if (!text.empty() && text[0] == ',') {
    text.remove_prefix(1);
    *count = number_at(text);
  }
  // A range of no lines names the line before it.
  *start = *count == 0 ? first : first - 1;
  FUZZ_REQUIRE(*count == 0 || first >= 1, "a range starts at line 1", "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const unsigned layout = data[0];
  veldrix::DiffStyle style;
  style.terminal = (layout & 1u) != 0;
  style.colour = (layout & 2u) != 0;
  constexpr std::size_t k_bounds[] = {256 * 1024, 64, 200, 1000};
  style.hunk_limit = k_bounds[(layout >> 2) & 3u];
  constexpr veldrix::TerminalCharset k_charsets[] = {
      veldrix::TerminalCharset::eight_bit, veldrix::TerminalCharset::utf8,
      veldrix::TerminalCharset::cp437, veldrix::TerminalCharset::utf8};
  style.charset = k_charsets[(layout >> 4) & 3u];

  std::string_view items(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> old_lines;
  std::vector<std::string> new_lines;
  veldrix::FakeOs os;
  bool any_change = false;
  {
    veldrix::UnifiedDiff diff(os, k_old_name, k_new_name, style);
    while (!items.empty()) {
      const unsigned what = static_cast<unsigned char>(items[0]) % 4;
      items.remove_prefix(1);
      const std::string old_line = take_line(items);
      old_lines.push_back(as_shown(old_line, style));
      if (what == 1) {
        const std::string new_line = take_line(items);
        const std::string_view view = new_line;
        diff.changed(old_line, &view);
        new_lines.push_back(as_shown(new_line, style));
        any_change = true;
      } else if (what == 2) {
        diff.changed(old_line, nullptr);
        any_change = true;
      } else {
        diff.unchanged(old_line);
        new_lines.push_back(as_shown(old_line, style));
      }
    }
    diff.finish();
  }

  const std::vector<std::string> lines =
      output_lines(os.output, style);
  if (!any_change) {
    FUZZ_REQUIRE(lines.empty(), "nothing written without a change",
                 escaped(os.output));
    return 0;
  }
  FUZZ_REQUIRE(lines.size() >= 3 &&
                   lines[0] == "--- " + as_shown(std::string(k_old_name),
                                                 style) &&
                   lines[1] == "+++ " + as_shown(std::string(k_new_name),
                                                 style),
               "the file names come first", escaped(os.output));

  // Applies the hunks as `patch` does, strictly.
  std::vector<std::string> result;
  std::uint64_t old_at = 0;
  std::size_t i = 2;
  while (i < lines.size()) {
    std::string_view header = lines[i++];
    FUZZ_REQUIRE(header.starts_with("@@ -"), "a hunk's header",
                 escaped(header));
    header.remove_prefix(4);
    std::uint64_t old_start = 0;
    std::uint64_t old_count = 0;
    std::uint64_t new_start = 0;
    std::uint64_t new_count = 0;
    read_range(header, &old_start, &old_count);
    FUZZ_REQUIRE(header.starts_with(" +"), "a hunk's header", escaped(header));
    header.remove_prefix(2);
    read_range(header, &new_start, &new_count);
    FUZZ_REQUIRE(header == " @@", "a hunk's header", escaped(header));
    FUZZ_REQUIRE(
        old_start >= old_at && old_start <= old_lines.size(),
        "hunks in order, none overlapping",
        std::to_string(old_start) + " after " + std::to_string(old_at));
    for (; old_at < old_start; ++old_at) {
      result.push_back(old_lines[old_at]);
    }
    FUZZ_REQUIRE(
        new_start == result.size(), "a hunk's new start",
        std::to_string(new_start) + " for " + std::to_string(result.size()));
    std::uint64_t olds = 0;
    std::uint64_t news = 0;
    while (i < lines.size() && !lines[i].starts_with("@@ ")) {
      const std::string& line = lines[i++];
      FUZZ_REQUIRE(!line.empty(), "a hunk's line has its mark", "");
      const char mark = line[0];
      const std::string text = line.substr(1);
      FUZZ_REQUIRE(mark == ' ' || mark == '-' || mark == '+',
                   "a hunk's line has its mark", escaped(line));
      if (mark != '+') {
        FUZZ_REQUIRE(
            old_at < old_lines.size() && old_lines[old_at] == text,
            "a hunk's old line is the old line at its place",
            compare(old_at < old_lines.size() ? old_lines[old_at] : "", text));
        ++old_at;
        ++olds;
      }
      if (mark != '-') {
        result.push_back(text);
        ++news;
      }
    }
    FUZZ_REQUIRE(olds == old_count && news == new_count,
                 "a hunk holds the lines its header counts",
                 std::to_string(olds) + "/" + std::to_string(old_count) + " " +
                     std::to_string(news) + "/" + std::to_string(new_count));
    FUZZ_REQUIRE(olds + news > 0, "no empty hunk", "");
  }
  for (; old_at < old_lines.size(); ++old_at) {
    result.push_back(old_lines[old_at]);
  }
  veldrix::fuzz::require_same_texts("the patched file's lines",
                                    "a patched line", new_lines, result);
  return 0;
}
