#include "run/run_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "files/channels.h"
#include "files/file_names.h"
#include "interp/command_interpreter.h"
#include "run/filedir_pass.h"
#include "terminal/console.h"
#include "terminal/keyboard.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"

namespace veldrix {
namespace {

const std::string k_banner =
    "VELDRIX v1.50 - The Quorvane for PCBoard BBS - 02/01/93\r\n"
    "Removes generated comments from the descriptions of PCBoard FileDirs\r\n"
    "\r\n";

const std::string k_usage =
    "Usage:   VELDRIX [options] [FileDir]|[@List]\r\n"
    "Example: VELDRIX -A -U D:\\PCB\\MAIN\\DIR01\r\n"
    "         VELDRIX -F -N -O @MAINCONF.VDX\r\n"
    "\r\n"
    "Options: -F = remove File related comments; '# Files' or 'Files: #\r\n"
    "         -N = remove Newest file comments; 'New:' or 'Newest:'\r\n"
    "         -O = remove Oldest file comments; 'Old:' or 'Oldest:'\r\n"
    "         -L = remove Date related comments; 'Last Revised' 'Latest File "
    "Date'\r\n"
    "         -S = remove Size related comments; 'Uncompressed Size:'\r\n"
    "         -U = remove Uploaded by comments; 'Uploaded by:\r\n"
    "         -A = remove ALL comments except for 'Uploaded by:' comment\r\n"
    "         -B = do NOT create a backup file (Default = backup created)\r\n";

TEST(RunProgram, UsageScreenBytes) {
  struct Row {
    std::vector<std::string> arguments;
    std::string after_banner;
    int exit_status;  // 0 only when the usage screen was asked for
  };
  const Row rows[] = {
      {{}, k_usage, 2},
      {{"   "}, k_usage, 2},
      {{"-?"}, k_usage, 0},
      {{"dir01", "-?", "-x"}, k_usage, 0},
      {{"-a"},
       "\aERROR: You must at least specify a 'filedir' or [@list]\r\n\r\n" +
           k_usage,
       2},
      {{"dir01"},
       "\aERROR: You must specify at least one comment removal option\r\n\r\n" +
           k_usage,
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    FakeOs os;
    EXPECT_EQ(run_program(os, row.arguments), row.exit_status);
    EXPECT_TRUE(os.standard_streams_opened);
    EXPECT_TRUE(os.device_errors_taken_over);
    EXPECT_TRUE(os.children_waitable);
    EXPECT_EQ(os.output, k_banner + row.after_banner);
  }
}

TEST(RunProgram, VersionIsOneLineAlone) {
  const std::vector<std::string> rows[] = {
      {"--version"},
      {"--VERSION"},
      {"-a", "--Version", "dir01"},
      {"--dry-run", "--version", "-x"},
      {"--vers"},
  };
  for (const auto& arguments : rows) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    FakeOs os;
    EXPECT_EQ(run_program(os, arguments), 0);
    EXPECT_EQ(os.output, "veldrix 1.50\r\n");
    EXPECT_EQ(os.errors, "");
  }
}

TEST(RunProgram, HelpIsTheUsageScreenAndMore) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"},
        std::vector<std::string>{"--dry-run", "--HELP", "--version"},
        std::vector<std::string>{"--he"}}) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    FakeOs os;
    EXPECT_EQ(run_program(os, arguments), 0);
    const std::string& out = os.output;
    ASSERT_TRUE(out.starts_with(k_banner + k_usage + "\r\n"));
    for (const char* piece :
         {"--dry-run = ", "--backup[=CONTROL] = ", "--phrases=FILE = ",
          "--help = ", "--version = ", "VELDRIX_DRIVE_A ... VELDRIX_DRIVE_Z = ",
          "\r\nExit status:\r\n", "         2 = a faulty command line\r\n"}) {
      EXPECT_NE(out.find(piece), std::string::npos) << piece;
    }
    EXPECT_TRUE(out.ends_with("         4 = the fatal error stop\r\n"));
    // Every line fits the 80 columns, so the fit rule broke none.
    std::size_t start = 0;
    for (std::size_t end; (end = out.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      EXPECT_LT(end - start, 80u) << out.substr(start, end - start);
    }
    EXPECT_EQ(start, out.size());
  }
}

// What the usage screen's DOS words need is told for the user's shell: in
// a POSIX shell quotes around a backslash and a "?", and `yes` for keys;
// in cmd and PowerShell a file of spaces.
TEST(RunProgram, HelpSaysWhatTheUsageScreenNeedsInTheShell) {
  struct Row {
    bool posix_shells;
    std::vector<std::string> said;
    std::vector<std::string> not_said;
  };
  const Row rows[] = {
      {true,
       {"\r\nIn a POSIX shell: ", "'D:\\PCB\\MAIN\\DIR01'", "'-?'",
        "yes | veldrix", "VELDRIX_DRIVE_C=/srv/dosbox/c\r\n"},
       {"type KEYS.TXT", "D:\\EMU"}},
      {false,
       {"\r\nFrom cmd or PowerShell: ", "-? shows the usage",
        "type KEYS.TXT | veldrix", "VELDRIX_DRIVE_C=D:\\EMU\\DRIVE_C\r\n"},
       {"yes |", "/srv/dosbox"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.posix_shells);
    FakeOs os;
    os.posix_shells = row.posix_shells;
    EXPECT_EQ(run_program(os, {"--help"}), 0);
    // The usage screen comes first, byte for byte as always.
    EXPECT_TRUE(os.output.starts_with(k_banner + k_usage + "\r\n"));
    for (const std::string& piece : row.said) {
      EXPECT_NE(os.output.find(piece), std::string::npos) << piece;
    }
    for (const std::string& piece : row.not_said) {
      EXPECT_EQ(os.output.find(piece), std::string::npos) << piece;
    }
  }
}

TEST(RunProgram, BannerBeforeEverythingButVersionAndAPreview) {
  struct Row {
    std::vector<std::string> arguments;
    std::string output;
    int exit_status;
  };
  const Row rows[] = {
      {{"-?", "--version"}, k_banner + k_usage, 0},
      {{"--dry-run", "-?"}, k_banner + k_usage, 0},
      // A faulty command line is answered as always, preview or not.
      {{"--dry-run", "-a"},
       k_banner +
           "\aERROR: You must at least specify a 'filedir' or [@list]\r\n\r\n" +
           k_usage,
       2},
      {{"--dry-run", "dir01"},
       k_banner +
           "\aERROR: You must specify at least one comment removal "
           "option\r\n\r\n" +
           k_usage,
       2},
      // Not the version option: a faulty command line, read no further,
      // answered with the banner alone (and a note).
      {{"--version=2", "-?"}, k_banner, 2},
      {{"--dry-run", "--versio=2", "-?"}, "", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    FakeOs os;
    EXPECT_EQ(run_program(os, row.arguments), row.exit_status);
    EXPECT_EQ(os.output, row.output);
  }
}

// Each test runs the program inside a fresh directory of its own.
class RunInDirectory : public InTestDirectory {
 protected:
  RunInDirectory() : InTestDirectory("vrc.", TestTempDir::Cwd::enter) {}
};

constexpr const char* k_primary =
    "GAMES.ZIP      123456  01-12-93 Great games. Newest: 01/12/93 Fun\r\n";
constexpr const char* k_cleaned =
    "GAMES.ZIP      123456  01-12-93 Great games. Fun\r\n";

TEST_F(RunInDirectory, SinglePassRewritesTheFileDir) {
  write_file("DIR01", std::string(k_primary) + "\r\n");
  FakeOs os;
  os.input = std::string(10, ' ');
  run_program(os, {"-n", "dir01"});
  EXPECT_EQ(read_file("DIR01"), std::string(k_cleaned) + "\r\n");
  EXPECT_EQ(read_file("DIR01.BAK"), std::string(k_primary) + "\r\n");
  EXPECT_FALSE(std::filesystem::exists("DIR01.TMP"));
  EXPECT_EQ(os.output, k_banner +
                           "Backing up 'DIR01' to 'DIR01.BAK'...\r\n\r\n"
                           "Now processing filedir 'DIR01'...\r\n\r\n"
                           "Press <ESC> during processing to ABORT...\r\n\r\n"
                           "Done!\r\n\r\n"
                           "Total records processed: 2 \r\n"
                           "Total comments removed: 1 \r\n");
}

TEST_F(RunInDirectory, CopyBackThatCannotRunKeepsEverything) {
  // 60 characters of path: the copy back's command line is too long for
  // the interpreter, so the pass is refused before a line is written.
  const std::string dir(51, 'D');
  std::filesystem::create_directory(dir);
  const std::string path = dir + "/" + "DIR01";
  write_file(path, k_primary);
  FakeOs os;
  os.input = std::string(10, ' ');
  run_program(os, {"-n", "-b", path});
  EXPECT_EQ(read_file(path), k_primary);
  EXPECT_FALSE(std::filesystem::exists(path + ".TMP"));
  EXPECT_NE(os.output.find("\aERROR! Could not copy temporary file '"),
            std::string::npos);
  EXPECT_EQ(os.output.find("Done!"), std::string::npos);
}

TEST_F(RunInDirectory, ListModeGoesOnAfterAFailedEntry) {
  write_file("DIR01", k_primary);
  write_file("DIR03", k_primary);
  write_file("LIST", "  DIR01  \r\n\r\n   \r\nDIR02\r\nDIR03\r\n");
  FakeOs os;
  os.input = std::string(20, ' ');
  run_program(os, {"-n", "-b", "@list"});
  EXPECT_EQ(read_file("DIR01"), k_cleaned);
  EXPECT_EQ(read_file("DIR03"), k_cleaned);
  EXPECT_NE(os.output.find("Using List 'LIST' for filedir input...\r\n"
                           "Now processing filedir 'DIR01'"),
            std::string::npos);
  EXPECT_NE(
      os.output.find("\aERROR! Could not open PCBoard FileDir 'DIR02'\r\n\r\n"),
      std::string::npos);
  EXPECT_NE(os.output.find("Total records processed: 2 \r\n"
                           "Total comments removed: 2 \r\n"),
            std::string::npos);
}

// A FileDir's rename waits for the next flush of its folder: the next
// pass's backup flushes it, and the run's end flushes the last one, also
// where the next pass never gets that far.
TEST_F(RunInDirectory, AFileDirsFolderIsFlushedByTheNextFlushOrAtTheEnd) {
  struct Case {
    const char* list;
    std::size_t flushes;  // backups put in place, and one at the end
  };
  for (const Case& c : {Case{"DIR01\r\nDIR02\r\n", 3},
                        Case{"DIR01\r\nMISSING\r\n", 2}}) {
    write_file("DIR01", k_primary);
    write_file("DIR02", k_primary);
    write_file("LIST", c.list);
    std::filesystem::remove("DIR01.BAK");
    std::filesystem::remove("DIR02.BAK");
    FakeOs os;
    os.input = std::string(20, ' ');
    run_program(os, {"-n", "@LIST"});
    EXPECT_EQ(read_file("DIR01"), k_cleaned) << c.list;
    ASSERT_EQ(os.synced_directories.size(), c.flushes) << c.list;
    for (const std::string& folder : os.synced_directories) {
      EXPECT_EQ(folder, os.synced_directories.front()) << c.list;
    }
  }
}

TEST_F(RunInDirectory, ExhaustedInputEndsThePassQuietly) {
  write_file("DIR01", std::string(k_primary) + k_primary + k_primary);
  FakeOs os;
  os.input = "  ";  // two polls: the third line is never read
  run_program(os, {"-n", "-b", "DIR01"});
  EXPECT_EQ(read_file("DIR01"), std::string(k_primary) + k_primary + k_primary);
  EXPECT_EQ(read_file("DIR01.TMP"), std::string(k_cleaned) + k_cleaned);
  EXPECT_TRUE(
      os.output.ends_with("Press <ESC> during processing to ABORT...\r\n\r\n"));
}

// Every end of a pass comes back as a value: the pass's result, and the
// status the run ends with; nothing unwinds past the caller.
TEST_F(RunInDirectory, EveryEndOfTheWorkIsAValue) {
  struct Row {
    const char* what;
    std::string keys;
    PassResult result;
    ExitStatus status;
    std::string tmp;  // what DIR01.TMP holds afterwards
  };
  const Row rows[] = {
      {"cleaned", "    ", PassResult::finished, ExitStatus::done, ""},
      {"Escape", " \x1b", PassResult::aborted, ExitStatus::stopped, k_cleaned},
      {"input ran out", " ", PassResult::input_ran_out, ExitStatus::stopped,
       k_cleaned},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const bool whole_run : {false, true}) {
      write_file("DIR01", std::string(k_primary) + k_primary);
      std::filesystem::remove("DIR01.TMP");
      FakeOs os;
      os.input = row.keys;
      Console console(os);
      Keyboard keyboard(os, false, false);
      const Drives drives(os);
      Channels channels(os, drives);
      CommandInterpreter interpreter(os, drives, console, keyboard);
      RunContext run{os, console, keyboard, channels, interpreter, {}};
      RunOptions options;
      options.remove_newest_comments = true;
      options.create_backup = false;
      options.filedir_path = Text("DIR01");
      if (whole_run) {
        EXPECT_EQ(run_filedirs(run, options), row.status);
      } else {
        EXPECT_EQ(process_filedir(run, options, options.filedir_path),
                  row.result);
      }
      channels.close_all_channels();
      EXPECT_EQ(read_file("DIR01"), row.result == PassResult::finished
                                        ? std::string(k_cleaned) + k_cleaned
                                        : std::string(k_primary) + k_primary);
      if (row.result != PassResult::finished) {
        EXPECT_EQ(read_file("DIR01.TMP"), row.tmp);
      }
    }
  }
}

// The console's bytes of a pass over DIR01 with its backup, up to the line
// loop.
const std::string k_pass_start = k_banner +
                                 "Backing up 'DIR01' to 'DIR01.BAK'...\r\n\r\n"
                                 "Now processing filedir 'DIR01'...\r\n\r\n"
                                 "Press <ESC> during processing to ABORT..."
                                 "\r\n\r\n";

TEST_F(RunInDirectory, FileDirChangedBeforeTheCopyBackIsKept) {
  struct Row {
    const char* what;
    std::function<void()> change;
    const char* left;  // DIR01 afterwards; null: gone
  };
  const std::string added = std::string(k_primary) + "ADDED\r\n";
  const Row rows[] = {
      {"a line appended", [&] { write_file("DIR01", added); }, added.c_str()},
      {"renamed away", [] { std::filesystem::rename("DIR01", "DIR01.OLD"); },
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* name : {"DIR01", "DIR01.BAK", "DIR01.TMP", "DIR01.OLD"}) {
      std::filesystem::remove(name);
    }
    write_file("DIR01", k_primary);
    FakeOs os;
    os.input = std::string(10, ' ');
    // The file the copy back puts in place (here the temporary file
    // itself) is flushed last before the rename.
    os.before_sync = [&](const std::string& synced) {
      if (synced.ends_with("/DIR01.TMP")) {
        row.change();
      }
    };
    EXPECT_EQ(run_program(os, {"-n", "-b", "DIR01"}), 1);
    EXPECT_TRUE(os.output.ends_with(
        "\aERROR! Could not copy temporary file 'DIR01.TMP' back to "
        "'DIR01'\r\n\r\n"));
    EXPECT_EQ(read_file("DIR01.TMP"), k_cleaned);
    if (row.left == nullptr) {
      EXPECT_FALSE(std::filesystem::exists("DIR01"));
    } else {
      EXPECT_EQ(read_file("DIR01"), row.left);
    }
  }
}

// Where a file deleted while open is gone at once, as on POSIX.
TEST_F(RunInDirectory, FileDirDeletedBeforeTheCopyBackIsNotMadeAgain) {
  write_file("DIR01", k_primary);
  FakeOs os;
  os.input = std::string(10, ' ');
  os.before_sync = [&](const std::string& synced) {
    if (synced.ends_with("/DIR01.TMP")) {
      std::filesystem::remove("DIR01");
    }
  };
  EXPECT_EQ(run_program(os, {"-n", "-b", "DIR01"}), 1);
  EXPECT_EQ(read_file("DIR01.TMP"), k_cleaned);
  EXPECT_FALSE(std::filesystem::exists("DIR01"));
}

TEST_F(RunInDirectory, WriteLostAtTheCloseOfTheTemporaryFileIsFatal) {
  write_file("DIR01", k_primary);
  FakeOs os;
  os.input = std::string(10, ' ');
  os.fail_close_of = "/DIR01.TMP";
  os.fail_close = SysError::io_error;
  EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 4);
  EXPECT_EQ(os.output, k_pass_start +
                           "\r\nDevice I/O error in line No line number in "
                           "module VELDRIX  at address 1200:0074\r\n");
  EXPECT_EQ(read_file("DIR01"), k_primary);
}

TEST_F(RunInDirectory, DirectoryNotFlushedAfterTheCopyBackStillCleans) {
  write_file("DIR01", k_primary);
  FakeOs os;
  os.input = std::string(10, ' ');
  os.fail_sync_directory = SysError::access_denied;
  EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 0);
  EXPECT_TRUE(
      os.output.ends_with("Done!\r\n\r\nTotal records processed: 1 "
                          "\r\nTotal comments removed: 1 \r\n"));
  EXPECT_EQ(read_file("DIR01"), k_cleaned);
  EXPECT_EQ(read_file("DIR01.BAK"), k_primary);
  EXPECT_FALSE(std::filesystem::exists("DIR01.TMP"));
  EXPECT_NE(os.errors.find("Copied, but its directory could not be flushed to "
                           "disk - DIR01\n"),
            std::string::npos);
}

TEST_F(RunInDirectory, BackupThatFailsToReachTheDiskLeavesTheFileDir) {
  write_file("DIR01", k_primary);
  FakeOs os;
  os.input = std::string(10, ' ');
  // Only the backup's new file fails its flush, on its own thread, while
  // the pass goes on (and while the copy back writes its own new file).
  os.fail_sync = SysError::io_error;
  os.fail_sync_of = "/.DIR01.BAK.veldrix-copy";
  EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 1);
  EXPECT_EQ(os.output,
            k_pass_start +
                "\aERROR! Could not create backup file 'DIR01.BAK'\r\n\r\n");
  EXPECT_EQ(read_file("DIR01"), k_primary);
  EXPECT_EQ(names_in("."), std::set<std::string>{"DIR01"});
  EXPECT_EQ(os.errors, "veldrix: Device I/O error - DIR01.BAK\n");
}

// A replace in two steps stopped between them (a crash, where the system
// replaces in two steps) leaves the FileDir missing and its old file whole
// under a side name. The next run that asks for the FileDir puts the
// newest such file back, with a note, and cleans it; the older one, whose
// bytes no backup holds, is kept as a numbered backup. Where the newest is
// held by a replace still running, nothing is put back: no older one
// either.
TEST_F(RunInDirectory, FileDirLeftAsideByAStoppedReplaceIsPutBack) {
  write_file(".DIR01.veldrix-old1.tmp", "an older FileDir\r\n");
  std::filesystem::last_write_time(
      ".DIR01.veldrix-old1.tmp",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  write_file(".DIR01.veldrix-old2.tmp", k_primary);
  FakeOs os;
  os.side_files = true;
  os.input = std::string(10, ' ');
  EXPECT_EQ(run_program(os, {"-n", "-b", "DIR01"}), 0) << os.errors;
  EXPECT_EQ(names_in("."), (std::set<std::string>{"DIR01", "DIR01.BAK.~1~"}));
  EXPECT_EQ(read_file("DIR01"), k_cleaned);
  EXPECT_EQ(read_file("DIR01.BAK.~1~"), "an older FileDir\r\n");
  EXPECT_NE(os.output.find("Total records processed: 1 \r\n"),
            std::string::npos);
  const std::string note_start = "veldrix: 'DIR01' was missing: its old file";
  EXPECT_EQ(os.errors.substr(0, note_start.size()), note_start);
  EXPECT_NE(os.errors.find(".DIR01.veldrix-old2.tmp', where a stopped replace "
                           "had left it, and is put back\n"),
            std::string::npos);
  EXPECT_NE(os.errors.find(".DIR01.veldrix-old1.tmp' holds bytes that no "
                           "backup holds: it is kept as 'DIR01.BAK.~1~'\n"),
            std::string::npos)
      << os.errors;

  std::filesystem::remove("DIR01");
  std::filesystem::remove("DIR01.BAK.~1~");
  write_file(".DIR01.veldrix-old3.tmp", "an older FileDir\r\n");
  std::filesystem::last_write_time(
      ".DIR01.veldrix-old3.tmp",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  write_file(".DIR01.veldrix-old4.tmp", k_primary);
  int held = -1;
  ASSERT_EQ(system_os().open_write(".DIR01.veldrix-old4.tmp", &held),
            SysError::none);
  ASSERT_EQ(system_os().lock_file(held), SysError::none);
  FakeOs second;
  second.side_files = true;
  second.input = std::string(10, ' ');
  EXPECT_EQ(run_program(second, {"-n", "-b", "DIR01"}), 1);
  EXPECT_EQ(system_os().close_file(held), SysError::none);
  EXPECT_EQ(
      second.output,
      k_banner + "\aERROR! Could not open PCBoard FileDir 'DIR01'\r\n\r\n");
  EXPECT_EQ(names_in("."), (std::set<std::string>{".DIR01.veldrix-old3.tmp",
                                                  ".DIR01.veldrix-old4.tmp"}));
}

// The build that never replaces in two steps makes no side files, so none
// beside a FileDir is its own: a missing FileDir stays missing, and a
// user's files of any such name stay as they are.
TEST_F(RunInDirectory, WithoutSideFilesNoneIsPutBackOrSwept) {
  const std::set<std::string> users{".DIR01.old1.tmp", ".dir01.OLD2.TMP",
                                    ".DIR01.veldrix-old1.tmp",
                                    ".DIR01.copy5.tmp"};
  for (const std::string& name : users) {
    write_file(name, k_primary);
  }
  FakeOs os;
  os.side_files = false;
  os.input = std::string(10, ' ');
  EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 1);
  EXPECT_EQ(names_in("."), users);
  write_file("DIR01", k_primary);
  FakeOs second;
  second.side_files = false;
  second.input = std::string(10, ' ');
  EXPECT_EQ(run_program(second, {"-n", "DIR01"}), 0);
  std::set<std::string> expected = users;
  expected.insert({"DIR01", "DIR01.BAK"});
  EXPECT_EQ(names_in("."), expected);
  for (const std::string& name : users) {
    EXPECT_EQ(read_file(name), k_primary) << name;
  }
}

// Another run (here the test itself) holds the FileDir or its temporary
// file locked: this run changes nothing of what the other one works on,
// and makes no backup either, which would replace that run's.
TEST_F(RunInDirectory, FilesLockedByAnotherRunAreLeftToIt) {
  struct Row {
    const char* locked;
    std::string output;
    std::string errors;
  };
  const Row rows[] = {
      {"DIR01",
       k_banner + "\aERROR! Could not open PCBoard FileDir 'DIR01'\r\n\r\n",
       "veldrix: another run holds 'DIR01' locked; it is left to that run\n"},
      {"DIR01.TMP",
       k_banner + "Backing up 'DIR01' to 'DIR01.BAK'...\r\n\r\n"
                  "\aERROR! Could not open temporary file 'DIR01.TMP'\r\n\r\n",
       "veldrix: another run holds 'DIR01.TMP' locked; it is left to that "
       "run\n"
       "veldrix: no backup of 'DIR01' was made, as its temporary file "
       "'DIR01.TMP' could not be opened\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locked);
    write_file("DIR01", k_primary);
    write_file("DIR01.BAK", "the other run's backup\r\n");
    write_file("DIR01.TMP", "the other run's lines\r\n");
    int held = -1;
    ASSERT_EQ(system_os().open_read(row.locked, &held), SysError::none);
    ASSERT_EQ(system_os().lock_file(held), SysError::none);
    FakeOs os;
    os.input = std::string(10, ' ');
    EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 1);
    EXPECT_EQ(system_os().close_file(held), SysError::none);
    EXPECT_EQ(os.output, row.output);
    EXPECT_EQ(os.errors, row.errors);
    EXPECT_EQ(names_in("."),
              (std::set<std::string>{"DIR01", "DIR01.BAK", "DIR01.TMP"}));
    EXPECT_EQ(read_file("DIR01"), k_primary);
    EXPECT_EQ(read_file("DIR01.BAK"), "the other run's backup\r\n");
    EXPECT_EQ(read_file("DIR01.TMP"), "the other run's lines\r\n");
  }
}

// DIR01 and DIR01.TXT share DIR01.BAK and DIR01.TMP. A run on DIR01.TXT
// that starts while a run on DIR01 is about to put its cleaned lines in
// place is refused the temporary file, and must not have replaced the
// first run's backup of DIR01 on its way there.
TEST_F(RunInDirectory, RunRefusedTheTemporaryFileLeavesTheOtherRunsBackup) {
  const std::string other = "OTHER.ZIP  1  01-01-93 Other games\r\n";
  write_file("DIR01", k_primary);
  write_file("DIR01.TXT", other);
  FakeOs first;
  first.input = std::string(10, ' ');
  FakeOs second;
  second.input = std::string(10, ' ');
  int second_status = -1;
  first.before_rename = [&](const std::string&, const std::string& to) {
    if (second_status < 0 && to.ends_with("/DIR01")) {
      EXPECT_EQ(read_file("DIR01.BAK"), k_primary);
      second_status = run_program(second, {"-n", "DIR01.TXT"});
    }
  };
  EXPECT_EQ(run_program(first, {"-n", "DIR01"}), 0);
  EXPECT_EQ(second_status, 1);
  EXPECT_EQ(second.output,
            k_banner +
                "Backing up 'DIR01.TXT' to 'DIR01.BAK'...\r\n\r\n"
                "\aERROR! Could not open temporary file 'DIR01.TMP'\r\n\r\n");
  EXPECT_EQ(second.errors,
            "veldrix: another run holds 'DIR01.TMP' locked; it is left to "
            "that run\n"
            "veldrix: no backup of 'DIR01.TXT' was made, as its temporary "
            "file 'DIR01.TMP' could not be opened\n");
  EXPECT_EQ(read_file("DIR01"), k_cleaned);
  EXPECT_EQ(read_file("DIR01.BAK"), k_primary);
  EXPECT_EQ(read_file("DIR01.TXT"), other);
  EXPECT_EQ(names_in("."),
            (std::set<std::string>{"DIR01", "DIR01.BAK", "DIR01.TXT"}));
}

// Once the temporary file is opened and locked, a backup that fails
// leaves it as it was: a leftover of an earlier pass (it may hold cleaned
// lines that a failed copy back kept) keeps its lines, and one the pass
// made goes again.
TEST_F(RunInDirectory, BackupThatFailsLeavesTheTemporaryFileAsItWas) {
  const std::string leftover = "cleaned lines of an earlier pass\r\n";
  struct Row {
    const char* what;
    const char* filedir;
    bool temp_there;
    bool read_only_backup;
    bool interpreter_fails_to_start;
    int status;
  };
  const Row rows[] = {
      {"backup onto the FileDir itself", "DIR01.BAK", false, false, false, 1},
      {"backup onto the FileDir itself", "DIR01.BAK", true, false, false, 1},
      {"read-only backup", "DIR01", true, true, false, 1},
      {"interpreter that cannot start", "DIR01", true, false, true, 4},
      {"interpreter that cannot start", "DIR01", false, false, true, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.what) +
                 (row.temp_there ? ", .TMP there" : ""));
    empty_directory();
    write_file(row.filedir, k_primary);
    std::set<std::string> names{row.filedir};
    if (row.temp_there) {
      write_file("DIR01.TMP", leftover);
      names.insert("DIR01.TMP");
    }
    if (row.read_only_backup) {
      write_file("DIR01.BAK", "old backup\r\n");
      std::filesystem::permissions("DIR01.BAK",
                                   std::filesystem::perms::owner_read);
      names.insert("DIR01.BAK");
    }
    FakeOs os;
    os.input = std::string(10, ' ');
    if (row.interpreter_fails_to_start) {
      os.env = {"COMSPEC=/nowhere/shell"};
      os.child_result = ChildResult{ChildResult::Start::failed, -1};
    }
    EXPECT_EQ(run_program(os, {"-n", row.filedir}), row.status);
    EXPECT_EQ(names_in("."), names);
    EXPECT_EQ(read_file(row.filedir), k_primary);
    if (row.temp_there) {
      EXPECT_EQ(read_file("DIR01.TMP"), leftover);
    }
  }
}

// Another run finishes between this run's open of the FileDir and its
// lock: it renames its cleaned copy over the FileDir and leaves its backup
// of the original. This run holds only the old file, which is no longer
// the FileDir: it must not back up the other run's cleaned lines over that
// backup, nor clean anything.
TEST_F(RunInDirectory, FileDirReplacedBeforeItsLockIsLeftAlone) {
  write_file("DIR01", k_primary);
  write_file("DIR01.BAK", "the other run's backup\r\n");
  FakeOs os;
  os.input = std::string(10, ' ');
  bool replaced = false;
  os.before_lock = [&](const std::string& path) {
    if (!replaced && path.ends_with("/DIR01")) {
      replaced = true;
      write_file("DIR01.NEW", k_cleaned);
      // The system's own rename, which may replace a file held open.
      const std::string folder = path.substr(0, path.size() - 5);
      EXPECT_EQ(system_os().rename_file(folder + "DIR01.NEW", path),
                SysError::none);
    }
  };
  EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 1);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(
      os.output,
      k_banner + "\aERROR! Could not open PCBoard FileDir 'DIR01'\r\n\r\n");
  EXPECT_EQ(os.errors,
            "veldrix: 'DIR01' was replaced by another program while it was "
            "opened; it is left as it is\n");
  EXPECT_EQ(read_file("DIR01"), k_cleaned);
  EXPECT_EQ(read_file("DIR01.BAK"), "the other run's backup\r\n");
  EXPECT_EQ(names_in("."), (std::set<std::string>{"DIR01", "DIR01.BAK"}));
}

TEST_F(RunInDirectory, RelativeNamesFailOnceTheWorkingDirectoryIsGone) {
  write_file("DIR01", k_primary);
  FakeOs os;
  os.input = std::string(10, ' ');
  os.working_directory_gone = true;
  EXPECT_EQ(run_program(os, {"-n", "DIR01"}), 1);
  EXPECT_EQ(
      os.output,
      k_banner + "\aERROR! Could not open PCBoard FileDir 'DIR01'\r\n\r\n");
  // From the root, the same file is still found.
  FakeOs from_root;
  from_root.input = std::string(10, ' ');
  from_root.working_directory_gone = true;
  EXPECT_EQ(run_program(from_root, {"-n", "-b", m_temp.path() + "/DIR01"}), 0);
  EXPECT_EQ(read_file("DIR01"), k_cleaned);
}

TEST(PrintCount, FollowsALabelOnTheSameLine) {
  FakeOs os;
  {
    Console console(os);
    console.print_text("Total records processed:");
    print_count(console, 1234);
    console.print_text("Total comments removed:");
    print_count(console, 16777216);
    EXPECT_EQ(console.column(), 1);
  }
  EXPECT_EQ(os.output,
            "Total records processed: 1234 \r\n"
            "Total comments removed: 1.677722E+07 \r\n");
}

TEST(PrintCount, IsOneItemUnderTheFitRule) {
  FakeOs os;
  {
    Console console(os);
    // " 1234 " has six characters: after 74 it just fits, after 75 the
    // whole item moves to the next line.
    console.print_text(std::string(74, 'a'));
    print_count(console, 1234);
    console.print_text(std::string(75, 'b'));
    print_count(console, 1234);
  }
  EXPECT_EQ(os.output, std::string(74, 'a') + " 1234 \r\n" +
                           std::string(75, 'b') + "\r\n 1234 \r\n");
}

}  // namespace
}  // namespace veldrix
