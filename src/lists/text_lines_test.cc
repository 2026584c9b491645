/*
 * Checks how TextLines splits a text into lines, whatever the sizes of the pieces it is handed
 * over in. A table of texts goes through a helper that feeds a reader piece by piece, calls
 * finish() and collects what the line handler got. A second test has the handler refuse further
 * lines and checks that the reader stays stopped.
 */
#include "lists/text_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrix {
namespace {

// The lines of `bytes` handed over in pieces of `piece` bytes; a line too
// long shows as "<too long>".
std::vector<std::string> lines_of(std::string_view bytes, std::size_t piece) {
  std::vector<std::string> lines;
  TextLines reader([&](const TextLine& line) {
    // Empty and too long lines take a number too, so it is one more than the lines collected so
    // far.
    EXPECT_EQ(line.number, lines.size() + 1);
    lines.push_back(line.too_long ? "<too long>" : std::string(line.bytes));
    return true;
  });
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    if (!reader.take(bytes.substr(at, piece))) {
      break;
    }
  }
  // finish() is true even after take() gave false at a Ctrl-Z: only the handler can make it false,
  // and this one never does.
  EXPECT_TRUE(reader.finish());
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextLines, SplitAsTheChannelsReadAFileDir) {
  struct Row {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const std::string longest(k_longest_list_line, 'X');
  const Row rows[] = {
      {"nothing", "", {}},
      {"CR LF, CR alone, LF alone", "A\r\nB\rC\nD", {"A", "B", "C", "D"}},
      {"LF CR is two ends", "A\n\rB", {"A", "", "B"}},
      {"a last line end adds no line", "A\r\n", {"A"}},
      {"empty lines are lines", "\r\n\r\n", {"", ""}},
      {"NULs never reach a line, but make one",
       std::string("A\0B\r\n\0", 6),
       {"AB", ""}},
      {"a Ctrl-Z ends the text", "A\r\nB\x1a\r\nC\r\n", {"A", "B"}},
      {"a Ctrl-Z first",
       "\x1a"
       "A",
       {}},
      {"the longest line", longest + "\r\nB", {longest, "B"}},
      {"one byte more", longest + "Y\r\nB", {"<too long>", "B"}},
      {"NULs do not count",
       longest.substr(1) + std::string("\0\0Y", 3),
       {longest.substr(1) + "Y"}},
      {"too long at the end", longest + "YZ", {"<too long>"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Pieces of 1 byte part each CR from its LF, so the reader must remember the CR between calls
    // or "A\r\nB" would give an empty line between A and B.
    for (std::size_t piece : {1u, 2u, 3u, 7u, 4096u, 100000u}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(lines_of(row.bytes, piece), row.lines);
    }
  }
}

TEST(TextLines, StopsWhenTheLineHandlerSaysSo) {
  std::vector<std::string> lines;
  TextLines reader([&](const TextLine& line) {
    lines.emplace_back(line.bytes);
    // True after A (1 < 2), false after B (2 < 2 fails), so C is never handed over although it is
    // in the same piece.
    return lines.size() < 2;
  });
  EXPECT_FALSE(reader.take("A\r\nB\r\nC\r\n"));
  EXPECT_FALSE(reader.take("D\r\n"));
  EXPECT_FALSE(reader.finish());
  EXPECT_EQ(lines, (Lines{"A", "B"}));
}

}  // namespace
}  // namespace veldrix
