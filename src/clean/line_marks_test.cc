#include "clean/line_marks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "clean/phrase_anchors.h"
#include "clean/phrase_table.h"
#include "testing/escaped.h"
#include "testing/test_lines.h"

namespace veldrix {
namespace {

// The bit of `phrase` in a set of the table's phrases.
unsigned bit_of(std::string_view phrase) {
  unsigned number = 0;
  for (const PhrasePass& phrase_pass : pattern_table) {
    for (const std::string_view p : phrase_pass.phrases) {
      if (p == phrase) {
        return 1u << number;
      }
      ++number;
    }
  }
  ADD_FAILURE() << "no such phrase: " << phrase;
  return 0;
}

TEST(MarkLine, BarInLeadingFields) {
  const struct {
    std::string line;
    bool bar;
  } rows[] = {
      {"", false},
      {"|", true},
      {"Name | Size", true},
      {std::string(31, ' ') + "| More text", true},
      {"|" + std::string(40, ' ') + "x", true},
      {std::string(16, ' ') + "|" + std::string(40, 'x'), true},
      // Column 33 is the last of the leading fields, column 34 the first
      // of the description.
      {std::string(32, ' ') + "|", true},
      {std::string(32, ' ') + "| More text", true},
      {std::string(33, ' ') + "| More text", false},
      {k_head + "More | text", false},
      {k_head + "More text", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(mark_line(row.line).bar_in_leading_fields, row.bar)
        << escaped(row.line);
  }
}

// Every phrase, wherever it stands in the description, is marked: a phrase
// left unmarked would leave its comment in the line.
TEST(MarkLine, EveryPhraseIsMarked) {
  for (const PhrasePass& phrase_pass : pattern_table) {
    for (const std::string_view phrase : phrase_pass.phrases) {
      const std::string p(phrase);
      for (const std::string& line :
           {k_head + p, k_bar + p, k_head + "Great games " + p + " 12",
            k_head + std::string(16, 'x') + p,
            k_head + std::string(300, 'x') + " " + p + " " +
                std::string(15, 'x')}) {
        EXPECT_NE(mark_line(line).phrases & bit_of(phrase), 0u)
            << escaped(line);
      }
    }
  }
}

TEST(MarkLine, OrdinaryTextMarksNoPhrase) {
  const std::string lines[] = {
      "",
      "GAMES.ZIP     123456  01-12-93",
      k_head,
      k_head + "Plain text",
      k_head + "A",
      // An anchor byte whose neighbour no phrase has there.
      k_head + "Multi-node ANSI-art (386+) game",
      k_head + "Ratio 3:1, 1-2 players",
      k_head + "Ends in (",
      // Phrases in the leading fields only.
      "Files: 12 Newest: 01/12/93 x  -  Plain text",
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(mark_line(line).phrases, 0u) << escaped(line);
  }
}

TEST(MarkLine, OnlyThePhrasesWithThatPair) {
  const struct {
    std::string line;
    unsigned phrases;
  } rows[] = {
      // "t:" ends "Newest:" and "Oldest:".
      {k_head + "Great games. Newest: 01/12/93",
       bit_of("Newest:") | bit_of("Oldest:")},
      {k_head + "Arcade pack 12 Files - all",
       bit_of("File -") | bit_of("file -") | bit_of("Files -") |
           bit_of("files -")},
      // "(L" begins both "(Last" phrases; "d:" ends "Old:" and
      // "(Last Revised:".
      {k_head + "(Last Revised: 01/12/93)",
       bit_of("(Last Revised:") | bit_of("(Last") | bit_of("Old:")},
      {k_bar + "Uploaded by: Sysop", bit_of("Uploaded by:")},
      // A pair whose first byte is the last of the leading fields: the
      // phrase would begin in them.
      {std::string(32, ' ') + "s: 12", 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(mark_line(row.line).phrases, row.phrases) << escaped(row.line);
  }
}

}  // namespace
}  // namespace veldrix
