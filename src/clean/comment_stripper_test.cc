#include "clean/comment_stripper.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "clean/phrase_table.h"
#include "testing/test_lines.h"
#include "values/numbers.h"
#include "values/text.h"

namespace veldrix {
namespace {

// The columns 1 to 33 of a line that a cut reduces to its leading fields.
const std::string k_head_trimmed = "GAMES.ZIP     123456  01-12-93";

// The table holds the seven phrase passes in the order they run, each with its
// phrases in order, its cut and its option.
TEST(PatternTable, PassesHoldTheirPhrasesInOrder) {
  struct PassRow {
    const char* name;
    PatternList list;
    std::vector<std::string_view> phrases;
    StripMode mode;
    bool RemovalFlags::*option;
  };
  const PassRow rows[] = {
      {"file_count",
       file_count_list,
       {"File -", "file -", "Files -", "files -"},
       StripMode::file_count,
       &RemovalFlags::remove_file_comments},
      {"files_colon",
       files_colon_list,
       {"Files:"},
       StripMode::standard,
       &RemovalFlags::remove_file_comments},
      {"newest",
       newest_list,
       {"Newest:", "New:"},
       StripMode::standard,
       &RemovalFlags::remove_newest_comments},
      {"oldest",
       oldest_list,
       {"Oldest:", "Old:"},
       StripMode::standard,
       &RemovalFlags::remove_oldest_comments},
      {"date",
       date_list,
       {"(Last Revised:", "(Last", "Latest File Date in ZIP:",
        "File Date in ZIP:", "Date in ZIP:", "in ZIP:"},
       StripMode::standard,
       &RemovalFlags::remove_date_comments},
      {"size",
       size_list,
       {"DIZ Uncompressed Size:", "Uncompressed Size:", "Size:"},
       StripMode::standard,
       &RemovalFlags::remove_size_comments},
      {"uploader",
       uploader_list,
       {"Uploaded by:"},
       StripMode::uploader,
       &RemovalFlags::remove_uploader_comments},
  };
  ASSERT_EQ(std::size(pattern_table), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const PassRow& row = rows[i];
    const PhrasePass& phrase_pass = pattern_table[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(phrase_pass.phrases.data(), row.list.data());
    EXPECT_EQ(std::vector<std::string_view>(phrase_pass.phrases.begin(),
                                            phrase_pass.phrases.end()),
              row.phrases);
    EXPECT_EQ(phrase_pass.mode, row.mode);
    EXPECT_EQ(phrase_pass.option, row.option);
  }
}

// Runs the phrase passes of the option letters in `options`, in the order
// given.
void run_phrase_passes(Text& line, std::string_view options, bool& flag,
                       Counter& comments) {
  for (char option : options) {
    switch (option) {
      case 'F':
        strip_comments(line, file_count_list, StripMode::file_count, flag,
                       comments);
        strip_comments(line, files_colon_list, StripMode::standard, flag,
                       comments);
        break;
      case 'N':
        strip_comments(line, newest_list, StripMode::standard, flag, comments);
        break;
      case 'O':
        strip_comments(line, oldest_list, StripMode::standard, flag, comments);
        break;
      case 'L':
        strip_comments(line, date_list, StripMode::standard, flag, comments);
        break;
      case 'S':
        strip_comments(line, size_list, StripMode::standard, flag, comments);
        break;
      case 'U':
        strip_comments(line, uploader_list, StripMode::uploader, flag,
                       comments);
        break;
      default:
        FAIL() << "no such option " << option;
    }
  }
}

struct StripRow {
  std::string line_in;
  std::string_view options;
  bool flag_before;
  std::string line_out;
  int comments;
  bool flag_after;
};

void check_rows(const StripRow* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const StripRow& row = rows[i];
    SCOPED_TRACE(testing::Message() << "options " << row.options << " line «"
                                    << row.line_in << "»");
    Text line(row.line_in);
    bool flag = row.flag_before;
    Counter comments = 0;
    run_phrase_passes(line, row.options, flag, comments);
    EXPECT_EQ(line.view(), row.line_out);
    EXPECT_EQ(comments, static_cast<Counter>(row.comments));
    EXPECT_EQ(flag, row.flag_after);
  }
}

TEST(StripComments, WorkedExamples) {
  const StripRow rows[] = {
      {k_head + "Great games. Newest: 01/12/93 Fun", "N", false,
       k_head + "Great games. Fun", 1, false},
      {k_head + "Great games. Newest:01/12/93 Fun", "N", false,
       k_head + "Great games. Fun", 1, false},
      {k_head + "Great games. Newest:  01/12/93 Fun", "N", false,
       k_head + "Great games. 01/12/93 Fun", 1, false},
      {k_head + "Great games. Newest: 01/12/93", "N", false,
       k_head + "Great games.", 1, true},
      {k_head + "Newest: 01/12/93 Newest: 01/13/93", "N", false,
       k_head + "Newest: 01/13/93", 1, false},
      {k_head + "Arcade pack 12 Files - Newest: 01/12/93", "F", false,
       k_head + "Arcade pack", 1, false},
      {k_head + "Arcade pack 1 File - all", "F", false, k_head + "Arcade pack",
       1, false},
      {k_head + "Arcade pack 1234 Files - all", "F", false,
       k_head + "Arcade pack", 1, false},
      {k_head + "Arcade pack 12345 Files - all", "F", false,
       k_head + "Arcade pack 1", 1, false},
      {k_head + "Arcade pack Files: 12 Fun", "F", false,
       k_head + "Arcade pack Fun", 1, false},
      {k_head + "Great games. Uncompressed Size: 345,678 bytes", "S", false,
       k_head + "Great games. bytes", 1, false},
      {k_head + "(Last Revised: 01/12/93) Great games", "L", false,
       k_head + "Great games", 1, false},
      {k_head + "Great games (Last revised 01/12/93)", "L", false,
       k_head + "Great games 01/12/93)", 1, false},
      {k_head + "Great games. Latest File Date in ZIP: 01/12/93", "L", false,
       k_head + "Great games.", 1, true},
      {k_head + "Great games. Uploaded by: Sysop", "U", false,
       k_head + "Great games. ", 0, false},
  };
  check_rows(rows, std::size(rows));
}

// Only an occurrence that begins in the description column or later is
// found; the leading fields are never searched.
TEST(StripComments, SearchStartsAtDescriptionColumn) {
  const StripRow rows[] = {
      // "Newest:" begins in column 33 and runs past it: not found.
      {std::string(32, ' ') + "Newest: 01/12/93 Fun", "N", false,
       std::string(32, ' ') + "Newest: 01/12/93 Fun", 0, false},
      // One column later it is the description's first word.
      {std::string(33, ' ') + "Newest: 01/12/93 Fun", "N", false,
       std::string(33, ' ') + "Fun", 1, false},
      // The same phrase in the leading fields is passed over and the one
      // in the description is cut.
      {"Newest: 01/12/93" + std::string(17, ' ') + "Newest: 01/13/93 Fun", "N",
       false, "Newest: 01/12/93" + std::string(17, ' ') + "Fun", 1, false},
      // A comment alone from column 34 leaves the leading fields, trimmed.
      {k_head + "Newest: 01/12/93", "N", false, k_head_trimmed, 1, true},
      {k_bar + "Newest: 01/12/93", "N", false, std::string(31, ' ') + "|", 1,
       true},
      {k_bar + "Uploaded by: Sysop", "U", false, k_bar, 0, false},
      // Too short to hold the phrase from column 34: nothing found.
      {k_head + "Newest", "N", false, k_head + "Newest", 0, false},
      {k_head_trimmed, "FNOLSU", false, k_head_trimmed, 0, false},
      {"", "FNOLSU", false, "", 0, false},
      // A phrase right at the description column.
      {k_head + "(Last revised 01/12/93) Great games", "L", false,
       k_head + "01/12/93) Great games", 1, false},
      {k_head + "Files - all", "F", false, k_head_trimmed, 1, false},
      // Exactly long enough: the phrase ends the line.
      {k_head + "New:", "N", false, k_head_trimmed, 1, true},
  };
  check_rows(rows, std::size(rows));
}

TEST(StripComments, PhrasesMatchByteForByte) {
  const StripRow rows[] = {
      {k_head + "Arcade pack FILES: 12 Fun", "F", false,
       k_head + "Arcade pack FILES: 12 Fun", 0, false},
      {k_head + "Arcade pack 12 FILES - all", "F", false,
       k_head + "Arcade pack 12 FILES - all", 0, false},
      {k_head + "Great games. NEWEST: 01/12/93", "N", false,
       k_head + "Great games. NEWEST: 01/12/93", 0, false},
      {k_head + "Great games. uploaded by: Sysop", "U", false,
       k_head + "Great games. uploaded by: Sysop", 0, false},
      // The lower-case file-count forms are listed.
      {k_head + "Arcade pack 12 files - all", "F", false,
       k_head + "Arcade pack", 1, false},
      {k_head + "Arcade pack 1 file - all", "F", false, k_head + "Arcade pack",
       1, false},
      // The short forms find only comments written that way.
      {k_head + "Great games. New: 01/12/93 Fun", "N", false,
       k_head + "Great games. Fun", 1, false},
      {k_head + "Great games. Old: 01/12/93 Fun", "O", false,
       k_head + "Great games. Fun", 1, false},
      {k_head + "Great games. Oldest: 01/12/93 Fun", "O", false,
       k_head + "Great games. Fun", 1, false},
      // "Size:" also ends another label.
      {k_head + "Great games. File Size: 12k Fun", "S", false,
       k_head + "Great games. File Fun", 1, false},
      {k_head + "Great games. DIZ Uncompressed Size: 12k Fun", "S", false,
       k_head + "Great games. Fun", 1, false},
      // Each of the date labels, the longest form cut whole.
      {k_head + "Great games. File Date in ZIP: 01/12/93 Fun", "L", false,
       k_head + "Great games. Fun", 1, false},
      {k_head + "Great games. Date in ZIP: 01/12/93 Fun", "L", false,
       k_head + "Great games. Fun", 1, false},
      {k_head + "Great games. in ZIP: 01/12/93 Fun", "L", false,
       k_head + "Great games. Fun", 1, false},
      // A tab is a character like any other: it follows the phrase and is
      // cut with it, and it is no space.
      {k_head + "Great games. Newest:\t01/12/93 Fun\t", "N", false,
       k_head + "Great games. Fun\t", 1, false},
      {k_head + "Great games. Newest: 01/12/93\tFun", "N", false,
       k_head + "Great games.", 1, true},
  };
  check_rows(rows, std::size(rows));
}

// Every phrase is looked for once per phrase pass, on the line as the phrases
// before it left it.
TEST(StripComments, OneSearchPerPhrase) {
  const StripRow rows[] = {
      // Two different phrases of one list, both cut and counted.
      {k_head + "A New: 1 B Newest: 2 C", "N", false, k_head + "A B C", 2,
       false},
      // "Oldest:" twice: only the first goes; the second waits for a later
      // phrase pass of the same list.
      {k_head + "A Oldest: 1 B Oldest: 2 C", "O", false,
       k_head + "A B Oldest: 2 C", 1, false},
      {k_head + "A Oldest: 1 B Oldest: 2 C", "OO", false, k_head + "A B C", 2,
       false},
      // "(Last Revised:" is cut whole before "(Last" looks; "(Last" then
      // finds the second, differently written note.
      {k_head + "(Last Revised: 01/12/93) A (Last revised 02/02/93) B", "L",
       false, k_head + "A 02/02/93) B", 2, false},
      // "Files -" and "Files:" are two comments cut in two phrase passes.
      {k_head + "Pack Files: 3 of 12 Files - x", "F", false, k_head + "Pack of",
       2, false},
      // A cut can join the text around it into a phrase that a later
      // phrase of the list, or a later phrase pass, then finds.
      {k_head + "ANeNewest: x w: 5 B", "N", false, k_head + "AB", 2, false},
      {k_head + "AOlNewest: x d: 5 B", "NO", false, k_head + "AB", 2, false},
      {k_head + "ANewNewest: x : 5 B", "N", false, k_head + "AB", 2, false},
      {k_head + "Pack 1 FilNewest: x es - B", "NF", false, k_head + "Pack", 2,
       false},
      // The flag comes from the later cut, which runs to the end.
      {k_head + "A Newest: 1 B New: 2", "N", false, k_head + "A B", 2, true},
      // Phrase passes in any order meet what the phrase passes before them
      // left.
      {k_head + "A 12 Files - B Newest: 1 C", "NFN", false, k_head + "A", 2,
       false},
      {k_head + "Z New: 9", "N", false, k_head + "Z", 1, true},
  };
  check_rows(rows, std::size(rows));
}

// Descriptions crowded with the bytes that the phrases end in.
TEST(StripComments, ManyColonsAndDashes) {
  const std::string colons(40, ':');
  const std::string dashes(40, '-');
  const StripRow rows[] = {
      {k_head + colons + " Newest: 01/12/93 Fun", "N", false,
       k_head + colons + " Fun", 1, false},
      {k_head + "A Newest: 01/12/93 " + colons, "N", false,
       k_head + "A " + colons, 1, false},
      {k_head + "A " + colons + " Newest: 1 " + colons + " Old: 2 B", "NO",
       false, k_head + "A " + colons + " " + colons + " B", 2, false},
      {k_head + dashes + " 12 Files - x", "F", false, k_head + dashes, 1,
       false},
      {k_head + "A 12 Files - " + dashes, "F", false, k_head + "A", 1, false},
  };
  check_rows(rows, std::size(rows));
}

// A list of the caller's own, outside the fixed table, is searched the
// same way, phrases without ":", "-" or "(" included.
TEST(StripComments, ListOutsideTheTable) {
  const std::string_view own_list[] = {"Cost", "Price:"};
  const struct {
    std::string line_in;
    std::string line_out;
    int comments;
    bool flag_after;
  } rows[] = {
      {k_head + "Game Cost 5 Price: 7 end", k_head + "Game end", 2, false},
      {"Cost" + std::string(29, ' ') + "x Cost 5",
       "Cost" + std::string(29, ' ') + "x", 1, true},
      {std::string(31, ' ') + "Cost 5 Price: 7",
       std::string(31, ' ') + "Cost 5", 1, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line_in);
    Text line(row.line_in);
    bool flag = false;
    Counter comments = 0;
    strip_comments(line, own_list, StripMode::standard, flag, comments);
    EXPECT_EQ(line.view(), row.line_out);
    EXPECT_EQ(comments, static_cast<Counter>(row.comments));
    EXPECT_EQ(flag, row.flag_after);
  }
}

TEST(StripComments, FileCountCut) {
  const StripRow rows[] = {
      // A space among the last four characters: everything after the first
      // such space goes.
      {k_head + "Pack 7 Files - all", "F", false, k_head + "Pack", 1, false},
      {k_head + "Pack 123 Files - all", "F", false, k_head + "Pack", 1, false},
      // The count may stand right before the phrase without a space.
      {k_head + "Pack 12Files - all", "F", false, k_head + "Pack", 1, false},
      // No space among them: the last four go, whatever they are.
      {k_head + "Package Files - all", "F", false, k_head + "Pac", 1, false},
      {k_head + "123456789 Files - all", "F", false, k_head + "12345", 1,
       false},
      // Two spaces before the phrase are trimmed off first.
      {k_head + "Pack 12  Files - all", "F", false, k_head + "Pack", 1, false},
      // A comment alone from column 34: the count is looked for in the
      // description only, and the leading fields stay whole.
      {k_head + "Files - all", "F", false, k_head_trimmed, 1, false},
      {"ARCADE.ZIP      345678  01-12-93 Files - six arcade games", "F", false,
       "ARCADE.ZIP      345678  01-12-93", 1, false},
      {std::string(33, 'X') + "Files - x", "F", false, std::string(33, 'X'), 1,
       false},
      {k_head + "1 Files - all", "F", false, k_head_trimmed, 1, false},
      {k_head + "12345 Files - all", "F", false, k_head + "1", 1, false},
      {k_bar + "12 Files - all", "F", false, std::string(31, ' ') + "|", 1,
       false},
      // Everything after the phrase goes, other comments included, and
      // they are not counted.
      {k_head + "Pack 12 Files - Newest: 01/12/93", "FN", false,
       k_head + "Pack", 1, false},
      {k_head + "Pack 12 Files - Uploaded by: Sysop", "FU", false,
       k_head + "Pack", 1, false},
      // The cut never touches the flag.
      {k_head + "Pack 12 Files -", "F", true, k_head + "Pack", 1, true},
  };
  check_rows(rows, std::size(rows));
}

// Texts that end before the description column: all of them is kept, and
// only the phrase and what follows go.
TEST(StripComments, FileCountCutOnShortText) {
  const std::string gap(30, ' ');
  const StripRow rows[] = {
      {"ABCD" + std::string(29, ' ') + "Files - x", "F", false, "ABCD", 1,
       false},
      {"AB D" + std::string(29, ' ') + "Files - x", "F", false, "AB D", 1,
       false},
      {"A C" + gap + "Files - x", "F", false, "A C", 1, false},
      {" BC" + gap + "Files - x", "F", false, " BC", 1, false},
      {"ABC" + gap + "Files - x", "F", false, "ABC", 1, false},
      // A count after the gap goes alone, and the gap with it.
      {"ab" + std::string(40, ' ') + "12 Files - x", "F", false, "ab", 1,
       false},
      {"AB " + gap + "Files - x", "F", false, "AB", 1, false},
      {"|" + std::string(32, ' ') + "Files - x", "F", false, "|", 1, false},
      {std::string(33, ' ') + "Files - x", "F", false, "", 1, false},
  };
  check_rows(rows, std::size(rows));
}

TEST(StripComments, StandardCut) {
  const StripRow rows[] = {
      // The character after the phrase goes whatever it is; a word right
      // after a space goes up to its own space.
      {k_head + "A Newest:X B", "N", false, k_head + "A B", 1, false},
      {k_head + "A Newest: X B", "N", false, k_head + "A B", 1, false},
      // Nothing or one character after the phrase: cut to the end.
      {k_head + "A Newest:", "N", false, k_head + "A", 1, true},
      {k_head + "A Newest:X", "N", false, k_head + "A", 1, true},
      {k_head + "A Newest: ", "N", false, k_head + "A", 1, true},
      // The next space may be the last character: the rest is trimmed.
      {k_head + "A Newest: 01/12/93 ", "N", false, k_head + "A", 1, false},
      {k_head + "A Newest: 01/12/93  B  ", "N", false, k_head + "A  B", 1,
       false},
      // The text before the phrase keeps its own trailing space.
      {k_head + "A   Newest: 01/12/93 B", "N", false, k_head + "A   B", 1,
       false},
      // The flag stays set once set; no cut clears it.
      {k_head + "A Newest: 01/12/93 B", "N", true, k_head + "A B", 1, true},
      {k_head + "Great games", "FNOLSU", true, k_head + "Great games", 0, true},
  };
  check_rows(rows, std::size(rows));
}

TEST(StripComments, UploaderCut) {
  const StripRow rows[] = {
      // The spaces before the credit stay, nothing is counted and the flag
      // is not touched.
      {k_head + "Great games.   Uploaded by: Sysop", "U", false,
       k_head + "Great games.   ", 0, false},
      {k_head + "Great games. Uploaded by:", "U", true,
       k_head + "Great games. ", 0, true},
      {k_head + "Uploaded by: Sysop", "U", false, k_head, 0, false},
      // Everything after the credit goes, other comments included.
      {k_head + "A Uploaded by: Sysop Newest: 01/12/93", "UN", false,
       k_head + "A ", 0, false},
      // Behind the other phrase passes it meets what they left.
      {k_head + "A Newest: 01/12/93 Uploaded by: Sysop", "NU", false,
       k_head + "A ", 1, false},
  };
  check_rows(rows, std::size(rows));
}

}  // namespace
}  // namespace veldrix
