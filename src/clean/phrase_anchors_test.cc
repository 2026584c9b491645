#include "clean/phrase_anchors.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "clean/phrase_table.h"
#include "common/escaped.h"
#include "common/test_lines.h"

namespace veldrix {
namespace {

// The bit of the pass whose phrases are `list`.
unsigned pass_of(PatternList list) {
  for (std::size_t k = 0; k < std::size(pattern_table); ++k) {
    if (pattern_table[k].phrases.data() == list.data()) {
      return 1u << k;
    }
  }
  ADD_FAILURE() << "no pass has this list";
  return 0;
}

// Every phrase, wherever it stands in the description, lets its pass run:
// a pass left out would leave its comment in the line.
TEST(PassesThatMayFind, EveryPhraseLetsItsPassRun) {
  for (const CommentPass& pass : pattern_table) {
    for (const std::string_view phrase : pass.phrases) {
      SCOPED_TRACE(std::string(phrase));
      const unsigned bit = pass_of(pass.phrases);
      const std::string p(phrase);
      for (const std::string& line :
           {k_head + p, k_bar + p, k_head + "Great games " + p + " 12",
            k_head + std::string(300, 'x') + " " + p}) {
        EXPECT_NE(passes_that_may_find(line) & bit, 0u) << escaped(line);
      }
    }
  }
}

TEST(PassesThatMayFind, OrdinaryTextRunsNoPass) {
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
    EXPECT_EQ(passes_that_may_find(line), 0u) << escaped(line);
  }
}

TEST(PassesThatMayFind, OnlyThePassesWithThatPair) {
  const struct {
    std::string line;
    unsigned passes;
  } rows[] = {
      // "t:" ends "Newest:" and "Oldest:".
      {k_head + "Great games. Newest: 01/12/93",
       pass_of(newest_list) | pass_of(oldest_list)},
      {k_head + "Arcade pack 12 Files - all", pass_of(file_count_list)},
      // "d:" ends "Old:" and "(Last Revised:"; "(L" begins both "(Last"
      // phrases.
      {k_head + "(Last Revised: 01/12/93)",
       pass_of(date_list) | pass_of(oldest_list)},
      {k_head + "A 12 Files - B Newest: 1 C",
       pass_of(file_count_list) | pass_of(newest_list) | pass_of(oldest_list)},
      {k_bar + "Uploaded by: Sysop", pass_of(uploader_list)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(passes_that_may_find(row.line), row.passes) << escaped(row.line);
  }
}

}  // namespace
}  // namespace veldrix
