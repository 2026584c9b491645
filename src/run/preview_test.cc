#include "run/preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run/run_control.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"

namespace veldrix {
namespace {

class PreviewRun : public InTestDirectory {
 protected:
  PreviewRun() : InTestDirectory("vpv.", TestTempDir::Cwd::enter) {}
};

constexpr const char* k_line =
    "GAMES.ZIP      123456  01-12-93 Great games. Newest: 01/12/93";
// The date ended the line, so the continuation line after it goes too.
constexpr const char* k_cleaned =
    "GAMES.ZIP      123456  01-12-93 Great games.";

TEST_F(PreviewRun, ShowsTheChangesAndTouchesNothing) {
  const std::string original = std::string("HEADER\r\n") + k_line +
                               "\r\n                               | dropped\n";
  write_file("DIR01", original);
  FakeOs os;  // no keys at all: a run would stop at its first poll
  EXPECT_EQ(run_program(os, {"--dry-run", "-a", "dir01"}), 0);
  EXPECT_EQ(os.output, std::string("--- DIR01\n+++ DIR01 (cleaned)\n"
                                   "@@ -1,3 +1,2 @@\n HEADER\n-") +
                           k_line +
                           "\n-                               | dropped\n+" +
                           k_cleaned +
                           "\nRecords processed in 'DIR01': 3 \n"
                           "Comments removed in 'DIR01': 1 \n"
                           "Total records processed: 3 \n"
                           "Total comments removed: 1 \n");
  // The line end the diff cannot show.
  EXPECT_EQ(os.errors,
            "veldrix: beyond the diff, a run over 'DIR01' makes 1 line end "
            "CR LF\n");
  EXPECT_EQ(read_file("DIR01"), original);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"DIR01"});
}

// A FileDir that a stopped replace left aside (where the system replaces
// in two steps) is read where it stands: a run would put it back and clean
// it, and the preview moves nothing, opens nothing for writing and locks
// nothing.
TEST_F(PreviewRun, AFileDirLeftAsideIsReadWhereItStands) {
  const std::string original = std::string(k_line) + "\r\n";
  write_file(".DIR01.veldrix-old1.tmp", original);
  FakeOs os;
  os.side_files = true;
  EXPECT_EQ(run_program(os, {"--dry-run", "-a", "dir01"}), 0);
  EXPECT_EQ(os.written_paths(), std::vector<std::string>{});
  EXPECT_EQ(os.locked_paths(), std::vector<std::string>{});
  EXPECT_NE(os.output.find(std::string("\n+") + k_cleaned + "\n"),
            std::string::npos)
      << os.output;
  EXPECT_NE(os.errors.find("a run puts it back, and this reads it where it "
                           "stands"),
            std::string::npos)
      << os.errors;
  EXPECT_EQ(read_file(".DIR01.veldrix-old1.tmp"), original);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{".DIR01.veldrix-old1.tmp"});

  // Where the system makes no side files, none is the FileDir's.
  FakeOs posix;
  posix.side_files = false;
  EXPECT_EQ(run_program(posix, {"--dry-run", "-a", "dir01"}), 1);
  EXPECT_EQ(read_file(".DIR01.veldrix-old1.tmp"), original);
}

TEST_F(PreviewRun, AFileDirNotReadOrRefusedIsExitStatusOne) {
  write_file("DIR01", std::string(k_line) + "\r\n");
  write_file("LIST", "DIR01\r\n  MISSING  \r\n\r\nDIR01\r\n");
  {
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "missing"}), 1);
    EXPECT_EQ(os.output, "");
    EXPECT_TRUE(os.errors.starts_with(
        "veldrix: could not open PCBoard FileDir 'MISSING': File not "
        "found\nveldrix: cannot open 'MISSING' ("))
        << os.errors;
    EXPECT_TRUE(os.errors.ends_with("/missing): no such file\n")) << os.errors;
  }
  {
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "@list"}), 1);
    EXPECT_NE(os.errors.find("'MISSING'"), std::string::npos);
    // Both readings of DIR01 count, as a run counts a FileDir listed twice.
    EXPECT_TRUE(
        os.output.ends_with("Total records processed: 2 \n"
                            "Total comments removed: 2 \n"))
        << os.output;
  }
  {
    // A name from which a run could not copy back: a run refuses it, and
    // the preview says so instead of showing changes no run makes.
    const std::string name = std::string(55, 'D');
    write_file(name, std::string(k_line) + "\r\n");
    write_file(name.substr(1), std::string(k_line) + "\r\n");
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", name}), 1);
    EXPECT_EQ(os.output, "");
    EXPECT_NE(os.errors.find("a run would not clean '" + name + "'"),
              std::string::npos)
        << os.errors;
    FakeOs shorter;
    EXPECT_EQ(run_program(shorter, {"--dry-run", "-n", name.substr(1)}), 0);
  }
  {
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "@nolist"}), 1);
    EXPECT_EQ(os.output, "");
    EXPECT_NE(os.errors.find("'NOLIST'"), std::string::npos);
  }
}

// Colours only on a terminal, and off where NO_COLOR is set to anything
// but the empty text.
TEST_F(PreviewRun, NoColorTurnsTheColoursOffWhenItIsNotEmpty) {
  write_file("DIR01", std::string(k_line) + "\r\n");
  const struct {
    std::vector<std::string> env;
    bool terminal;
    bool coloured;
  } rows[] = {
      {{}, true, true},
      {{"NO_COLOR="}, true, true},
      {{"NO_COLOR=1"}, true, false},
      {{"NO_COLORS=1", "XNO_COLOR=1"}, true, true},
      {{}, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.env));
    FakeOs os;
    os.env = row.env;
    os.output_terminal = row.terminal;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "DIR01"}), 0);
    const std::string removed = std::string("-") + k_line;
    EXPECT_NE(os.output.find(row.coloured ? "\033[31m" + removed + "\033[m"
                                          : "\n" + removed),
              std::string::npos)
        << os.output;
    EXPECT_EQ(os.output.find("\033[3"), row.coloured ? os.output.find("\033[31m")
                                                     : std::string::npos);
  }
}

// On a terminal the preview's text, its names among it, and every note
// show control bytes in caret form and, in a UTF-8 locale, the code page's
// letters as characters; a pipe or a file gets the bytes as they are.
TEST_F(PreviewRun, TerminalsGetTextThatCannotActOnThem) {
  write_file("DIR01", "HEAD \x1b]0;x\x07 Caf\x82\r\n" + std::string(k_line) +
                          "\r\n");
  // 9Bh starts a control sequence on an 8-bit terminal.
  write_file("LIST", "NO\x9b" "2J\r\nNO\x82SUCH\r\nDIR01\r\n");
  const struct {
    std::vector<std::string> env;
    unsigned code_page;
    std::string shown_82;  // the bytes 82h and 9Bh as the terminal sees them
    std::string shown_9b;
  } rows[] = {
      {{"LANG=en_US.UTF-8"}, 0, "\xc3\xa9", "\xc2\xa2"},
      {{"LC_ALL=", "LC_CTYPE=C.utf8", "LANG=C"}, 0, "\xc3\xa9", "\xc2\xa2"},
      {{"LC_ALL=C", "LANG=en_US.UTF-8"}, 0, "M-^B", "M-^["},
      {{}, 0, "M-^B", "M-^["},
      // A console that shows code page 437 itself.
      {{"LANG=en_US.UTF-8"}, 437, "\x82", "\x9b"},
      {{}, 65001, "\xc3\xa9", "\xc2\xa2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown_82);
    FakeOs os;
    os.env = row.env;
    os.env.push_back("NO_COLOR=1");
    os.code_page = row.code_page;
    os.output_terminal = true;
    os.error_terminal = true;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "@list"}), 1);
    EXPECT_NE(
        os.output.find("\r\n HEAD ^[]0;x^G Caf" + row.shown_82 + "\r\n-"),
        std::string::npos)
        << os.output;
    EXPECT_NE(os.errors.find("could not open PCBoard FileDir 'NO" +
                             row.shown_9b + "2J'"),
              std::string::npos)
        << os.errors;
    EXPECT_NE(os.errors.find("could not open PCBoard FileDir 'NO" +
                             row.shown_82 + "SUCH'"),
              std::string::npos)
        << os.errors;
  }
  // Redirected, every byte is the file's own.
  FakeOs os;
  os.env = {"LANG=en_US.UTF-8"};
  EXPECT_EQ(run_program(os, {"--dry-run", "-n", "@list"}), 1);
  EXPECT_NE(os.output.find("\n HEAD \x1b]0;x\x07 Caf\x82\n-"),
            std::string::npos)
      << os.output;
  EXPECT_NE(os.errors.find("'NO\x9b" "2J'"), std::string::npos);
  EXPECT_NE(os.errors.find("'NO\x82SUCH'"), std::string::npos);

  // A run's notes go through the same filter; its console output is
  // written as ever.
  FakeOs run_os;
  run_os.env = {"LANG=en_US.UTF-8"};
  run_os.input = std::string(16, ' ');
  run_os.error_terminal = true;
  EXPECT_EQ(run_program(run_os, {"-n", "-b", "@list"}), 1);
  EXPECT_NE(run_os.errors.find("'NO\xc2\xa2" "2J'"), std::string::npos)
      << run_os.errors;
  EXPECT_NE(run_os.output.find("'NO\x9b" "2J'"), std::string::npos);
}

// Standard output is the preview's result: where it cannot be written the
// preview stops there, says why, and is no success. A reader that goes
// away ends it at once; a run's output is as it always was.
TEST_F(PreviewRun, OutputThatIsLostIsNoSuccess) {
  write_file("DIR01", std::string(k_line) + "\r\n");
  write_file("DIR02", std::string(k_line) + "\r\n");
  write_file("LIST", "DIR01\r\nDIR02\r\n");
  for (const std::string& what : {std::string("DIR01"), std::string("@LIST")}) {
    SCOPED_TRACE(what);
    FakeOs os;
    os.fail_output = SysError::no_space;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", what}), 1);
    EXPECT_EQ(os.errors,
              "veldrix: standard output could not be written: the disk is "
              "full; the preview stopped there\n");
    EXPECT_TRUE(os.broken_pipe_ends_run);
  }
  FakeOs os;
  os.fail_output = SysError::no_space;
  os.input = std::string(16, ' ');
  EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 0);
  EXPECT_FALSE(os.broken_pipe_ends_run);
  EXPECT_EQ(os.errors, "");
}

// What a run does beyond the lines is said in one note per FileDir; a
// FileDir with text after its Ctrl-Z is refused as a run refuses it.
TEST_F(PreviewRun, SaysWhatTheDiffCannotShow) {
  const std::string line = k_line;
  const struct {
    std::string bytes;
    int status;
    std::string errors;
  } rows[] = {
      {line + "\r\n", 0, ""},
      {line + "\n" + line + "\r" + line + "\r\n", 0,
       "beyond the diff, a run over 'DIR01' makes 2 line ends CR LF"},
      {line + "\r\n" + std::string(2, '\0'), 0,
       "beyond the diff, a run over 'DIR01' drops 2 NUL bytes and adds a line "
       "end after the last line"},
      {line + "\r\n\x1a", 0,
       "beyond the diff, a run over 'DIR01' drops the Ctrl-Z that ends the "
       "text"},
      {line + "\x1a\r\n\x1a", 0,
       "beyond the diff, a run over 'DIR01' adds a line end after the last "
       "line and drops the Ctrl-Z that ends the text and the 3 bytes after "
       "it"},
      {line + "\r\n\x1aMORE\r\n", 1,
       "a run would not replace 'DIR01': text follows a Ctrl-Z on line 2, "
       "where the text ends: a FileDir rewritten from its lines would lose "
       "it"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.errors);
    write_file("DIR01", row.bytes);
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "DIR01"}), row.status);
    EXPECT_EQ(os.errors, row.errors.empty() ? "" : "veldrix: " + row.errors +
                                                       "\n");
    // The diff and the counts are there all the same.
    EXPECT_TRUE(os.output.starts_with("--- DIR01\n")) << os.output;
    EXPECT_NE(os.output.find("\nRecords processed in 'DIR01': "),
              std::string::npos);
  }
}

// A line the run cleans in one piece is cleaned so by the preview too:
// the longest lines, across a block's end, with a copy of the line read.
TEST_F(PreviewRun, TheLongestLinesAcrossABlock) {
  std::string bytes;
  while (bytes.size() < 64 * 1024 - 100) {
    bytes += "PLAIN.ZIP      123456  01-12-93 Nothing to cut\r\n";
  }
  const std::string longest =
      "BIG.ZIP" + std::string(32766 - 7 - 18, 'x') + " Newest: 01/12/93 ";
  ASSERT_EQ(longest.size(), 32766u);
  bytes += longest + "\r\n";
  write_file("DIR01", bytes);
  FakeOs os;
  EXPECT_EQ(run_program(os, {"--dry-run", "-a", "-u", "DIR01"}), 0)
      << os.errors;
  EXPECT_NE(os.output.find("\n-" + longest + "\n+" +
                           longest.substr(0, longest.size() - 18) + "\n"),
            std::string::npos);
}

}  // namespace
}  // namespace veldrix
