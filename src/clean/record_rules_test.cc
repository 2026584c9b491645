#include "clean/record_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/test_lines.h"
#include "values/numbers.h"
#include "values/text.h"

namespace veldrix {
namespace {

// A continuation line with nothing after its "|".
const std::string k_bar_end = std::string(31, ' ') + "|";

constexpr RecordVerdict W = RecordVerdict::write;
constexpr RecordVerdict D = RecordVerdict::drop;

struct RecordRow {
  std::string line_in;
  std::string_view options;
  bool flag_before;
  RecordVerdict verdict;
  std::string line_out;
  int comments;
  bool flag_after;
};

void check_rows(const RecordRow* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const RecordRow& row = rows[i];
    SCOPED_TRACE(testing::Message()
                 << "options " << row.options << " flag " << row.flag_before
                 << " line «" << row.line_in << "»");
    Text line(row.line_in);
    bool flag = row.flag_before;
    Counter comments = 0;
    EXPECT_EQ(clean_record(line, flags_of(row.options), flag, comments),
              row.verdict);
    EXPECT_EQ(line.view(), row.line_out);
    EXPECT_EQ(comments, static_cast<Counter>(row.comments));
    EXPECT_EQ(flag, row.flag_after);
  }
}

TEST(RemovalFlags, AnyOfTheSix) {
  for (unsigned bits = 0; bits < 64; ++bits) {
    EXPECT_EQ(flags_of(bits).any(), bits != 0) << letters_of(flags_of(bits));
  }
}

TEST(CleanRecordLayout, LeadingFieldsFillThirtyThreeColumns) {
  ASSERT_EQ(k_head.size(), 33u);
  ASSERT_EQ(k_bar.size(), 33u);
  ASSERT_EQ(k_bar[31], '|');
}

// A continuation line is one whose first "|" stands in columns 1 to 33;
// the skip-next flag shows which kind a line was taken for.
TEST(CleanRecord, ClassifiesByFirstBar) {
  const RecordRow rows[] = {
      {std::string(32, ' ') + "| More text", "", true, D,
       std::string(32, ' ') + "| More text", 0, false},
      {std::string(33, ' ') + "| More text", "", true, W,
       std::string(33, ' ') + "| More text", 0, false},
      // A "|" in column 34 is description text that a phrase may follow.
      {std::string(33, ' ') + "|Newest: 1 x", "N", true, W,
       std::string(33, ' ') + "|x", 1, false},
      {"|" + std::string(32, ' ') + "More text", "", true, D,
       "|" + std::string(32, ' ') + "More text", 0, false},
      {k_bar + "More text", "", true, D, k_bar + "More text", 0, false},
      {k_head + "More | text", "", true, W, k_head + "More | text", 0, false},
      // Spaces up to the description but no "|": a primary line, so a date
      // there stays.
      {std::string(33, ' ') + "01/12/93", "N", false, W,
       std::string(33, ' ') + "01/12/93", 0, false},
      // A "|" in column 33 before a lone comment: a continuation line that
      // the cut leaves empty.
      {std::string(32, ' ') + "|Newest: 01/12/93", "N", false, D,
       std::string(32, ' ') + "|", 1, true},
  };
  check_rows(rows, std::size(rows));
}

TEST(CleanRecord, ShortAndEmptyLines) {
  const RecordRow rows[] = {
      {"", "", false, W, "", 0, false},
      {"", "FNOLSU", true, W, "", 0, false},
      {"SHORT.ZIP  12   ", "FNOLSU", false, W, "SHORT.ZIP  12", 0, false},
      {k_head + "    ", "FNOLSU", false, W, "GAMES.ZIP     123456  01-12-93", 0,
       false},
      // Exactly 33 characters: the phrase passes run and find nothing.
      {"GAMES.ZIP     123456  01-12-93  X", "FNOLSU", false, W,
       "GAMES.ZIP     123456  01-12-93  X", 0, false},
      // Continuation lines without description text are dropped whatever
      // the options, a short header holding a "|" included.
      {k_bar + "   ", "", false, D, k_bar_end, 0, false},
      {k_bar_end, "FNOLSU", false, D, k_bar_end, 0, false},
      {"Name | Size", "", false, D, "Name | Size", 0, false},
      {"|", "", false, D, "|", 0, false},
      // Only spaces are trimmed; a tab is description text.
      {k_head + "Great games\t  ", "", false, W, k_head + "Great games\t", 0,
       false},
      {k_bar + "\t", "", false, W, k_bar + "\t", 0, false},
      {k_bar + "More text   ", "FNOLSU", false, W, k_bar + "More text", 0,
       false},
  };
  check_rows(rows, std::size(rows));
}

// A continuation line holding nothing but a date is dropped when a date
// option is set, as long as its number is above zero and it has a "/".
TEST(CleanRecord, DateOnlyRule) {
  const RecordRow rows[] = {
      {k_bar + "01/12/93", "N", false, D, k_bar + "01/12/93", 0, false},
      {k_bar + "01/12/93", "O", false, D, k_bar + "01/12/93", 0, false},
      {k_bar + "01/12/93", "L", false, D, k_bar + "01/12/93", 0, false},
      {k_bar + "01/12/93", "FSU", false, W, k_bar + "01/12/93", 0, false},
      {k_bar + "01/12/93", "", false, W, k_bar + "01/12/93", 0, false},
      {k_bar + "01/12/93   ", "N", false, D, k_bar + "01/12/93", 0, false},
      {k_bar + " 1/12/93", "N", false, D, k_bar + " 1/12/93", 0, false},
      {k_bar + "3/4 inch", "N", false, D, k_bar + "3/4 inch", 0, false},
      {k_bar + "&H1F/2/3", "N", false, D, k_bar + "&H1F/2/3", 0, false},
      {k_bar + "5%/month", "N", false, D, k_bar + "5%/month", 0, false},
      // Value 0 or below.
      {k_bar + "00/00/00", "NOL", false, W, k_bar + "00/00/00", 0, false},
      {k_bar + "-1/15/93", "N", false, W, k_bar + "-1/15/93", 0, false},
      {k_bar + "Jan 1/93", "N", false, W, k_bar + "Jan 1/93", 0, false},
      // No "/", or not 8 characters.
      {k_bar + "12-31-92", "N", false, W, k_bar + "12-31-92", 0, false},
      {k_bar + "1/12/1993", "N", false, W, k_bar + "1/12/1993", 0, false},
      {k_bar + "1/2/93", "N", false, W, k_bar + "1/2/93", 0, false},
      // No value at all: the line is kept.
      {k_bar + "1.5%/day", "N", false, W, k_bar + "1.5%/day", 0, false},
      {k_bar + "1E999/xx", "N", false, W, k_bar + "1E999/xx", 0, false},
      {k_bar + "1.5% off", "N", false, W, k_bar + "1.5% off", 0, false},
      // The rule holds for continuation lines only.
      {k_head + "01/12/93", "NOL", false, W, k_head + "01/12/93", 0, false},
      // The date the phrase passes leave behind.
      {k_bar + "01/12/93 Newest: 01/13/93", "N", false, D, k_bar + "01/12/93",
       1, true},
      {k_bar + "Oldest: 01/12/93 01/13/93", "O", false, D, k_bar + "01/13/93",
       1, false},
      // An uploader cut leaves its spaces, so the rest is no longer 8
      // characters when the rule looks at it.
      {k_bar + "01/12/93 Uploaded by: Sysop", "NU", false, W,
       k_bar + "01/12/93", 0, false},
  };
  check_rows(rows, std::size(rows));
}

TEST(CleanRecord, BytesRules) {
  const RecordRow rows[] = {
      {k_bar + "bytes", "S", false, D, k_bar + "bytes", 0, false},
      {k_bar + "bytes   ", "S", false, D, k_bar + "bytes", 0, false},
      {k_bar + "bytes", "FNOLU", false, W, k_bar + "bytes", 0, false},
      {k_bar + "Bytes", "S", false, W, k_bar + "Bytes", 0, false},
      {k_bar + "bytes, 3 files", "S", false, W, k_bar + ", 3 files", 0, false},
      {k_bar + "bytes text", "S", false, W, k_bar + " text", 0, false},
      {k_bar + "bytesX", "S", false, W, k_bar + "X", 0, false},
      {k_bar + "bytes\t", "S", false, W, k_bar + "\t", 0, false},
      {k_bar + "bytes bytes", "S", false, W, k_bar + " bytes", 0, false},
      {k_bar + "Bytes, 3 files", "S", false, W, k_bar + "Bytes, 3 files", 0,
       false},
      {k_bar + "bytes, 3 files", "FNOLU", false, W, k_bar + "bytes, 3 files", 0,
       false},
      // What a size cut leaves at the start of a continuation line.
      {k_bar + "Uncompressed Size: 345,678 bytes", "S", false, D,
       k_bar + "bytes", 1, false},
      {k_bar + "Uncompressed Size: 345,678 bytes, 3 files", "S", false, W,
       k_bar + ", 3 files", 1, false},
      // After an uploader cut the prefix rule meets the word and a space,
      // and nothing is left.
      {k_bar + "bytes Uploaded by: Sysop", "SU", false, D, k_bar_end, 0, false},
      {k_bar + "bytes Uploaded by: Sysop", "U", false, W, k_bar + "bytes", 0,
       false},
      // The rules hold for continuation lines only.
      {k_head + "bytes", "S", false, W, k_head + "bytes", 0, false},
      {k_head + "Great games. Uncompressed Size: 345,678 bytes", "S", false, W,
       k_head + "Great games. bytes", 1, false},
  };
  check_rows(rows, std::size(rows));
}

TEST(CleanRecord, PhrasePassesAndFlag) {
  std::string spaced_dashes;
  for (int k = 0; k < 40; ++k) {
    spaced_dashes += " -";
  }
  const RecordRow rows[] = {
      // The road of one line.
      {k_head + "Great games. Newest: 01/12/93 Fun", "N", false, W,
       k_head + "Great games. Fun", 1, false},
      // F before N: the newest date goes with the file count, uncounted.
      {k_head + "Arcade pack 12 Files - Newest: 01/12/93", "FN", false, W,
       k_head + "Arcade pack", 1, false},
      // Forty " -" before the comment, each of which could end a
      // file-count phrase: the search looks past all of them.
      {k_head + spaced_dashes + " 12 Files - x", "F", false, W,
       k_head + spaced_dashes, 1, false},
      {k_head +
           "Great games. Files: 12 Newest: 01/12/93 Oldest: 01/01/90 (Last "
           "Revised: 01/12/93) Uncompressed Size: 345,678 Uploaded by: Sysop",
       "FNOLSU", false, W, k_head + "Great games. ", 5, false},
      // A lone comment on a continuation line: counted, then the line is
      // dropped as empty, and the next continuation line goes too.
      {k_bar + "Newest: 01/12/93", "N", false, D, k_bar_end, 1, true},
      // A continuation line dropped by the flag is not looked into.
      {k_bar + "More Newest: 01/12/93 text   ", "N", true, D,
       k_bar + "More Newest: 01/12/93 text", 0, false},
      // A primary line clears the flag and is cleaned as usual, and may set
      // it again.
      {k_head + "Next Newest: 01/12/93 game", "N", true, W,
       k_head + "Next game", 1, false},
      {k_head + "Next game Newest: 01/12/93", "N", true, W,
       k_head + "Next game", 1, true},
      // The uploader cut never sets the flag, and a primary line keeps the
      // spaces in front of the credit.
      {k_head + "Great games.  Uploaded by: Sysop", "U", false, W,
       k_head + "Great games.  ", 0, false},
      {k_head + "Uploaded by: Sysop", "U", false, W, k_head, 0, false},
      {k_bar + "Great games.  Uploaded by: Sysop", "U", false, W,
       k_bar + "Great games.", 0, false},
      {k_bar + "Uploaded by: Sysop", "U", false, D, k_bar_end, 0, false},
  };
  check_rows(rows, std::size(rows));
}

struct SequenceStep {
  std::string line_in;
  RecordVerdict verdict;
  std::string line_out;
  bool flag_after;
};

struct Sequence {
  const char* name;
  std::string_view options;
  std::vector<SequenceStep> steps;
  int comments;
};

// The flag carries one decision from a line to the next, and no further.
TEST(CleanRecord, SkipNextOverSeveralLines) {
  const Sequence sequences[] = {
      {"comment ends a primary line",
       "N",
       {{k_head + "Great games. Newest: 01/12/93", W, k_head + "Great games.",
         true},
        {k_bar + "More Newest: 02/02/93 x", D,
         k_bar + "More Newest: 02/02/93 x", false},
        {k_bar + "Still more", W, k_bar + "Still more", false}},
       1},
      {"a primary line follows",
       "N",
       {{k_head + "Great games. Newest: 01/12/93", W, k_head + "Great games.",
         true},
        {"NEXT.ZIP" + std::string(25, ' ') + "Next game", W,
         "NEXT.ZIP" + std::string(25, ' ') + "Next game", false},
        {k_bar + "Its text", W, k_bar + "Its text", false}},
       1},
      {"comment alone on a continuation line",
       "N",
       {{k_head + "Great games.", W, k_head + "Great games.", false},
        {k_bar + "Newest: 01/12/93", D, k_bar_end, true},
        {k_bar + "Dropped too", D, k_bar + "Dropped too", false},
        {k_bar + "Kept", W, k_bar + "Kept", false}},
       1},
      {"a continuation line sets it again",
       "N",
       {{k_head + "A Newest: 1", W, k_head + "A", true},
        {k_bar + "B Newest: 2", D, k_bar + "B Newest: 2", false},
        {k_bar + "C Newest: 3", W, k_bar + "C", true},
        {k_bar + "D", D, k_bar + "D", false},
        {k_bar + "E", W, k_bar + "E", false}},
       2},
      {"uploader only",
       "U",
       {{k_head + "Great games. Uploaded by: Sysop", W,
         k_head + "Great games. ", false},
        {k_bar + "More text", W, k_bar + "More text", false}},
       0},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    const RemovalFlags flags = flags_of(sequence.options);
    bool flag = false;
    Counter comments = 0;
    for (const SequenceStep& step : sequence.steps) {
      SCOPED_TRACE(step.line_in);
      Text line(step.line_in);
      EXPECT_EQ(clean_record(line, flags, flag, comments), step.verdict);
      EXPECT_EQ(line.view(), step.line_out);
      EXPECT_EQ(flag, step.flag_after);
    }
    EXPECT_EQ(comments, static_cast<Counter>(sequence.comments));
  }
}

struct RulesSequence {
  const char* name;
  std::string_view options;
  std::string rules_file;
  std::vector<SequenceStep> steps;
  int comments;
};

// The sysop's rules beside the fixed phrases: `cut` and `rest` rules after
// the phrase passes, in the file's order, each found once from column 34
// on; `line` rules after the bytes rules. Each sequence runs through both
// ways in, the line as the pass reads it and the line in a text.
TEST(CleanRecord, SysopRulesBesideTheFixedPhrases) {
  const RulesSequence sequences[] = {
      {"a cut after a fixed phrase's cut",
       "N",
       "cut ULed by",
       {{k_head + "Game Newest: 01/12/93 ULed by Kim ok", W, k_head + "Game ok",
         false}},
       2},
      {"a cut finds what a fixed cut joined, and ends its line",
       "N",
       "cut ABcd",
       {{k_head + "Game ANewest: 1 Bcd x", W, k_head + "Game", true},
        {k_bar + "Dropped Download Count: 3", D,
         k_bar + "Dropped Download Count: 3", false},
        {k_bar + "Kept", W, k_bar + "Kept", false}},
       2},
      {"rules in the file's order: the rest first",
       "",
       "rest ->\ncut Count:",
       {{k_head + "Game Count: 3 -> DizIt", W, k_head + "Game", true},
        {k_bar + "Dropped", D, k_bar + "Dropped", false}},
       2},
      {"rules in the file's order: the cut first",
       "",
       "cut Count:\nrest ->",
       {{k_head + "Game Count: 3 -> DizIt", W, k_head + "Game", false},
        {k_bar + "Kept", W, k_bar + "Kept", false}},
       2},
      {"a rest never marks the next line, and trims",
       "U",
       "rest U/L",
       {{k_head + "Game   U/L Kim Uploaded by: Kim", W, k_head + "Game", false},
        {k_bar + "U/L Kim", D, k_bar_end, false},
        {k_bar + "Kept", W, k_bar + "Kept", false}},
       2},
      {"each rule once a line, and never in the leading fields",
       "",
       "cut X:\ncut ZIP",
       {{k_head + "A X: 1 X: 2 b", W, k_head + "A X: 2 b", false},
        {k_bar + "X:1", D, k_bar_end, true}},
       2},
      {"a line rule drops a continuation line as one comment",
       "N",
       "line Download Count:",
       {{k_head + "Game Download Count: 4", W,
         k_head + "Game Download Count: 4", false},
        {k_bar + "Download Count: 12", D, k_bar + "Download Count: 12", false},
        {k_bar + "Newest: 01/12/93 Download Count: 3", D,
         k_bar + "Download Count: 3", false},
        {k_bar + "  Download Count: 3", D, k_bar + "  Download Count: 3",
         false},
        {k_bar + "\tDownload Count: 3", W, k_bar + "\tDownload Count: 3",
         false}},
       3},
      {"the drop keeps the mark its line's cut set",
       "N",
       "line -> DizIt",
       {{k_head + "Game", W, k_head + "Game", false},
        {k_bar + "-> DizIt Newest: 01/12/93", D, k_bar + "-> DizIt", true},
        {k_bar + "-> DizIt too", D, k_bar + "-> DizIt too", false},
        {k_bar + "Kept", W, k_bar + "Kept", false}},
       1},
      {"line rules come after the date and bytes rules",
       "NS",
       "line 01/\nline ,\nline -> DizIt",
       {{k_bar + "01/12/93", D, k_bar + "01/12/93", false},
        {k_bar + "bytes", D, k_bar + "bytes", false},
        {k_bar + "bytes, 3 files", D, k_bar + ", 3 files", false},
        {k_bar + "bytes -> DizIt", D, k_bar + " -> DizIt", false}},
       2},
      {"a line that a rest left without description is no line rule's",
       "",
       "rest Download\nline Download",
       {{k_bar + "Download Count: 3", D, k_bar_end, false}},
       1},
  };
  for (const RulesSequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    const RemovalFlags flags = flags_of(sequence.options);
    const ParsedRules parsed = parse_phrase_rules(sequence.rules_file);
    ASSERT_FALSE(parsed.fault.has_value());
    for (const bool as_read : {false, true}) {
      SCOPED_TRACE(as_read ? "as read" : "in a text");
      bool flag = false;
      Counter comments = 0;
      for (const SequenceStep& step : sequence.steps) {
        SCOPED_TRACE(step.line_in);
        Text line(step.line_in);
        std::string_view written;
        Text current_line;
        const RecordVerdict verdict =
            as_read ? clean_read_line(step.line_in, current_line, flags,
                                      parsed.rules, flag, comments, &written)
                    : clean_record(line, flags, parsed.rules, flag, comments);
        EXPECT_EQ(verdict, step.verdict);
        if (!as_read) {
          EXPECT_EQ(line.view(), step.line_out);
        } else if (verdict == W) {
          EXPECT_EQ(written, step.line_out);
        }
        EXPECT_EQ(flag, step.flag_after);
      }
      EXPECT_EQ(comments, static_cast<Counter>(sequence.comments));
    }
  }
}

// The caller reserves the line once; whatever the options and whichever
// rule decides, cleaning reuses that buffer and never moves it.
TEST(CleanRecord, ReusesTheLineBuffer) {
  const std::vector<std::string> lines = {
      "",
      "SHORT.ZIP  12   ",
      k_head +
          "Great games. Files: 12 Newest: 01/12/93 Oldest: 01/01/90 "
          "(Last Revised: 01/12/93) Latest File Date in ZIP: 01/12/93 "
          "DIZ Uncompressed Size: 345,678 Uploaded by: Sysop   ",
      k_head + "Arcade pack 12345 Files - Newest: 01/12/93",
      "ABC" + std::string(30, ' ') + "Files - all",
      k_head + "Great games. Newest: 01/12/93",
      k_bar + "Newest: 01/12/93",
      k_bar + "More text",
      k_bar + "01/12/93",
      k_bar + "1.5%/day",
      k_bar + "bytes",
      k_bar + "bytes, 3 files",
      k_bar + "Uncompressed Size: 345,678 bytes, 3 files",
      k_bar + "bytes Uploaded by: Sysop",
      k_head + std::string(400, 'x') + " Newest: 01/12/93",
  };
  Text line;
  line.reserve(1024);
  const char* const buffer = line.view().data();
  bool flag = false;
  Counter comments = 0;
  int moved = 0;
  for (int round = 0; round < 20; ++round) {
    for (unsigned bits = 0; bits < 64; ++bits) {
      const RemovalFlags flags = flags_of(bits);
      for (const std::string& input : lines) {
        line.assign(input);
        clean_record(line, flags, flag, comments);
        if (line.view().data() != buffer) {
          ++moved;
        }
      }
    }
  }
  EXPECT_EQ(moved, 0);
  EXPECT_GT(comments, 0.0f);
}

}  // namespace
}  // namespace veldrix
