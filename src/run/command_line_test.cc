#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/console.h"
#include "testing/fake_os.h"
#include "values/failures.h"

namespace veldrix {
namespace {

// Copies the words into plain strings, so that a whole result compares with a row's expected list
// in one step, the number and order of words included.
std::vector<std::string> word_views(const std::vector<Text>& words) {
  std::vector<std::string> out;
  for (const Text& word : words) {
    out.emplace_back(word.view());
  }
  return out;
}

// Only spaces are skipped at the front, so a leading tab stays in the tail, and trailing spaces
// stay too. Capitals are made of a to z alone: in the row with byte 0x84 the letters around it
// change and the byte does not.
TEST(CommandTail, ReadsTheAreaAsDosPassesIt) {
  struct Row {
    std::string area;
    std::string tail;
  };
  // The row with a NUL inside gives its length, 7, because a string built from the bare literal
  // would end at that NUL and never test the scan's stop there.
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

// One argument holding a space and two separate arguments give the same area, so the program
// cannot tell them apart afterwards. With no arguments the area is the CR alone.
TEST(CommandTailArea, JoinsArgumentsAndCutsAfter126Bytes) {
  EXPECT_EQ(command_tail_area({"-a", "dir01"}), " -a dir01\r");
  EXPECT_EQ(command_tail_area({"-a dir01"}), " -a dir01\r");
  EXPECT_EQ(command_tail_area({}), "\r");
  // Of 200 letters, 125 remain: the space before the argument takes the first of the 126 bytes,
  // and the CR is byte 127. Reading the area back skips that space, which is why the tail's length
  // is 125.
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
  // The base argument fills 121 of the 126 characters with its space. 'DIR0' then fits exactly
  // (121 + 5 = 126), while 'DIR01' makes 127 and loses its last letter.
  const std::string a120(120, 'A');
  struct Row {
    std::vector<std::string> arguments;
    std::string note;
  };
  // An argument cut in the middle is reported as read in its shorter form, and one left out whole
  // as not read. In the last row 127 + 3 + 3 + 2 + 2 + 2 = 139, so 13 are cut; five arguments are
  // dropped, of which four are named and the fifth is only counted.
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

// A tab does not separate words: it is dropped, and the text on both sides of it grows together,
// as in '-ADIR01'. Runs of spaces, also at either end, give no empty words.
TEST(SplitCommandWords, FollowsTheCharacterRules) {
  struct Row {
    std::string tail;
    std::vector<std::string> words;
  };
  // The last row is written as two adjacent literals because a B directly after \x01 would be read
  // as another hex digit. Its empty word comes from the dropped 0x1F: the space before it opens a
  // word, and the space after it follows a non-space and so opens the next.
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

// One-letter words with single spaces pack the most words into a tail: 63 letters and 62 spaces
// fill the 125 characters left once the area's leading space is skipped.
TEST(SplitCommandWords, LongestTailGivesSixtyThreeWords) {
  std::string tail;
  for (int i = 0; i < 63; ++i) {
    tail += i == 0 ? "A" : " A";
  }
  EXPECT_EQ(tail.size(), 125u);
  EXPECT_EQ(split_command_words(Text(tail)).size(), 63u);
}

// The words of a tail, as the run reads them from arguments that are all
// part of it.
std::vector<std::string> tail_words(const std::string& tail) {
  return word_views(split_command_words(Text(tail)));
}

TEST(ReadCommandLine, TakesLongOptionArgumentsOutOfTheTail) {
  const std::string x118(118, 'x');
  struct Row {
    std::vector<std::string> arguments;
    std::vector<std::string> tail_arguments;
    std::vector<std::string> words;
  };
  const Row rows[] = {
      {{"-a", "--dry-run", "dir01"},
       {"-a", "dir01"},
       {"-A", "--dry-run", "DIR01"}},
      // Inside an argument a long option is part of the tail, in capitals.
      {{"-a --dry-run", "dir01"},
       {"-a --dry-run", "dir01"},
       {"-A", "--DRY-RUN", "DIR01"}},
      {{"--dry-run -a", "dir01"},
       {"--dry-run -a", "dir01"},
       {"--DRY-RUN", "-A", "DIR01"}},
      // A value keeps its letters and its spaces: a host path.
      {{"--Phrases=My Rules.txt", "-a", "dir01"},
       {"-a", "dir01"},
       {"--Phrases=My Rules.txt", "-A", "DIR01"}},
      {{"--", "-a"}, {"-a"}, {"--", "-A"}},
      // Each word of the tail keeps its place among the long options: a
      // word after a trailing space comes from the argument that holds
      // its first byte; an empty word from the one that opened it.
      {{"-b ", "--backup=numbered", "-a"},
       {"-b ", "-a"},
       {"-B", "--backup=numbered", "-A"}},
      {{"", "--dry-run", "\x01", "dir01"},
       {"", "\x01", "dir01"},
       {"--dry-run", "", "DIR01"}},
      {{"--backup", "-a dir01", "--dry-run", "-b"},
       {"-a dir01", "-b"},
       {"--backup", "-A", "DIR01", "--dry-run", "-B"}},
      // Never cut: the tail is what is left, and the long option whole.
      {{"-a", x118, "dir01", "--dry-run"},
       {"-a", x118, "dir01"},
       {"-A", std::string(118, 'X'), "DIR", "--dry-run"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    const CommandLine line = read_command_line(row.arguments);
    EXPECT_EQ(line.tail_arguments, row.tail_arguments);
    EXPECT_EQ(line.words, row.words);
  }
}

class ReadOptionsTest : public ::testing::Test {
 protected:
  RunOptions read(const std::string& tail) {
    return read_options(console, tail_words(tail), os).options;
  }
  OptionsRead read_arguments(const std::vector<std::string>& arguments) {
    return read_options(console, read_command_line(arguments).words, os);
  }
  FakeOs os;
  Console console{os};
};

TEST_F(ReadOptionsTest, SetsFlagsAndCounts) {
  // -A stands for five removal flags but not for uploader comments, which need -U of their own;
  // the second reading, with -A alone, pins that difference.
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

  // Repeating an option is harmless, and a word with several letters still sets the flag of its
  // first one.
  options = read("-F -F -FOO DIR01");
  EXPECT_TRUE(options.remove_file_comments);
  EXPECT_FALSE(options.remove_newest_comments);
  EXPECT_TRUE(options.any());

  // An unknown letter and a lone dash set no removal flag, so `any()` stays false and validation
  // would refuse the line.
  options = read("-X - DIR01");
  EXPECT_FALSE(options.any());

  options = read("-B -A DIR01");
  EXPECT_FALSE(options.create_backup);
}

TEST_F(ReadOptionsTest, LastWordWinsAndListModeIgnoresTheFileDir) {
  // Options may follow the FileDir, and a later FileDir replaces an earlier one instead of being
  // added to it.
  RunOptions options = read("DIR01 DIR02 -U");
  EXPECT_EQ(options.filedir_path.view(), "DIR02");

  // A FileDir after the list word does not switch list mode off again.
  options = read("@LIST DIR01 -A");
  EXPECT_TRUE(options.list_mode);
  EXPECT_EQ(options.list_path.view(), "LIST");

  // A bare @ still chooses list mode, with an empty name; validation accepts that, as its last row
  // shows.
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

// Words that lose out are still named to the operator: earlier FileDirs when a later one replaces
// them, and FileDirs given beside a list. A single target gives no note.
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
    // Without this the notes of earlier rows would still stand in front of this row's note, and
    // the exact comparison would fail.
    os.errors.clear();
    read(row.tail);
    EXPECT_EQ(os.errors, row.note);
  }
}

TEST_F(ReadOptionsTest, QuestionMarkShowsUsageAndReadsNoFurther) {
  const OptionsRead read = read_options(console, tail_words("DIR01 -? -A"), os);
  EXPECT_EQ(read.ended, ExitStatus::done);
  EXPECT_FALSE(read.options.any());
  EXPECT_NE(os.output.find("Usage:   VELDRIX"), std::string::npos);
  EXPECT_EQ(os.output.find('\a'), std::string::npos);
}

// The long options of a reading, in one line: what the tables below
// compare.
std::string long_options_of(const RunOptions& options) {
  std::string said;
  const auto add = [&said](std::string_view piece) {
    said += said.empty() ? "" : " ";
    said += piece;
  };
  if (options.dry_run) {
    add("dry-run");
  }
  if (!options.create_backup) {
    add("backup=none");
  } else {
    add(options.backup_control == BackupControl::simple ? "backup=simple"
        : options.backup_control == BackupControl::numbered
            ? "backup=numbered"
            : "backup=existing");
  }
  if (options.list_backups) {
    add("backups");
  }
  if (options.list_filedirs) {
    add("filedirs");
  }
  if (!options.restore_which.empty()) {
    add("restore=" + options.restore_which);
  }
  if (!options.phrases_path.empty()) {
    add("phrases=" + options.phrases_path);
  }
  if (!options.log_path.empty()) {
    add("log=" + options.log_path);
  }
  return said;
}

// A name in any letter case, or cut to a start that starts no other name;
// as an argument of its own or inside one.
TEST_F(ReadOptionsTest, LongOptionsByNameOrUnambiguousStart) {
  struct Row {
    std::vector<std::string> arguments;
    std::string options;
  };
  const Row rows[] = {
      {{"--dry-run"}, "dry-run backup=existing"},
      {{"--DRY-RUN"}, "dry-run backup=existing"},
      {{"--dry"}, "dry-run backup=existing"},
      {{"--d"}, "dry-run backup=existing"},
      {{"-a --dry"}, "dry-run backup=existing"},
      {{"-a --dry-run", "dir01"}, "dry-run backup=existing"},
      // A whole name is its own option, though it starts a longer one.
      {{"--backup"}, "backup=existing"},
      {{"--BACKUP=numbered"}, "backup=numbered"},
      {{"--backups"}, "backup=existing backups"},
      {{"--f"}, "backup=existing filedirs"},
      {{"--filedir"}, "backup=existing filedirs"},
      {{"--rest=bak"}, "backup=existing restore=bak"},
      {{"--restore=2026-01-02"}, "backup=existing restore=2026-01-02"},
      // Values from an argument of its own keep their letters; from the
      // tail they come in capitals.
      {{"--ph=My.Rules"}, "backup=existing phrases=My.Rules"},
      {{"-a --phrases=my.rules"}, "backup=existing phrases=MY.RULES"},
      {{"--log=/var/Log/night one.log"},
       "backup=existing log=/var/Log/night one.log"},
      {{"--log=a", "--LOG=b"}, "backup=existing log=b"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    os.errors.clear();
    const OptionsRead read = read_arguments(row.arguments);
    EXPECT_EQ(read.ended, std::nullopt);
    EXPECT_EQ(long_options_of(read.options), row.options);
    EXPECT_EQ(os.errors, "");
  }
}

// Any other word beginning with "--" is a faulty command line: one note
// naming the word and the option nearest to it, nothing printed, and no
// word after it read.
TEST_F(ReadOptionsTest, AMistypedLongOptionIsAFaultyCommandLine) {
  struct Row {
    std::vector<std::string> arguments;
    std::string note;
  };
  const auto nearest = [](std::string_view word, std::string_view option) {
    return "option word '" + std::string(word) +
           "' is no long option; the nearest is " + std::string(option);
  };
  const Row rows[] = {
      {{"--dryrun", "-a", "dir01"}, nearest("--dryrun", "--dry-run")},
      {{"--dry_run", "-a", "dir01"}, nearest("--dry_run", "--dry-run")},
      {{"-a --dryrun dir01"}, nearest("--DRYRUN", "--dry-run")},
      {{"--bakup=numbered", "-a", "dir01"},
       nearest("--bakup=numbered", "--backup[=CONTROL]")},
      {{"--helpme"}, nearest("--helpme", "--help")},
      {{"--dry-runs"}, nearest("--dry-runs", "--dry-run")},
      {{"--lgo=x"}, nearest("--lgo=x", "--log=FILE")},
      {{"---dry-run"}, nearest("---dry-run", "--dry-run")},
      {{"--", "-a", "dir01"},
       "option word '--' names no long option; see --help"},
      {{"-a -- dir01"}, "option word '--' names no long option; see --help"},
      {{"--=numbered"},
       "option word '--=numbered' names no long option; see --help"},
      {{"--backu", "-a", "dir01"},
       "option word '--backu' could be any of --backup[=CONTROL] and "
       "--backups; write more of its name"},
      {{"--b=numbered"},
       "option word '--b=numbered' could be any of --backup[=CONTROL] and "
       "--backups; write more of its name"},
      {{"--dry-run=yes", "-a", "dir01"},
       "option word '--dry-run=yes': --dry-run takes no value"},
      {{"--dry=", "-a", "dir01"},
       "option word '--dry=': --dry-run takes no value"},
      {{"-a --DRY-RUN=YES dir01"},
       "option word '--DRY-RUN=YES': --dry-run takes no value"},
      {{"--version=2"}, "option word '--version=2': --version takes no value"},
      {{"--help=me"}, "option word '--help=me': --help takes no value"},
      {{"--backups=3"}, "option word '--backups=3': --backups takes no value"},
      {{"--filedirs=x"},
       "option word '--filedirs=x': --filedirs takes no value"},
      {{"--restore", "bak"},
       "option word '--restore': --restore needs a value, as in "
       "--restore=WHICH"},
      {{"--phrases", "rules"},
       "option word '--phrases': --phrases needs a value, as in "
       "--phrases=FILE"},
      {{"--log"}, "option word '--log': --log needs a value, as in --log=FILE"},
      {{"--log="},
       "option word '--log=': --log needs a value, as in --log=FILE"},
      // The reading ends at the faulty word: a "?" after it is not read,
      // one before it is.
      {{"--dryrun", "-?"}, nearest("--dryrun", "--dry-run")},
      {{"--dryrun", "--help"}, nearest("--dryrun", "--dry-run")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    os.output.clear();
    os.errors.clear();
    const OptionsRead read = read_arguments(row.arguments);
    EXPECT_EQ(read.ended, ExitStatus::bad_command_line);
    EXPECT_EQ(os.errors, "veldrix: " + row.note + "; nothing was done\n");
    EXPECT_EQ(os.output, "");
  }
  EXPECT_EQ(read_arguments({"-?", "--dryrun"}).ended, ExitStatus::done);
}

// The backup control words; a word that is none of them ends the reading
// as a faulty command line, so that a mistyped `numbered` never runs with
// backups that replace each other. The last of them and `-B` wins.
TEST_F(ReadOptionsTest, BackupWords) {
  struct Row {
    std::vector<std::string> arguments;
    std::string backup;  // empty: faulty
    std::vector<std::string> environment = {};
  };
  const Row rows[] = {
      // Without a backup word: numbered where numbered ones are there.
      {{"-a", "dir01"}, "backup=existing"},
      {{"--backup=simple"}, "backup=simple"},
      {{"--backup=never"}, "backup=simple"},
      {{"--backup=NUMBERED"}, "backup=numbered"},
      {{"--backup=t"}, "backup=numbered"},
      {{"--backup=existing"}, "backup=existing"},
      {{"--backup=nil"}, "backup=existing"},
      {{"--backup=none"}, "backup=none"},
      {{"--backup=off"}, "backup=none"},
      {{"-a --backup=numbered dir01"}, "backup=numbered"},
      {{"--backup=numberd"}, ""},
      {{"--backup="}, ""},
      // The last backup word wins, -B among them.
      {{"-b", "--backup=numbered"}, "backup=numbered"},
      {{"-b --backup=numbered"}, "backup=numbered"},
      {{"--backup=none", "--backup=numbered"}, "backup=numbered"},
      {{"--backup=numbered", "-b"}, "backup=none"},
      {{"--backup=numbered", "--backup=simple"}, "backup=simple"},
      {{"--backup=off", "--backup"}, "backup=existing"},
      {{"-b", "-a", "dir01"}, "backup=none"},
      // The control only after "=": the next word is a FileDir.
      {{"--backup", "numbered"}, "backup=existing"},
      // The environment only for --backup without a control.
      {{"-a", "dir01"}, "backup=existing", {"VERSION_CONTROL=numbered"}},
      {{"-a", "dir01"}, "backup=existing", {"VERSION_CONTROL=bogus"}},
      {{"--backup"}, "backup=numbered", {"VERSION_CONTROL=numbered"}},
      {{"-b", "--backup"}, "backup=simple", {"VERSION_CONTROL=simple"}},
      {{"--backup=simple"}, "backup=simple", {"VERSION_CONTROL=numbered"}},
      {{"--backup"}, "backup=existing", {"VERSION_CONTROL="}},
      {{"--backup"}, "", {"VERSION_CONTROL=bogus"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments) +
                 ::testing::PrintToString(row.environment));
    os.errors.clear();
    os.env = row.environment;
    const OptionsRead read = read_arguments(row.arguments);
    if (row.backup.empty()) {
      EXPECT_EQ(read.ended, ExitStatus::bad_command_line);
      EXPECT_NE(os.errors.find("is not a backup control"), std::string::npos);
      continue;
    }
    EXPECT_EQ(read.ended, std::nullopt);
    EXPECT_EQ(long_options_of(read.options), row.backup);
  }
  os.env.clear();
  EXPECT_EQ(read("--BACKUP NUMBERED -A").filedir_path.view(), "NUMBERED");
}

TEST(BannerOpensRun, ReadsTheWordsThroughTheTable) {
  struct Row {
    std::vector<std::string> arguments;
    bool banner;
  };
  const Row rows[] = {
      {{"-a", "dir01"}, true},
      {{"--dry-run", "-a", "dir01"}, false},
      {{"--dry", "-a", "dir01"}, false},
      {{"--D", "-a", "dir01"}, false},
      {{"-a --dry dir01"}, false},
      {{"--version"}, false},
      {{"--vers"}, false},
      {{"--dry-run", "--he"}, true},
      {{"--dry-run", "-?"}, true},
      {{"-?", "--version"}, true},
      // A faulty word is not a preview, and no word after it is read.
      {{"--dryrun", "-a", "dir01"}, true},
      {{"--dry-run=yes", "-a", "dir01"}, true},
      {{"--dryrun", "--dry-run"}, true},
      {{"--dry-run", "--bogus"}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    EXPECT_EQ(banner_opens_run(read_command_line(row.arguments).words),
              row.banner);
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
      // These do their work without a removal letter; --log does not.
      {"--PHRASES=X DIR01", "", ""},
      {"--FILEDIRS @LIST", "", ""},
      {"--BACKUPS DIR01", "", ""},
      {"--RESTORE=BAK DIR01", "", ""},
      {"--LOG=X DIR01",
       "ERROR: You must specify at least one comment removal option",
       "veldrix: no removal option given for 'DIR01'" + no_removal},
      {"--FILEDIRS", "ERROR: You must at least specify a 'filedir' or [@list]",
       no_target},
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
