/*
 * Checks how the word after `--restore=` is read, what the listing and the restore print and put
 * back, and which files share a backup's name. The program tests run the whole command through
 * run_program on a FakeOs, with real files in a temporary directory, and then look at the captured
 * output, the errors and the files. The others call one function directly.
 */
#include "run/history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/restore.h"
#include "run/run_control.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

TEST(RestoreWhich, NamesTheBakANumberOrADay) {
  // `number_or_year` holds the year for a date and the number for the other kinds; it and `kind`
  // are not looked at where `read` is false.
  struct Row {
    const char* word;
    bool read;
    RestoreWhich::Kind kind;
    int number_or_year;
  };
  // The rows stand at the edges: `012` is decimal 12, not octal 10; nine digits are read and ten
  // are not, even where the value would fit an int; 29 February is a day in 2028 but not in 2027.
  const Row rows[] = {
      {"bak", true, RestoreWhich::Kind::bak, 0},
      {"BAK", true, RestoreWhich::Kind::bak, 0},
      {"1", true, RestoreWhich::Kind::number, 1},
      {"012", true, RestoreWhich::Kind::number, 12},
      {"999999999", true, RestoreWhich::Kind::number, 999999999},
      {"2027-01-04", true, RestoreWhich::Kind::date, 2027},
      {"2028-02-29", true, RestoreWhich::Kind::date, 2028},
      {"0", false, {}, 0},
      {"1234567890", false, {}, 0},
      {"-1", false, {}, 0},
      {"~1~", false, {}, 0},
      {"baks", false, {}, 0},
      {"2027-02-29", false, {}, 0},
      {"2027-13-01", false, {}, 0},
      {"2027-00-10", false, {}, 0},
      {"2027-1-4", false, {}, 0},
      {"27-01-04", false, {}, 0},
      {"2027/01/04", false, {}, 0},
      {"yesterday", false, {}, 0},
  };
  for (const Row& row : rows) {
    std::string fault;
    const std::optional<RestoreWhich> which =
        read_restore_which(row.word, &fault);
    ASSERT_EQ(which.has_value(), row.read) << row.word;
    if (!which) {
      // A refused word must be named in the fault, so that the operator sees which one was meant.
      EXPECT_NE(fault.find(row.word), std::string::npos) << fault;
      continue;
    }
    EXPECT_EQ(which->kind, row.kind) << row.word;
    EXPECT_EQ(
        which->kind == RestoreWhich::Kind::date ? which->year : which->number,
        row.number_or_year)
        << row.word;
  }
}

// On a terminal a name's bytes never act on it: the listing and the
// restore show them as the preview does; elsewhere they are the file's own.
TEST(HistoryOnATerminal, NamesCannotActOnIt) {
  TestTempDir dir("vht.", TestTempDir::Cwd::enter);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the `2`
  // would become part of the escape. Byte 9B is a one-byte control sequence introducer, and with
  // `2J` it clears a terminal's screen.
  const std::string name = "C\x9b" "2J";
  write_file(name, "A.ZIP  1  01-01-93  x\r\n");
  write_file(name + ".BAK", "A.ZIP  1  01-01-93  x Newest: 01/01/93\r\n");
  // The files are written once, so the second round runs on what the first round's restore left.
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal);
    for (const char* option : {"--backups", "--restore=bak"}) {
      SCOPED_TRACE(option);
      FakeOs os;
      os.output_terminal = terminal;
      os.env = {"LANG=C"};
      EXPECT_EQ(run_program(os, {option, name}), 0) << os.errors;
      EXPECT_EQ(os.output.find('\x9b') == std::string::npos, terminal)
          << os.output;
      // 9B is 80 plus 1B, shown as `M-` for the high bit and `^[` for the escape character.
      EXPECT_EQ(os.output.find("CM-^[2J") != std::string::npos, terminal)
          << os.output;
    }
  }
}

// A restore puts back one FileDir: a second one typed is said to be the
// one restored, not cleaned.
TEST(HistoryNotes, TwoFileDirsForARestoreRestoreTheLast) {
  TestTempDir dir("vhn.", TestTempDir::Cwd::enter);
  write_file("DIR01", "A.ZIP  1  01-01-93  x\r\n");
  write_file("DIR02", "A.ZIP  1  01-01-93  x\r\n");
  // The backup differs from DIR02 by its `Newest:` ending, so the last check can tell a restored
  // file from an untouched one. DIR01 is given no backup.
  write_file("DIR02.BAK", "A.ZIP  1  01-01-93  x Newest: 01/01/93\r\n");
  FakeOs os;
  EXPECT_EQ(run_program(os, {"--restore=bak", "DIR01", "DIR02"}), 0);
  EXPECT_NE(os.errors.find("veldrix: 2 FileDirs given: only the last, "
                           "'DIR02', is restored\n"),
            std::string::npos)
      << os.errors;
  EXPECT_EQ(read_file("DIR02"), "A.ZIP  1  01-01-93  x Newest: 01/01/93\r\n");
}

// Gives each test its own directory and a FakeOs to list it with.
class SharedBackups : public InTestDirectory {
 protected:
  SharedBackups() : InTestDirectory("vsb.") {}
  FakeOs m_os;
};

TEST_F(SharedBackups, FilesOfTheSameNameBeforeAShortExtensionShareIt) {
  // `DIR6.LIST` has an extension too long to be cut off, and `DIR6.BAK.~1~` loses only its `.~1~`,
  // so neither has the base `DIR6`.
  for (const char* name :
       {"DIR6", "DIR6.TXT", "dir6.x", "DIR6.BAK", "DIR6.BAK.~1~", "DIR6.TMP",
        "DIR6.LIST", "DIR60", "DIR7.TXT"}) {
    write(name, "x");
  }
  // A folder with a matching name is left out, since only regular files count.
  std::filesystem::create_directory(path("DIR6.D"));
  EXPECT_EQ(files_sharing_backup(m_os, path("DIR6")),
            (std::vector<std::string>{"DIR6.TXT", "dir6.x"}));
  // Sharing goes both ways: asked from `DIR6.TXT`, the answer holds `DIR6` and no longer the file
  // itself.
  EXPECT_EQ(files_sharing_backup(m_os, path("DIR6.TXT")),
            (std::vector<std::string>{"DIR6", "dir6.x"}));
  EXPECT_EQ(files_sharing_backup(m_os, path("DIR7.TXT")),
            std::vector<std::string>{});
  // A missing FileDir shares with what is there.
  EXPECT_EQ(files_sharing_backup(m_os, path("DIR7")),
            std::vector<std::string>{"DIR7.TXT"});
}

}  // namespace
}  // namespace veldrix
