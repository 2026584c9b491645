#include "run/run_log.h"

#include <gtest/gtest.h>

#include <filesystem>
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

constexpr const char* k_primary =
    "GAMES.ZIP      123456  01-12-93 Great games. Newest: 01/12/93 Fun\r\n";
constexpr const char* k_cleaned =
    "GAMES.ZIP      123456  01-12-93 Great games. Fun\r\n";

// The log's lines, each without its LF; the text after the last LF, where
// there is any, as a last line of its own.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

class RunLogTest : public InTestDirectory {
 protected:
  RunLogTest() : InTestDirectory("vlg.", TestTempDir::Cwd::enter) {}

  // What a line says after its time and the DOS name, from the host path
  // on: "(/tmp/.../DIR01): cleaned, ...".
  std::string after_name(const std::string& line) {
    const std::size_t host = line.find(" (" + m_temp.path() + "/");
    return host == std::string::npos ? line : line.substr(host + 1);
  }
  std::string host(const std::string& name) {
    return "(" + m_temp.path() + "/" + name + "): ";
  }
};

// One dated line per FileDir, in the run's order, added after what the log
// held: what each pass did, from its own report.
TEST_F(RunLogTest, EachPassAddsOneDatedLineThatSaysWhatItDid) {
  write_file("LOG", "an earlier night\n");
  write_file("DIR01", k_primary);
  write_file("DIR01.BAK", "the first night's original\r\n");
  write_file("DIR01.BAK.~1~", "an older night\r\n");
  // Already clean: the pass leaves it and its backup as they are.
  write_file("DIR03", k_cleaned);
  write_file("DIR03.BAK", k_primary);
  write_file("LIST", "DIR01\r\nDIR02\r\nDIR03\r\n");
  FakeOs os;
  os.input = std::string(20, ' ');
  EXPECT_EQ(run_program(os, {"-n", "--backup=numbered",
                             "--log=" + m_temp.path() + "/LOG", "@LIST"}),
            1);
  const std::vector<std::string> lines = lines_of(read_file("LOG"));
  ASSERT_EQ(lines.size(), 4u) << read_file("LOG");
  EXPECT_EQ(lines[0], "an earlier night");
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // The time, then a DOS name from its drive's root.
    EXPECT_TRUE(lines[i].starts_with("2027-01-02 04:15 ")) << lines[i];
    EXPECT_EQ(lines[i].substr(18, 2), ":\\") << lines[i];
  }
  EXPECT_EQ(after_name(lines[1]),
            host("DIR01") +
                "cleaned, 1 record, 1 comment removed; backup DIR01.BAK "
                "(old kept as DIR01.BAK.~2~)");
  EXPECT_EQ(after_name(lines[2]),
            host("DIR02") + "failed: could not open it: no such file");
  EXPECT_EQ(after_name(lines[3]),
            host("DIR03") +
                "unchanged, 1 record, 0 comments removed; backup DIR03.BAK");
  EXPECT_EQ(read_file("DIR01.BAK.~2~"), "the first night's original\r\n");
  // The log is a file of its own: standard output carries no date.
  EXPECT_EQ(os.output.find("2027"), std::string::npos);
}

TEST_F(RunLogTest, APassThatStopsOrHasNoBackupSaysSo) {
  struct Row {
    const char* what;
    std::vector<std::string> options;
    std::string keys;
    int status;
    const char* said;
  };
  const Row rows[] = {
      {"Escape", {"-n"}, "\x1b", 3,
       "stopped: Escape was pressed; it is unchanged"},
      {"input ran out", {"-n"}, "", 3,
       "stopped: standard input ran out; it is unchanged"},
      {"no backup", {"-n", "-b"}, "  ", 0,
       "cleaned, 1 record, 1 comment removed; no backup"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file("DIR01", k_primary);
    std::filesystem::remove("LOG");
    FakeOs os;
    os.input = row.keys;
    std::vector<std::string> arguments = row.options;
    arguments.push_back("--log=LOG");
    arguments.push_back("DIR01");
    EXPECT_EQ(run_program(os, arguments), row.status);
    const std::vector<std::string> lines = lines_of(read_file("LOG"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(after_name(lines[0]), host("DIR01") + row.said);
  }
}

// The run ends in the fatal error stop, and its log says where.
TEST_F(RunLogTest, TheFatalErrorStopIsLoggedToo) {
  write_file("DIR01", std::string(40000, 'x') + "\r\n");
  FakeOs os;
  os.input = std::string(10, ' ');
  EXPECT_EQ(run_program(os, {"-n", "-b", "--log=LOG", "DIR01"}), 4);
  const std::vector<std::string> lines = lines_of(read_file("LOG"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(after_name(lines[0]),
            host("DIR01") +
                "failed: the run ended in the fatal error stop: line 1 of "
                "'DIR01' is longer than 32,766 bytes, the longest line a "
                "FileDir may hold");
}

TEST_F(RunLogTest, ALogThatCannotBeOpenedStopsTheRunBeforeAnyPass) {
  write_file("DIR01", k_primary);
  std::filesystem::create_directory("FOLDER");
  struct Row {
    const char* log;
    const char* note;
  };
  const Row rows[] = {
      {"--log=NOWHERE/LOG", "veldrix: cannot open the log 'NOWHERE/LOG': its "
                            "folder does not exist; nothing was done\n"},
      {"--log=FOLDER", "veldrix: cannot open the log 'FOLDER': it is a "
                       "folder; nothing was done\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.log);
    FakeOs os;
    os.input = std::string(10, ' ');
    EXPECT_EQ(run_program(os, {"-n", row.log, "DIR01"}), 1);
    EXPECT_EQ(os.errors, row.note);
    EXPECT_EQ(read_file("DIR01"), k_primary);
    EXPECT_FALSE(std::filesystem::exists("DIR01.BAK"));
  }
}

TEST_F(RunLogTest, APreviewAndAFaultyLogWordWriteNoLog) {
  write_file("DIR01", k_primary);
  FakeOs os;
  EXPECT_EQ(run_program(os, {"--dry-run", "-n", "--LOG=LOG", "DIR01"}), 0);
  EXPECT_FALSE(std::filesystem::exists("LOG"));
  EXPECT_NE(os.errors.find("a preview writes no log: 'LOG'"),
            std::string::npos);
  for (const char* word : {"--log=", "--log"}) {
    SCOPED_TRACE(word);
    FakeOs faulty;
    faulty.input = std::string(10, ' ');
    EXPECT_EQ(run_program(faulty, {"-n", word, "DIR01"}), 2);
    EXPECT_EQ(read_file("DIR01"), k_primary);
  }
}

// A line is added in one write; one the disk took only part of is taken
// back, so the log never holds part of a line, and it is said once.
TEST_F(RunLogTest, ALineTheDiskTookOnlyPartOfIsTakenBack) {
  write_file("LOG", "before\n");
  FakeOs os;
  RunLog log(os);
  ASSERT_TRUE(log.open("LOG"));
  os.write_budget = 10;
  log.add("a line longer than the room left");
  log.add("a second line that finds no room");
  EXPECT_EQ(read_file("LOG"), "before\n");
  EXPECT_EQ(os.errors,
            "veldrix: the log 'LOG' could not be written: the disk is full; "
            "its lines of this run are missing\n");
  os.write_budget = -1;
  log.add("room again\r\nwith a line end inside");
  EXPECT_EQ(read_file("LOG"),
            "before\n2027-01-02 04:15 room again??with a line end inside\n");
}

TEST(LogTime, IsTheLocalMinuteInFixedWidth) {
  EXPECT_EQ(log_time(LocalTime{2027, 1, 2, 4, 5}), "2027-01-02 04:05");
  EXPECT_EQ(log_time(LocalTime{1999, 12, 31, 23, 59}), "1999-12-31 23:59");
}

}  // namespace
}  // namespace veldrix
