#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/console.h"
#include "testing/fake_os.h"
#include "values/failures.h"

namespace veldrix {
namespace {

std::vector<std::string> word_views(const std::vector<Text>& words) {
  std::vector<std::string> out;
  for (const Text& word : words) {
    out.emplace_back(word.view());
  }
  return out;
}

TEST(CommandTail, ReadsTheAreaAsDosPassesIt) {
  struct Row {
    std::string area;
    std::string tail;
  };
  const Row rows[] = {
      {" -a -u d:\\pcb\\main\\dir01\r", "-A -U D:\\PCB\\MAIN\\DIR01"},
      {"\r", ""},
      {"    \r", ""},
      {"\t-a\r", "\t-A"},
      {" a\x84z\r", "A\x84Z"},
      {" ab  \r", "AB  "},
      {std::string(" ab\0cd\r", 7), "AB"},
      {" ab\rcd\r", "AB"},
      {" ab", "AB"},  // no CR at all: the area's end stops the scan
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.area);
    EXPECT_EQ(command_tail(row.area).view(), row.tail);
  }
}

TEST(CommandTailArea, JoinsArgumentsAndCutsAfter126Bytes) {
  EXPECT_EQ(command_tail_area({"-a", "dir01"}), " -a dir01\r");
  EXPECT_EQ(command_tail_area({"-a dir01"}), " -a dir01\r");
  EXPECT_EQ(command_tail_area({}), "\r");
  const std::string area = command_tail_area({std::string(200, 'x')});
  EXPECT_EQ(area.size(), 127u);
  EXPECT_EQ(area.back(), '\r');
  EXPECT_EQ(command_tail(area).length(), 125);
  // The area holds 126 bytes before its CR: a space and 125 bytes stay
  // whole, one more byte is cut.
  EXPECT_EQ(command_tail_area({std::string(125, 'y')}),
            " " + std::string(125, 'y') + "\r");
  EXPECT_EQ(command_tail_area({std::string(126, 'y')}),
            " " + std::string(125, 'y') + "\r");
}

TEST(CommandTailArea, SaysWhatTheCutLeavesOut) {
  const std::string a120(120, 'A');
  struct Row {
    std::vector<std::string> arguments;
    std::string note;
  };
  const Row rows[] = {
      {{std::string(125, 'y')}, ""},
      {{a120, "DIR0"}, ""},
      {{a120, "DIR01"},
       "veldrix: the command line holds 126 characters, a space before each "
       "argument counted, and this one has 127: 1 cut; 'DIR01' "
       "is read as 'DIR0'\n"},
      {{a120, "DIR0", "-B"},
       "veldrix: the command line holds 126 characters, a space before each "
       "argument counted, and this one has 129: 3 cut; not "
       "read: '-B'\n"},
      {{a120, "DIR01", "-B", "-U", "X", "Y", "Z"},
       "veldrix: the command line holds 126 characters, a space before each "
       "argument counted, and this one has 139: 13 cut; 'DIR01' "
       "is read as 'DIR0'; not read: '-B', '-U', 'X', 'Y' and 1 more\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments.size());
    FakeOs os;
    note_cut_command_line(os, row.arguments);
    EXPECT_EQ(os.errors, row.note);
  }
}

TEST(SplitCommandWords, FollowsTheCharacterRules) {
  struct Row {
    std::string tail;
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {"", {}},
      {"   ", {}},
      {"-A -U DIR01", {"-A", "-U", "DIR01"}},
      {"-A   DIR01   ", {"-A", "DIR01"}},
      {"-A\tDIR01", {"-ADIR01"}},
      // A word keeps every byte from 33 to 255: the tilde of a short
      // name, braces, the bar, code-page-437 letters.
      {"C:\\PROGRA~1\\DIR01", {"C:\\PROGRA~1\\DIR01"}},
      {"DIR01 ~ -A", {"DIR01", "~", "-A"}},
      {"A{B}C|D", {"A{B}C|D"}},
      {"DIR01 \x80 X", {"DIR01", "\x80", "X"}},
      {"AREA\x8e \xff\xe1", {"AREA\x8e", "\xff\xe1"}},
      {"@LIST~1.\x81", {"@LIST~1.\x81"}},
      {"AoBpC\x7f", {"AoBpC\x7f"}},
      // Control characters are dropped, and still count as the character
      // before a space.
      {"A\x01"
       "B \x1f C",
       {"AB", "", "C"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tail);
    EXPECT_EQ(word_views(split_command_words(Text(row.tail))), row.words);
  }
}

TEST(SplitCommandWords, LongestTailGivesSixtyThreeWords) {
  std::string tail;
  for (int i = 0; i < 63; ++i) {
    tail += i == 0 ? "A" : " A";
  }
  EXPECT_EQ(tail.size(), 125u);
  EXPECT_EQ(split_command_words(Text(tail)).size(), 63u);
}

class ReadOptionsTest : public ::testing::Test {
 protected:
  RunOptions read(const std::string& tail) {
    return read_options(console, split_command_words(Text(tail)), os).options;
  }
  FakeOs os;
  Console console{os};
};

TEST_F(ReadOptionsTest, SetsFlagsAndCounts) {
  RunOptions options = read("-A -U D:\\PCB\\MAIN\\DIR01");
  EXPECT_TRUE(options.remove_file_comments);
  EXPECT_TRUE(options.remove_newest_comments);
  EXPECT_TRUE(options.remove_oldest_comments);
  EXPECT_TRUE(options.remove_date_comments);
  EXPECT_TRUE(options.remove_size_comments);
  EXPECT_TRUE(options.remove_uploader_comments);
  EXPECT_TRUE(options.any());
  EXPECT_TRUE(options.create_backup);
  EXPECT_EQ(options.filedir_path.view(), "D:\\PCB\\MAIN\\DIR01");
  EXPECT_FALSE(options.list_mode);

  options = read("-A");
  EXPECT_FALSE(options.remove_uploader_comments);
  EXPECT_TRUE(options.any());

  options = read("-F -F -FOO DIR01");
  EXPECT_TRUE(options.remove_file_comments);
  EXPECT_FALSE(options.remove_newest_comments);
  EXPECT_TRUE(options.any());

  options = read("-X - DIR01");
  EXPECT_FALSE(options.any());

  options = read("-B -A DIR01");
  EXPECT_FALSE(options.create_backup);
}

TEST_F(ReadOptionsTest, LastWordWinsAndListModeIgnoresTheFileDir) {
  RunOptions options = read("DIR01 DIR02 -U");
  EXPECT_EQ(options.filedir_path.view(), "DIR02");

  options = read("@LIST DIR01 -A");
  EXPECT_TRUE(options.list_mode);
  EXPECT_EQ(options.list_path.view(), "LIST");

  options = read("@ -A");
  EXPECT_TRUE(options.list_mode);
  EXPECT_EQ(options.list_path.view(), "");

  options = read("@ONE @TWO");
  EXPECT_EQ(options.list_path.view(), "TWO");

  // A word of dropped control characters is empty, and empties the
  // FileDir.
  options = read("DIR01 \x01 -A");
  EXPECT_EQ(options.filedir_path.view(), "");
}

TEST_F(ReadOptionsTest, SaysWhichFileDirsAreNotCleaned) {
  struct Row {
    std::string tail;
    std::string note;
  };
  const Row rows[] = {
      {"-A DIR01", ""},
      {"-A @LIST", ""},
      {"DIR01 DIR02 -A",
       "veldrix: 2 FileDirs given: only the last, 'DIR02', is cleaned; a "
       "list file (@LIST) cleans several\n"},
      {"DIR01 @LIST -A",
       "veldrix: FileDir 'DIR01' given beside the list '@LIST': the list "
       "wins, and the FileDir is not cleaned\n"},
      {"@ONE DIR01 @TWO DIR02",
       "veldrix: 2 FileDirs ('DIR01', 'DIR02') given beside the list "
       "'@TWO': the list wins, and they are not cleaned\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tail);
    os.errors.clear();
    read(row.tail);
    EXPECT_EQ(os.errors, row.note);
  }
}

TEST_F(ReadOptionsTest, QuestionMarkShowsUsageAndReadsNoFurther) {
  const OptionsRead read =
      read_options(console, split_command_words(Text("DIR01 -? -A")), os);
  EXPECT_EQ(read.ended, ExitStatus::done);
  EXPECT_FALSE(read.options.any());
  EXPECT_NE(os.output.find("Usage:   VELDRIX"), std::string::npos);
  EXPECT_EQ(os.output.find('\a'), std::string::npos);
}

// The backup control words (in capitals by then); a word that is none of them
// ends the reading as a faulty command line, so that a mistyped `numbered`
// never runs with backups that replace each other.
TEST_F(ReadOptionsTest, BackupControlWords) {
  struct Row {
    const char* tail;
    BackupControl control;
    bool backup;
    bool faulty;
  };
  const Row rows[] = {
      {"-A --BACKUP=SIMPLE DIR01", BackupControl::simple, true, false},
      {"-A --BACKUP=NEVER DIR01", BackupControl::simple, true, false},
      {"-A --BACKUP=NUMBERED DIR01", BackupControl::numbered, true, false},
      {"-A --BACKUP=T DIR01", BackupControl::numbered, true, false},
      {"-A --BACKUP=EXISTING DIR01", BackupControl::existing, true, false},
      {"-A --BACKUP=NIL DIR01", BackupControl::existing, true, false},
      {"-A --BACKUP=NONE DIR01", BackupControl::simple, false, false},
      {"-A --BACKUP=OFF DIR01", BackupControl::simple, false, false},
      {"-A --BACKUP DIR01", BackupControl::existing, true, false},
      {"-A --BACKUP=NUMBERD DIR01", BackupControl::simple, true, true},
      {"-A --BACKUP= DIR01", BackupControl::simple, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tail);
    os.errors.clear();
    const OptionsRead read =
        read_options(console, split_command_words(Text(row.tail)), os);
    EXPECT_EQ(read.ended.has_value(), row.faulty);
    if (row.faulty) {
      EXPECT_EQ(*read.ended, ExitStatus::bad_command_line);
      EXPECT_NE(os.errors.find("is not a backup control"), std::string::npos);
      continue;
    }
    EXPECT_EQ(read.options.backup_control, row.control);
    EXPECT_EQ(read.options.create_backup, row.backup);
    EXPECT_EQ(os.errors, "");
  }
}

TEST_F(ReadOptionsTest, ValidationReportsTheFirstFault) {
  const std::string no_target =
      "veldrix: no FileDir and no list file given: name one after the "
      "options (D:\\PCB\\MAIN\\DIR01, or @LIST for a list of them)\n";
  const std::string no_removal =
      ": give at least one of -A, -F, -N, -O, -L, -S and -U, or "
      "--phrases=FILE (-B and the other long options remove nothing)\n";
  struct Row {
    std::string tail;
    std::string error;  // empty: valid
    std::string note;   // the end of standard error
  };
  const Row rows[] = {
      {"-A", "ERROR: You must at least specify a 'filedir' or [@list]",
       no_target},
      {"-A\tDIR01", "ERROR: You must at least specify a 'filedir' or [@list]",
       no_target},
      {"DIR01", "ERROR: You must specify at least one comment removal option",
       "veldrix: no removal option given for 'DIR01'" + no_removal},
      {"-B DIR01",
       "ERROR: You must specify at least one comment removal option",
       "veldrix: no removal option given for 'DIR01'" + no_removal},
      {"-X @LIST",
       "ERROR: You must specify at least one comment removal option",
       "veldrix: no removal option given for '@LIST'" + no_removal},
      {"", "ERROR: You must at least specify a 'filedir' or [@list]",
       no_target},
      {"-U DIR01", "", ""},
      {"@ -F", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tail);
    os.output.clear();
    os.errors.clear();
    const RunOptions options = read(row.tail);
    if (row.error.empty()) {
      EXPECT_EQ(validate_options(console, options, os), std::nullopt);
      EXPECT_EQ(os.output, "");
      EXPECT_EQ(os.errors, "");
    } else {
      EXPECT_EQ(validate_options(console, options, os),
                ExitStatus::bad_command_line);
      const std::string expected = "\a" + row.error + "\r\n\r\nUsage:";
      EXPECT_EQ(os.output.substr(0, expected.size()), expected);
      EXPECT_TRUE(os.errors.ends_with(row.note)) << os.errors;
    }
  }
}

}  // namespace
}  // namespace veldrix
