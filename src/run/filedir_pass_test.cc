#include "run/filedir_pass.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "os/os.h"
#include "run/run_control.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"

namespace veldrix {
namespace {

TEST(DeriveBasePath, TakesTheExtensionFromTheLastNameOnly) {
  struct Row {
    const char* path;
    const char* base;
  };
  const Row rows[] = {
      {"D:\\PCB\\MAIN\\DIR01", "D:\\PCB\\MAIN\\DIR01"},
      {"DIR01.TXT", "DIR01"},
      {"DIR1.A", "DIR1"},
      {"DIR01.", "DIR01"},
      {"DIR6", "DIR6"},
      {"DIR6.TXT", "DIR6"},
      {"DIR01.LIST", "DIR01.LIST"},
      {"X.Y.Z", "X"},
      {"A.B", "A"},
      {"D:\\PCB.DIR\\DIR01", "D:\\PCB.DIR\\DIR01"},
      // A dot in a folder's name is no extension.
      {"AREA.1\\D", "AREA.1\\D"},
      {"D:\\A.B\\D", "D:\\A.B\\D"},
      {"A.B/D", "A.B/D"},
      {"..\\D1", "..\\D1"},
      {"C:.\\D", "C:.\\D"},
      {"C:A.B", "C:A"},
      {"C:.", "C:."},
      {"D:\\PCB\\X.Y\\DIR.1", "D:\\PCB\\X.Y\\DIR"},
      // "." and ".." are names without an extension.
      {".", "."},
      {"..", ".."},
      {"D:\\PCB\\..", "D:\\PCB\\.."},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(derive_base_path(Text(row.path)).view(), row.base);
  }
}

constexpr const char* k_primary =
    "GAMES.ZIP      123456  01-12-93 Great games. Newest: 01/12/93 Fun\r\n";
constexpr const char* k_cleaned =
    "GAMES.ZIP      123456  01-12-93 Great games. Fun\r\n";

// Each test runs the program inside a fresh directory of its own.
class PassInDirectory : public InTestDirectory {
 protected:
  PassInDirectory() : InTestDirectory("vfp.", TestTempDir::Cwd::enter) {}

  // The directory holding only the FileDir and its `.BAK`, "old".
  void start_with_old_backup() const {
    empty_directory();
    write_file("DIR01", k_primary);
    write_file("DIR01.BAK", "old");
  }

  int run(const std::vector<std::string>& arguments) {
    m_os = std::make_unique<FakeOs>();
    m_os->input = std::string(100, ' ');
    return run_program(*m_os, arguments);
  }

  std::unique_ptr<FakeOs> m_os;
};

// What the `.BAK` about to be replaced becomes, by the backup control, and
// what stands beside it beforehand. "D:" marks a directory, "L:" a link.
TEST_F(PassInDirectory, BackupControlKeepsTheReplacedBackup) {
  struct Row {
    std::vector<std::string> arguments;  // before "-n DIR01"
    std::vector<std::string> there;      // besides DIR01
    const char* kept;  // the name that then holds the old backup; null: none
    const char* version_control = nullptr;
  };
  const Row rows[] = {
      {{}, {"DIR01.BAK"}, nullptr},
      {{"--backup=simple"}, {"DIR01.BAK", "DIR01.BAK.~1~"}, nullptr},
      {{"--backup=never"}, {"DIR01.BAK"}, nullptr},
      {{"--backup=numbered"}, {}, nullptr},
      {{"--backup=numbered"}, {"DIR01.BAK"}, "DIR01.BAK.~1~"},
      {{"--backup=t"},
       {"DIR01.BAK", "DIR01.BAK.~1~", "DIR01.BAK.~3~"},
       "DIR01.BAK.~4~"},
      {{"--backup=numbered"},
       {"DIR01.BAK", "D:DIR01.BAK.~2~"},
       "DIR01.BAK.~3~"},
      {{"--backup=numbered"},
       {"DIR01.BAK", "L:DIR01.BAK.~2~"},
       "DIR01.BAK.~3~"},
      {{"--backup=existing"}, {"DIR01.BAK"}, nullptr},
      {{"--backup=nil"}, {"DIR01.BAK", "DIR01.BAK.~1~"}, "DIR01.BAK.~2~"},
      {{"--backup"}, {"DIR01.BAK", "DIR01.BAK.~5~"}, "DIR01.BAK.~6~"},
      {{"--backup"}, {"DIR01.BAK"}, "DIR01.BAK.~1~", "numbered"},
      {{"--backup"}, {"DIR01.BAK", "DIR01.BAK.~1~"}, nullptr, "simple"},
      {{"--backup=numbered", "-b"}, {"DIR01.BAK"}, nullptr},
      {{"--backup=none"}, {"DIR01.BAK"}, nullptr},
      {{"--backup=off"}, {"DIR01.BAK"}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments) + " " +
                 ::testing::PrintToString(row.there));
    empty_directory();
    write_file("DIR01", k_primary);
    std::set<std::string> expected{"DIR01"};
    for (const std::string& there : row.there) {
      const std::string name = there.substr(there.find(':') + 1);
      if (there.starts_with("D:")) {
        std::filesystem::create_directory(name);
      } else if (there.starts_with("L:")) {
        std::filesystem::create_symlink("DIR01", name);
      } else {
        write_file(name, "old " + name);
      }
      expected.insert(name);
    }
    std::vector<std::string> arguments = row.arguments;
    arguments.insert(arguments.end(), {"-n", "DIR01"});
    m_os = std::make_unique<FakeOs>();
    m_os->input = std::string(100, ' ');
    if (row.version_control != nullptr) {
      m_os->env.push_back(std::string("VERSION_CONTROL=") +
                          row.version_control);
    }
    EXPECT_EQ(run_program(*m_os, arguments), 0) << m_os->errors;
    EXPECT_EQ(read_file("DIR01"), k_cleaned);
    const bool backed_up =
        row.arguments.empty() ||
        (row.arguments.back() != "-b" && !row.arguments[0].ends_with("=none") &&
         !row.arguments[0].ends_with("=off"));
    if (backed_up) {
      expected.insert("DIR01.BAK");
      EXPECT_EQ(read_file("DIR01.BAK"), k_primary);
    }
    if (row.kept != nullptr) {
      expected.insert(row.kept);
      EXPECT_EQ(read_file(row.kept), "old DIR01.BAK");
    }
    for (const std::string& there : row.there) {
      const std::string name = there.substr(there.find(':') + 1);
      if (name != "DIR01.BAK" && !there.starts_with("D:") &&
          !there.starts_with("L:")) {
        EXPECT_EQ(read_file(name), "old " + name);
      }
    }
    EXPECT_EQ(names_in("."), expected);
  }
}

// Without the old backup set aside, the new one is not put in place and
// the FileDir is not touched.
TEST_F(PassInDirectory, ABackupThatCannotBeSetAsideIsTheBackupsFailure) {
  start_with_old_backup();
  FakeOs os;
  os.input = std::string(100, ' ');
  // No hard links, and the move aside fails too.
  os.fail_link = SysError::access_denied;
  os.fail_move = SysError::io_error;
  EXPECT_EQ(run_program(os, {"--backup=numbered", "-n", "DIR01"}), 1);
  EXPECT_TRUE(os.output.ends_with(
      "\aERROR! Could not create backup file 'DIR01.BAK'\r\n\r\n"));
  EXPECT_EQ(read_file("DIR01"), k_primary);
  EXPECT_EQ(read_file("DIR01.BAK"), "old");
  EXPECT_EQ(names_in("."), (std::set<std::string>{"DIR01", "DIR01.BAK"}));
  EXPECT_EQ(os.errors, "veldrix: Device I/O error - DIR01.BAK\n");
}

// An external interpreter's COPY writes its destination in place, as DOS
// COPY does: the old backup is moved aside before the backup's COPY is
// handed over, so that the COPY makes a new file. It becomes the numbered
// backup once the FileDir is replaced; where the FileDir is not replaced,
// it takes its name again.
TEST_F(PassInDirectory, TheOldBackupIsSetAsideBeforeAnExternalCopy) {
  for (const bool copied_back : {true, false}) {
    SCOPED_TRACE(copied_back);
    start_with_old_backup();
    FakeOs os;
    os.input = std::string(100, ' ');
    os.env.push_back("COMSPEC=/nonexistent/interpreter");
    bool set_aside_before = false;
    os.on_child = [&](const std::string&,
                      const std::vector<std::string>& args) {
      os.child_result = ChildResult{ChildResult::Start::started, 0};
      if (args.size() == 2 && args[1] == "COPY DIR01 DIR01.BAK >NUL") {
        set_aside_before = !std::filesystem::exists("DIR01.BAK") &&
                           read_file(".DIR01.BAK.veldrix-aside1.tmp") == "old";
        write_file("DIR01.BAK", read_file("DIR01"));
      } else if (args.size() == 2 && args[1] == "COPY DIR01.TMP DIR01 >NUL") {
        if (copied_back) {
          write_file("DIR01", read_file("DIR01.TMP"));
        } else {
          os.child_result = ChildResult{ChildResult::Start::started, 1};
        }
      } else if (args.size() == 2 && args[1] == "DEL DIR01.TMP >NUL") {
        std::filesystem::remove("DIR01.TMP");
      }
    };
    EXPECT_EQ(run_program(os, {"--backup=numbered", "-n", "DIR01"}),
              copied_back ? 0 : 1);
    EXPECT_TRUE(set_aside_before);
    if (copied_back) {
      EXPECT_EQ(read_file("DIR01"), k_cleaned);
      EXPECT_EQ(read_file("DIR01.BAK"), k_primary);
      EXPECT_EQ(read_file("DIR01.BAK.~1~"), "old");
      EXPECT_EQ(names_in("."),
                (std::set<std::string>{"DIR01", "DIR01.BAK", "DIR01.BAK.~1~"}));
    } else {
      EXPECT_EQ(read_file("DIR01"), k_primary);
      EXPECT_EQ(read_file("DIR01.BAK"), "old");
      EXPECT_EQ(names_in("."),
                (std::set<std::string>{"DIR01", "DIR01.BAK", "DIR01.TMP"}));
    }
    ASSERT_FALSE(os.children.empty());
    EXPECT_EQ(os.children[0].arguments,
              (std::vector<std::string>{"/C", "COPY DIR01 DIR01.BAK >NUL"}));
  }
}

// A pass whose cleaned lines are the FileDir's bytes leaves the FileDir and
// an existing backup as they were, inode and time; a missing backup is
// still made, and what the console shows is the same.
TEST_F(PassInDirectory, ARunThatChangesNothingLeavesEverythingAsItWas) {
  const std::string filedir =
      "GAMES.ZIP      123456  01-12-93 Great games, no comment\r\n"
      "                               | second line\r\n";
  write_file("DIR01", filedir);
  write_file("DIR01.BAK", "an older backup");
  const FileStatus filedir_before = status("DIR01");
  const FileStatus backup_before = status("DIR01.BAK");
  EXPECT_EQ(run({"--backup=numbered", "-a", "-u", "DIR01"}), 0);
  const FileStatus filedir_after = status("DIR01");
  const FileStatus backup_after = status("DIR01.BAK");
  EXPECT_EQ(filedir_after.inode, filedir_before.inode);
  EXPECT_EQ(filedir_after.mtime_ns, filedir_before.mtime_ns);
  EXPECT_EQ(backup_after.inode, backup_before.inode);
  EXPECT_EQ(backup_after.mtime_ns, backup_before.mtime_ns);
  EXPECT_EQ(read_file("DIR01"), filedir);
  EXPECT_EQ(read_file("DIR01.BAK"), "an older backup");
  EXPECT_EQ(names_in("."), (std::set<std::string>{"DIR01", "DIR01.BAK"}));
  EXPECT_TRUE(
      m_os->output.ends_with("Backing up 'DIR01' to 'DIR01.BAK'...\r\n\r\n"
                             "Now processing filedir 'DIR01'...\r\n\r\n"
                             "Press <ESC> during processing to ABORT...\r\n\r\n"
                             "Done!\r\n\r\nTotal records processed: 2 \r\n"
                             "Total comments removed: 0 \r\n"));

  std::filesystem::remove("DIR01.BAK");
  EXPECT_EQ(run({"-a", "DIR01"}), 0);
  EXPECT_EQ(status("DIR01").inode, filedir_before.inode);
  EXPECT_EQ(read_file("DIR01.BAK"), filedir);

  // Empty, and without a backup.
  write_file("EMPTY", "");
  const FileStatus empty_before = status("EMPTY");
  EXPECT_EQ(run({"-a", "-b", "EMPTY"}), 0);
  EXPECT_EQ(status("EMPTY").inode, empty_before.inode);
  EXPECT_EQ(names_in("."),
            (std::set<std::string>{"DIR01", "DIR01.BAK", "EMPTY"}));
}

// An external interpreter is handed every command of a pass, whether or
// not the pass changed anything: what it does with them is its own.
TEST_F(PassInDirectory, AnExternalInterpreterGetsEveryCommand) {
  const std::string filedir =
      "GAMES.ZIP      123456  01-12-93 Great games, no comment\r\n";
  write_file("DIR01", filedir);
  FakeOs os;
  os.input = std::string(100, ' ');
  os.env.push_back("COMSPEC=/nonexistent/interpreter");
  EXPECT_EQ(run_program(os, {"-a", "DIR01"}), 0);
  std::vector<std::string> commands;
  for (const FakeOs::ChildRun& child : os.children) {
    commands.push_back(child.arguments.back());
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"COPY DIR01 DIR01.BAK >NUL",
                                                "COPY DIR01.TMP DIR01 >NUL",
                                                "DEL DIR01.TMP >NUL"}));
}

// An interpreter that cannot be started ends the run in the fatal error
// stop, at whichever command meets it first: at the backup's COPY the
// FileDir is as it was and a .TMP an earlier run left keeps its bytes
// (nothing of it had been emptied yet); without a backup, at the copy
// back, the .TMP holds the cleaned lines.
TEST_F(PassInDirectory, AnInterpreterThatCannotBeStartedStopsTheRun) {
  const std::string filedir =
      "GAMES.ZIP      123456  01-12-93 Great games Newest: 01/12/93 Fun\r\n";
  const std::string cleaned =
      "GAMES.ZIP      123456  01-12-93 Great games Fun\r\n";
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    const char* temp;
  } rows[] = {
      {"at the backup", {"-n", "DIR01"}, "left by a stopped run\r\n"},
      {"at the copy back", {"-n", "-b", "DIR01"}, cleaned.c_str()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    write_file("DIR01", filedir);
    write_file("DIR01.TMP", "left by a stopped run\r\n");
    FakeOs os;
    os.input = std::string(100, ' ');
    os.env.push_back("COMSPEC=/nonexistent/interpreter");
    os.child_result = {ChildResult::Start::failed, -1, SysError::not_found};
    EXPECT_EQ(run_program(os, row.arguments), 4);
    EXPECT_NE(os.output.find("\r\nIllegal function call in line No line "
                             "number in module VELDRIX  at address "
                             "1400:0020\r\n"),
              std::string::npos)
        << os.output;
    EXPECT_NE(os.errors.find("could not be started"), std::string::npos);
    EXPECT_EQ(read_file("DIR01"), filedir);
    EXPECT_EQ(read_file("DIR01.TMP"), row.temp);
  }
}

// Each byte that the cleaned lines would not give back makes the pass
// rewrite the FileDir, and replace its backup.
TEST_F(PassInDirectory, AnyByteThatDiffersRewritesTheFileDir) {
  const std::string line = "GAMES.ZIP      123456  01-12-93 Great games";
  // Long lines, so that lines and line ends cross the 64 KiB blocks.
  const std::string big(30000, 'x');
  const std::string bigs = big + "\r\n" + big + "\r\n";
  // A line whose CR is the last byte of the first block.
  const std::string to_block_end(65535 - bigs.size(), 'y');
  struct Row {
    const char* what;
    std::string filedir;
    std::string cleaned;
  };
  const Row rows[] = {
      {"an LF alone", line + "\n", line + "\r\n"},
      {"a CR alone", line + "\r" + line + "\r\n",
       line + "\r\n" + line + "\r\n"},
      {"a CR alone at the end", line + "\r", line + "\r\n"},
      {"no line end at the end", line, line + "\r\n"},
      {"a NUL", line + std::string(1, '\0') + "\r\n", line + "\r\n"},
      {"a NUL and an LF alone",
       line + std::string(1, '\0') + "\n" + line + "\r\n",
       line + "\r\n" + line + "\r\n"},
      {"a Ctrl-Z at the end", line + "\r\n\x1a", line + "\r\n"},
      // Ctrl-Z, NUL and line ends after the Ctrl-Z pad the file's end.
      {"padding after a Ctrl-Z",
       line + "\r\n\x1a\x1a" + std::string(1, '\0') + "\r\n\n",
       line + "\r\n"},
      {"a trailing space", line + " \r\n", line + "\r\n"},
      {"a comment", k_primary, k_cleaned},
      {"a dropped line", line + "\r\n                               |\r\n",
       line + "\r\n"},
      {"an LF alone after a block's end", bigs + big + "\n",
       bigs + big + "\r\n"},
      {"a CR alone at a block's end",
       bigs + to_block_end + "\r" + line + "\r\n",
       bigs + to_block_end + "\r\n" + line + "\r\n"},
      {"a NUL after a block's end", bigs + big + std::string(1, '\0') + "\r\n",
       bigs + big + "\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file("DIR01", row.filedir);
    write_file("DIR01.BAK", "an older backup");
    EXPECT_EQ(run({"-n", "DIR01"}), 0);
    EXPECT_EQ(read_file("DIR01"), row.cleaned);
    EXPECT_EQ(read_file("DIR01.BAK"), row.filedir);
  }
  // And the same long lines, with CR LF, are left alone.
  for (const std::string& plain :
       {bigs + big + "\r\n", bigs + to_block_end + "\r\n" + line + "\r\n"}) {
    write_file("DIR01", plain);
    write_file("DIR01.BAK", "an older backup");
    EXPECT_EQ(run({"-n", "DIR01"}), 0);
    EXPECT_EQ(read_file("DIR01.BAK"), "an older backup");
  }
}

// Every open that fails says why on standard error, with the host file
// that its name stood for: the console shows the name in capitals.
// The host path is the one the name resolves to, in the host's letters for
// what exists and in the letters typed for the rest: the capitals that
// standard output shows are the command line's, not the file's.
// The text ends at a Ctrl-Z; where more text follows it, a FileDir
// rewritten from its lines would lose it. Such a FileDir is left as it is,
// with its backup, as after a copy back that failed; the temporary file
// keeps the cleaned lines, and the lines read count in the totals.
TEST_F(PassInDirectory, TextAfterACtrlZIsNeverLost) {
  using namespace std::string_literals;
  const std::string big(30000, 'x');
  const std::string bigs = big + "\r\n" + big + "\r\n";
  const struct {
    const char* what;
    std::string filedir;
    std::string tmp;   // the cleaned lines
    const char* line;  // the line holding the Ctrl-Z
  } rows[] = {
      {"a Ctrl-Z that begins a line", k_primary + std::string("\x1aMORE\r\n"),
       k_cleaned, "2"},
      {"a Ctrl-Z inside a line", std::string(k_primary) + "AB\x1a" + "CD\r\n",
       k_cleaned + std::string("AB\r\n"), "2"},
      {"text after padding", k_primary + "\x1a\r\n\0\x1aX"s, k_cleaned, "2"},
      // The Ctrl-Z in the first block, the text (a space) in the third.
      {"text two blocks on",
       std::string(k_primary) + std::string(140000, '\x1a') + " ", k_cleaned,
       "2"},
      {"a Ctrl-Z at a block's start inside a line",
       bigs + std::string(65536 - bigs.size(), 'y') + "\x1aMORE",
       bigs + std::string(65536 - bigs.size(), 'y') + "\r\n", "3"},
      {"a Ctrl-Z after a CR alone", "A\r\x1aMORE", "A\r\n", "2"},
      {"nothing but a Ctrl-Z and text", "\x1aMORE", "", "1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    write_file("DIR01", row.filedir);
    write_file("DIR01.BAK", "an older backup");
    EXPECT_EQ(run({"-n", "DIR01"}), 1);
    EXPECT_EQ(read_file("DIR01"), row.filedir);
    EXPECT_EQ(read_file("DIR01.BAK"), "an older backup");
    EXPECT_EQ(read_file("DIR01.TMP"), row.tmp);
    EXPECT_TRUE(m_os->output.ends_with(
        "\aERROR! Could not copy temporary file 'DIR01.TMP' back to "
        "'DIR01'\r\n\r\n"))
        << m_os->output;
    EXPECT_EQ(m_os->errors,
              "veldrix: 'DIR01' is left as it is: text follows a Ctrl-Z on "
              "line " +
                  std::string(row.line) +
                  ", where the text ends: a FileDir rewritten from its lines "
                  "would lose it; its cleaned lines are in 'DIR01.TMP'\n");
  }

  // An external interpreter is handed the backup's COPY alone, and the
  // backup it wrote over is the old one again.
  {
    write_file("DIR01", k_primary + std::string("\x1aMORE"));
    write_file("DIR01.BAK", "an older backup");
    FakeOs os;
    os.input = std::string(100, ' ');
    os.env.push_back("COMSPEC=/nonexistent/interpreter");
    os.on_child = [](const std::string&, const std::vector<std::string>&) {
      write_file("DIR01.BAK", "the interpreter's copy");
    };
    EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 1);
    ASSERT_EQ(os.children.size(), 1u);
    EXPECT_EQ(os.children[0].arguments.back(), "COPY DIR01 DIR01.BAK >NUL");
    EXPECT_EQ(read_file("DIR01"), k_primary + std::string("\x1aMORE"));
    EXPECT_EQ(read_file("DIR01.BAK"), "an older backup");
    EXPECT_EQ(read_file("DIR01.TMP"), k_cleaned);
  }

  // Without a backup one is made, as for a pass that changes nothing; in a
  // list the FileDir's records count, and the next one is cleaned.
  std::filesystem::remove("DIR01.BAK");
  write_file("DIR01", k_primary + std::string("\x1aMORE"));
  write_file("DIR02", k_primary);
  write_file("LIST", "DIR01\r\nDIR02\r\n");
  EXPECT_EQ(run({"-n", "@LIST"}), 1);
  EXPECT_EQ(read_file("DIR01"), k_primary + std::string("\x1aMORE"));
  EXPECT_EQ(read_file("DIR01.BAK"), k_primary + std::string("\x1aMORE"));
  EXPECT_EQ(read_file("DIR02"), k_cleaned);
  EXPECT_TRUE(m_os->output.ends_with("Total records processed: 2 \r\n"
                                     "Total comments removed: 2 \r\n"))
      << m_os->output;
}

TEST_F(PassInDirectory, AnOpenThatFailsSaysWhy) {
  const std::string here = std::filesystem::current_path().string();
  struct Row {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> arguments;
    std::string note;
  };
  const Row rows[] = {
      {"no FileDir",
       [] {},
       {"-n", "dir01"},
       "cannot open 'DIR01' (" + here + "/dir01): no such file"},
      {"no folder",
       [] {},
       {"-n", "nope/dir01"},
       "cannot open 'NOPE/DIR01' (" + here +
           "/nope/dir01): no such folder on the way to it"},
      {"the folder in small letters",
       [] { std::filesystem::create_directory("Sub"); },
       {"-n", "sub/dir01"},
       "cannot open 'SUB/DIR01' (" + here + "/Sub/dir01): no such file"},
      {"a directory",
       [] { std::filesystem::create_directory("DIR01"); },
       {"-n", "dir01"},
       "cannot open 'DIR01' (" + here + "/DIR01): is a directory"},
      {"a read-only temporary file",
       [] {
         write_file("DIR01", k_primary);
         write_file("DIR01.TMP", "");
         std::filesystem::permissions("DIR01.TMP",
                                      std::filesystem::perms::owner_read);
       },
       {"-n", "-b", "dir01"},
       "cannot open 'DIR01.TMP' (" + here +
           "/DIR01.TMP): read-only: the file has no write permission bit"},
      {"a temporary file with another name",
       [] {
         write_file("DIR01", k_primary);
         write_file("DIR01.TMP", "");
         std::filesystem::create_hard_link("DIR01.TMP", "OTHER");
       },
       {"-n", "-b", "dir01"},
       "cannot open 'DIR01.TMP' (" + here +
           "/DIR01.TMP): the file has other names (hard links), which "
           "emptying it would empty too"},
      {"a temporary file that is a link",
       [] {
         write_file("DIR01", k_primary);
         write_file("OTHER", "");
         std::filesystem::create_symlink("OTHER", "DIR01.TMP");
       },
       {"-n", "-b", "dir01"},
       "cannot open 'DIR01.TMP' (" + here +
           "/DIR01.TMP): is a symbolic link, which is never written through"},
      {"a FileDir named as its temporary file",
       [] { write_file("DIR01.TMP", k_primary); },
       {"-n", "-b", "dir01.tmp"},
       "cannot open 'DIR01.TMP' (" + here +
           "/DIR01.TMP): the same file is open already in this run"},
      {"no list",
       [] {},
       {"-n", "@list"},
       "cannot open 'LIST' (" + here + "/list): no such file"},
      {"a backup that is a directory",
       [] {
         write_file("DIR01", k_primary);
         std::filesystem::create_directory("DIR01.BAK");
       },
       {"-n", "dir01"},
       "the backup 'DIR01.BAK' (" + here +
           "/DIR01.BAK) was not made: Access denied - DIR01.BAK"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    empty_directory();
    row.make();
    EXPECT_EQ(run(row.arguments), 1);
    EXPECT_NE(m_os->errors.find("veldrix: " + row.note + "\n"),
              std::string::npos)
        << m_os->errors;
  }
}

// The fatal error stop names the file, the line and the limit or the disk
// on standard error; the report's address alone says nothing to a sysop.
TEST_F(PassInDirectory, AFatalStopSaysWhichFileAndLine) {
  struct Row {
    const char* what;
    std::string filedir;
    std::function<void(FakeOs&)> script;
    std::vector<std::string> arguments;
    std::string note;
  };
  const std::string line = "GAMES.ZIP      123456  01-12-93 Great games\r\n";
  const Row rows[] = {
      {"a line too long",
       line + line + std::string(32767, 'x') + "\r\n",
       [](FakeOs&) {},
       {"-n", "-b", "dir01"},
       "line 3 of 'DIR01' is longer than 32,766 bytes, the longest line a "
       "FileDir may hold"},
      {"a full disk",
       line,
       [](FakeOs& os) { os.write_budget = 0; },
       {"-n", "-b", "dir01"},
       "the disk of 'DIR01.TMP' is full"},
      {"a write lost at the close",
       line,
       [](FakeOs& os) {
         os.fail_close_of = "/DIR01.TMP";
         os.fail_close = SysError::io_error;
       },
       {"-n", "-b", "dir01"},
       "the device failed while closing 'DIR01.TMP'"},
      {"an interpreter that cannot start",
       line,
       [](FakeOs& os) {
         os.env.push_back("COMSPEC=/nowhere/shell");
         os.child_result =
             ChildResult{ChildResult::Start::failed, -1, SysError::not_found};
       },
       {"-n", "dir01"},
       "the command interpreter '/nowhere/shell' that COMSPEC names could "
       "not be started (File not found); remove COMSPEC from the environment "
       "to use the built-in one"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove("DIR01.TMP");
    write_file("DIR01", row.filedir);
    FakeOs os;
    os.input = std::string(100, ' ');
    row.script(os);
    EXPECT_EQ(run_program(os, row.arguments), 4);
    EXPECT_EQ(os.errors, "veldrix: " + row.note + "\n");
    EXPECT_EQ(read_file("DIR01"), row.filedir);
  }
  // A bare run asks for the usage screen, which says it all; the
  // terminal shows nothing else.
  FakeOs os;
  EXPECT_EQ(run_program(os, {}), 2);
  EXPECT_EQ(os.errors, "");
}

// The backup is put in place just before the FileDir is replaced, once the
// FileDir was found unchanged, and is whole in place by then; the old one
// stands aside until the FileDir has its new file, and only then becomes
// the numbered backup.
TEST_F(PassInDirectory, TheBackupIsInPlaceBeforeTheFileDirIsReplaced) {
  start_with_old_backup();
  FakeOs os;
  os.input = std::string(100, ' ');
  std::mutex mutex;
  std::vector<std::string> renamed;
  std::string backup_then;
  std::set<std::string> names_then;
  os.before_rename = [&](const std::string&, const std::string& to) {
    std::lock_guard<std::mutex> lock(mutex);
    renamed.push_back(to.substr(to.rfind('/') + 1));
    if (renamed.back() == "DIR01") {
      backup_then = read_file("DIR01.BAK");
      names_then = names_in(".");
    }
  };
  EXPECT_EQ(run_program(os, {"--backup=numbered", "-n", "DIR01"}), 0);
  EXPECT_EQ(renamed, (std::vector<std::string>{"DIR01.BAK", "DIR01"}));
  EXPECT_EQ(backup_then, k_primary);
  EXPECT_EQ(names_then.count(".DIR01.BAK.veldrix-aside1.tmp"), 1u);
  EXPECT_EQ(names_then.count("DIR01.BAK.~1~"), 0u);
  EXPECT_EQ(read_file("DIR01.BAK.~1~"), "old");
  EXPECT_EQ(read_file("DIR01"), k_cleaned);
  EXPECT_EQ(names_in("."),
            (std::set<std::string>{"DIR01", "DIR01.BAK", "DIR01.BAK.~1~"}));
}

// A file that another program puts at the next numbered name just before
// the old backup is to take it keeps it, with hard links or without: the
// old backup takes the next free number.
TEST_F(PassInDirectory, ANumberedNameTakenMeanwhileIsNeverReplaced) {
  for (const bool hard_links : {true, false}) {
    SCOPED_TRACE(hard_links);
    start_with_old_backup();
    FakeOs os;
    os.input = std::string(100, ' ');
    if (!hard_links) {
      os.fail_link = SysError::access_denied;
    }
    auto take = [](const std::string&, const std::string& to) {
      if (to.ends_with(".~1~") && !std::filesystem::exists("DIR01.BAK.~1~")) {
        write_file("DIR01.BAK.~1~", "theirs");
      }
    };
    os.before_rename = take;
    os.before_move = take;
    EXPECT_EQ(run_program(os, {"--backup=numbered", "-n", "DIR01"}), 0)
        << os.errors;
    EXPECT_EQ(read_file("DIR01.BAK.~1~"), "theirs");
    EXPECT_EQ(read_file("DIR01.BAK.~2~"), "old");
    EXPECT_EQ(read_file("DIR01.BAK"), k_primary);
    EXPECT_EQ(names_in("."),
              (std::set<std::string>{"DIR01", "DIR01.BAK", "DIR01.BAK.~1~",
                                     "DIR01.BAK.~2~"}));
  }
}

// Between the backup's rename and the FileDir's nothing loses the old
// backup: a FileDir found changed there is not replaced, and neither is
// the backup; a FileDir whose rename fails leaves the old backup back in
// its place. Where hard links cannot be made the old backup moves aside
// instead, and comes back as well.
TEST_F(PassInDirectory, AFileDirNotReplacedAtTheLastStepKeepsTheOldBackup) {
  struct Row {
    const char* what;
    std::function<void(FakeOs&)> script;
    std::vector<std::string> renamed;  // the renames asked for
  };
  const Row rows[] = {
      {"changed before the backup's rename",
       [](FakeOs& os) {
         os.before_sync = [](const std::string& synced) {
           if (synced.ends_with("/DIR01.TMP")) {
             write_file("DIR01", std::string(k_primary) + "ADDED\r\n");
           }
         };
       },
       {}},
      {"the FileDir's rename refused",
       [](FakeOs& os) {
         os.fail_rename = SysError::access_denied;
         os.fail_rename_of = "/DIR01";
       },
       {"DIR01.BAK", "DIR01", "DIR01.BAK"}},
      {"refused, without hard links",
       [](FakeOs& os) {
         os.fail_rename = SysError::access_denied;
         os.fail_rename_of = "/DIR01";
         os.fail_link = SysError::access_denied;
       },
       {"DIR01.BAK", "DIR01", "DIR01.BAK"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    start_with_old_backup();
    FakeOs os;
    os.input = std::string(100, ' ');
    row.script(os);
    std::mutex mutex;
    std::vector<std::string> renamed;
    os.before_rename = [&](const std::string&, const std::string& to) {
      std::lock_guard<std::mutex> lock(mutex);
      renamed.push_back(to.substr(to.rfind('/') + 1));
    };
    EXPECT_EQ(run_program(os, {"--backup=numbered", "-n", "DIR01"}), 1);
    EXPECT_TRUE(os.output.ends_with(
        "\aERROR! Could not copy temporary file 'DIR01.TMP' back to "
        "'DIR01'\r\n\r\n"));
    EXPECT_EQ(renamed, row.renamed);
    EXPECT_EQ(read_file("DIR01.BAK"), "old");
    EXPECT_EQ(read_file("DIR01.TMP"), k_cleaned);
    EXPECT_EQ(names_in("."),
              (std::set<std::string>{"DIR01", "DIR01.BAK", "DIR01.TMP"}));
  }
}

// The copy back of a FileDir of one name puts the temporary file itself in
// its place, once it is flushed: no copy of it is written, and the DEL
// that follows finds it gone. A FileDir of two names, or one that is a
// link, is copied back as always, and the temporary file then deleted.
TEST_F(PassInDirectory, TheCopyBackPutsTheTemporaryFileItselfInPlace) {
  struct Row {
    const char* what;
    std::function<void()> make;
    bool renamed;
    const char* cleaned;      // the file that gets the cleaned lines
    bool posix_only = false;  // symbolic links made with std::filesystem
  };
  const Row rows[] = {
      {"one name", [] {}, true, "DIR01"},
      {"two names",
       [] { std::filesystem::create_hard_link("DIR01", "DIR01.LNK"); }, false,
       "DIR01"},
      {"a link",
       [] {
         std::filesystem::create_directory("AREA");
         std::filesystem::rename("DIR01", "AREA/DIR01");
         std::filesystem::create_symlink("AREA/DIR01", "DIR01");
       },
       false, "AREA/DIR01", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.posix_only && system_os().paths_have_drives()) {
      continue;
    }
    empty_directory();
    write_file("DIR01", k_primary);
    row.make();
    FakeOs os;
    os.input = std::string(100, ' ');
    FileStatus temp;
    std::vector<std::string> made;
    os.before_rename = [&](const std::string&, const std::string& to) {
      if (to.ends_with("/DIR01")) {
        temp = status("DIR01.TMP");
      }
    };
    EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 0) << os.errors;
    EXPECT_NE(temp.inode, 0u);
    EXPECT_EQ(read_file(row.cleaned), k_cleaned);
    EXPECT_EQ(read_file("DIR01.BAK"), k_primary);
    EXPECT_FALSE(std::filesystem::exists("DIR01.TMP"));
    EXPECT_EQ(same_file(status(row.cleaned), temp), row.renamed);
    for (const std::string& written : os.written_paths()) {
      if (written.find("/.DIR01.veldrix-copy") != std::string::npos) {
        made.push_back(written);
      }
    }
    EXPECT_EQ(made.empty(), row.renamed);
    if (std::filesystem::exists("DIR01.LNK")) {
      EXPECT_EQ(read_file("DIR01.LNK"), k_primary);
    }
  }
}

// Where the system gives no second handle for writing (on Linux, /proc
// not mounted), the FileDir can only hold a read lock, which a run of the
// Windows build under wine does not see: the pass goes on, and says so.
TEST_F(PassInDirectory, AFileDirThatHoldsOnlyAReadLockSaysSo) {
  write_file("DIR01", k_primary);
  FakeOs os;
  os.input = std::string(100, ' ');
  os.lock_handles_read_only = true;
  EXPECT_EQ(run_program(os, {"-n", "-b", "dir01"}), 0);
  EXPECT_EQ(os.errors,
            "veldrix: 'DIR01' holds only a read lock of this run: the system "
            "would not open it a second time for writing (on Linux through "
            "/proc, which may not be mounted), and a run of veldrix.exe "
            "under wine does not see a read lock\n");
  EXPECT_EQ(read_file("DIR01"), k_cleaned);
}

// Keys that run out are told with the way to feed them that the user's
// shell has: cmd and PowerShell have no `yes`.
TEST_F(PassInDirectory, InputThatRunsOutNamesAWayToFeedKeysOfTheShell) {
  const std::string start =
      "veldrix: standard input ran out during the pass over 'DIR01': it is "
      "left unchanged, 'DIR01.TMP' beside it holds only part of its lines; "
      "each line reads one key from standard input (feed it with: ";
  for (const bool posix_shells : {true, false}) {
    SCOPED_TRACE(posix_shells);
    write_file("DIR01", std::string(k_primary) + k_primary);
    FakeOs os;
    os.input = " ";
    os.posix_shells = posix_shells;
    EXPECT_EQ(run_program(os, {"-n", "-b", "dir01"}), 3);
    EXPECT_EQ(os.errors,
              start + (posix_shells ? "yes | veldrix ...)\n"
                                    : "type KEYS.TXT | veldrix ..., KEYS.TXT "
                                      "a file of spaces)\n"));
    EXPECT_EQ(read_file("DIR01"), std::string(k_primary) + k_primary);
  }
}

}  // namespace
}  // namespace veldrix
