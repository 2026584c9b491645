// What only the Windows seam does, on the real system: the replace that
// COPY relies on where the system cannot rename an open file, the
// read-only attribute, sharing modes of other programs, names in the OEM
// code page, the command line a child gets, the key bytes of console
// input, and the console's code page. What both systems promise is
// os_contract_test.cc. Built on Windows only.

#include "os/windows/windows_os.h"
#include "os/windows/windows_console.h"
#include "os/windows/windows_process.h"
#include "os/windows/windows_text.h"

#include <gtest/gtest.h>
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "files/channels.h"
#include "files/file_names.h"
#include "files/side_files.h"
#include "reports/file_reasons.h"
#include "terminal/keyboard.h"
#include "testing/failure_checks.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "testing/standard_streams.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"
#include "values/text.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

class WindowsSeam : public InTestDirectory {
 protected:
  WindowsSeam() : InTestDirectory("vw") {}

  // The folder's names as the seam gives them, in the code page's letters
  // (the fixture's own listing spells them as the C++ library does).
  std::set<std::string> listing() const {
    std::vector<std::string> names;
    EXPECT_EQ(m_os.list_directory(m_dir, &names), SysError::none);
    return std::set<std::string>(names.begin(), names.end());
  }

  std::string read_handle(int handle) { return read_rest(m_os, handle); }
  bool read_only_on_disk(const std::string& name) const {
    const DWORD attributes = GetFileAttributesW(wide_path(path(name)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  }

  // A board's handle on `name`: it reads the file and lets others read,
  // write, rename and delete it, so that the seam's rename cannot replace
  // the file in one step and only its last resort does.
  HANDLE open_as_board(const std::string& name) const {
    return CreateFileW(wide_path(path(name)).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
  }

  // What a lock that the seam takes on the file at host path `file` meets
  // (`locked` while another handle holds one), or what its open met.
  SysError lock_met(const std::string& file) {
    int probe = -1;
    SysError error = m_os.open_write(file, &probe);
    if (error != SysError::none) {
      return error;
    }
    error = m_os.lock_file(probe);
    EXPECT_EQ(m_os.close_file(probe), SysError::none);
    return error;
  }

  Os& m_os = system_os();
};

TEST_F(WindowsSeam, RenameReplacesAFileThatTheRunHoldsOpenAndLocked) {
  write("DIR01", "old\r\n");
  write("NEW", "new\r\n");
  int reading = -1;
  int lock = -1;
  ASSERT_EQ(m_os.open_read(path("DIR01"), &reading), SysError::none);
  ASSERT_EQ(m_os.duplicate_handle(reading, &lock), SysError::none);
  ASSERT_EQ(m_os.lock_file(lock), SysError::none);
  FileStatus before;
  ASSERT_EQ(m_os.file_status(path("DIR01"), &before), SysError::none);

  EXPECT_EQ(m_os.rename_file(path("NEW"), path("DIR01")), SysError::none);
  EXPECT_EQ(read("DIR01"), "new\r\n");
  // The handles still hold the old file, whole.
  EXPECT_EQ(read_handle(reading), "old\r\n");
  FileStatus after;
  ASSERT_EQ(m_os.file_status(path("DIR01"), &after), SysError::none);
  EXPECT_FALSE(same_file_unchanged(before, after));
  EXPECT_EQ(m_os.close_file(reading), SysError::none);
  EXPECT_EQ(m_os.close_file(lock), SysError::none);
  // Where the old file had to move aside first, it went with its handles.
  EXPECT_EQ(listing(), (std::set<std::string>{"DIR01"}));

  // A new name, and a read-only destination, which stays as it was.
  write("A", "a");
  EXPECT_EQ(m_os.rename_file(path("A"), path("FRESH")), SysError::none);
  EXPECT_EQ(read("FRESH"), "a");
  write("B", "b");
  fs::permissions(
      path("FRESH"),
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
      fs::perm_options::remove);
  EXPECT_EQ(m_os.rename_file(path("B"), path("FRESH")),
            SysError::access_denied);
  EXPECT_EQ(read("FRESH"), "a");
  EXPECT_EQ(read("B"), "b");
}

TEST_F(WindowsSeam, RenameLetsGoOfTheRunsOwnLockAndReplacesInOneStep) {
  // As a pass leaves the FileDir at its copy back: the line channel
  // closed, the lock on its duplicate still held.
  write("DIR01", "old\r\n");
  write("NEW", "new\r\n");
  int reading = -1;
  int lock = -1;
  ASSERT_EQ(m_os.open_read(path("DIR01"), &reading), SysError::none);
  ASSERT_EQ(m_os.duplicate_handle(reading, &lock), SysError::none);
  ASSERT_EQ(m_os.lock_file(lock), SysError::none);
  ASSERT_EQ(m_os.close_file(reading), SysError::none);
  int unrelated = -1;
  write("OTHER", "other");
  ASSERT_EQ(m_os.open_read(path("OTHER"), &unrelated), SysError::none);
  ASSERT_EQ(m_os.lock_file(unrelated), SysError::none);

  bool moved_aside = false;
  set_after_move_aside_hook([&](const std::string&) {
    moved_aside = true;
    return true;
  });
  EXPECT_EQ(m_os.rename_file(path("NEW"), path("DIR01")), SysError::none);
  set_after_move_aside_hook(nullptr);
  EXPECT_EQ(read("DIR01"), "new\r\n");
  // Nothing was moved aside, not even for a moment: the name held the old
  // file or the new one throughout.
  EXPECT_FALSE(moved_aside);
  EXPECT_EQ(listing(), (std::set<std::string>{"DIR01", "OTHER"}));
  // Let go of (or, where the system renames open files, still open): its
  // close succeeds either way, once; a new open takes its number anew.
  EXPECT_EQ(m_os.close_file(lock), SysError::none);
  EXPECT_EQ(m_os.close_file(lock), SysError::other);
  // A hold on another file is not touched.
  EXPECT_EQ(read_handle(unrelated), "other");
  EXPECT_EQ(m_os.close_file(unrelated), SysError::none);
}

// Another program holds the FileDir open, sharing its deletion, so that
// only the last resort replaces it; a hook stops or disturbs the replace
// right after the old file moved aside.
TEST_F(WindowsSeam, LastResortReplaceKeepsTheOldFileWholeWhateverStopsIt) {
  struct Row {
    const char* what;
    bool go_on;          // false: stopped there, as by a crash
    bool take_the_name;  // another program makes DIR01 meanwhile
    bool source_goes;    // the new file is gone before its move in
    SysError result;
    const char* dir01;  // what DIR01 holds afterwards ("" missing)
    bool old_aside;     // the old file is left under its side name
  };
  const Row rows[] = {
      {"undisturbed", true, false, false, SysError::none, "new", false},
      {"stopped after the move aside", false, false, false, SysError::other, "",
       true},
      {"move in fails, move back done", true, false, true, SysError::not_found,
       "old", false},
      {"name taken meanwhile", true, true, false, SysError::exists, "theirs",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& name : listing()) {
      fs::remove(path(name));
    }
    write("DIR01", "old");
    write("NEW", "new");
    HANDLE board = open_as_board("DIR01");
    ASSERT_NE(board, INVALID_HANDLE_VALUE);
    std::string side;
    set_after_move_aside_hook([&](const std::string& aside) {
      side = aside;
      // The old file is locked while it stands aside: a later run must not
      // take it for a leftover.
      EXPECT_EQ(lock_met(aside), SysError::locked);
      if (row.take_the_name) {
        write("DIR01", "theirs");
      }
      if (row.source_goes) {
        fs::remove(path("NEW"));
      }
      return row.go_on;
    });
    EXPECT_EQ(m_os.rename_file(path("NEW"), path("DIR01")), row.result);
    set_after_move_aside_hook(nullptr);
    // A finished replace marks its old file done before it deletes it:
    // what the board's handle keeps of it meanwhile is never taken for the
    // old file of a replace that did not finish, even once the FileDir is
    // gone.
    if (row.result == SysError::none) {
      for (const std::string& name : listing()) {
        EXPECT_FALSE(is_side_file_of(name, "DIR01", true)) << name;
      }
      FakeOs later;
      ASSERT_TRUE(fs::remove(path("DIR01")));
      EXPECT_EQ(put_back_replaced_file(later, path("DIR01"), "DIR01"), "");
      EXPECT_FALSE(fs::exists(path("DIR01")));
      write("DIR01", "new");
    }
    CloseHandle(board);
    ASSERT_FALSE(side.empty()) << "the last resort was not taken";
    const std::string side_name = side.substr(side.rfind('/') + 1);
    EXPECT_EQ(side_name.substr(0, 18), ".DIR01.veldrix-old");
    EXPECT_EQ(fs::exists(path("DIR01")), row.dir01[0] != '\0');
    if (row.dir01[0] != '\0') {
      EXPECT_EQ(read("DIR01"), row.dir01);
    }
    EXPECT_EQ(listing().count(side_name) == 1, row.old_aside);
    if (row.old_aside) {
      EXPECT_EQ(read(side_name), "old");
      // Unlocked now: a later run may put it back or sweep it.
      EXPECT_EQ(lock_met(side), SysError::none);
    }
    // The next run that asks for the missing name puts the old file back.
    if (row.dir01[0] == '\0') {
      FakeOs os;
      EXPECT_EQ(put_back_replaced_file(os, path("DIR01"), "DIR01"),
                path("DIR01"));
      EXPECT_EQ(read("DIR01"), "old");
      EXPECT_EQ(listing(), (std::set<std::string>{"DIR01", "NEW"}));
      EXPECT_NE(os.errors.find("'DIR01' was missing"), std::string::npos);
    }
  }
}

// A run that opens the FileDir while another run stands between the two
// steps of its last resort finds the name missing for a moment: it is told
// so, and of the old file aside, rather than a bare "no such file".
TEST_F(WindowsSeam, AnOpenBetweenTheTwoStepsSaysTheFileIsBeingReplaced) {
  write("DIR01", "old");
  write("NEW", "new");
  HANDLE board = open_as_board("DIR01");
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  std::string side;
  std::string reason;
  set_after_move_aside_hook([&](const std::string& aside) {
    side = aside;
    FakeOs os;
    const Drives drives(os);
    Channels channels(os, drives);
    const Status opened = channels.open_input(path("DIR01"), 1);
    EXPECT_FALSE(opened.ok()) << "opened";
    EXPECT_EQ(opened.kind(), FailureKind::file_not_found);
    reason = open_failure_reason(opened, channels.last_open());
    return true;
  });
  EXPECT_EQ(m_os.rename_file(path("NEW"), path("DIR01")), SysError::none);
  set_after_move_aside_hook(nullptr);
  CloseHandle(board);
  ASSERT_FALSE(side.empty()) << "the last resort was not taken";
  EXPECT_EQ(reason,
            "no such file at this moment: another run is replacing it, and "
            "its old file stands aside, locked, as '" +
                side + "'; run again once that run is done");
  EXPECT_EQ(read("DIR01"), "new");
}

// A kill between the two steps of the last resort. The child process that
// gtest starts for the death test runs the replace on this test's folder
// (named to it through the environment, as it runs the test from its start
// and so makes a folder of its own) and is killed right after the old file
// moved aside. The system then closes what the child held: the old file stands
// aside, unlocked, and the next open of the FileDir puts it back.
TEST_F(WindowsSeam, KillAfterTheMoveAsideLeavesAFileDirTheNextOpenPutsBack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const wchar_t* const k_folder = L"VELDRIX_TEST_KILL_FOLDER";
  if (GetEnvironmentVariableW(k_folder, nullptr, 0) == 0) {
    ASSERT_TRUE(SetEnvironmentVariableW(k_folder, wide_path(m_dir).c_str()));
  }
  write("DIR01", "old\r\n");
  write("NEW", "new\r\n");
  // Another program holds it open, so that only the last resort replaces.
  HANDLE board = open_as_board("DIR01");
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  EXPECT_EXIT(
      {
        wchar_t folder[MAX_PATH];
        GetEnvironmentVariableW(k_folder, folder, MAX_PATH);
        const std::string dir = seam_path(folder);
        // What the child made for itself before goes, as the kill leaves
        // it no time to.
        CloseHandle(board);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
        set_after_move_aside_hook([](const std::string&) {
          TerminateProcess(GetCurrentProcess(), 9);
          return true;
        });
        // The process ends in the middle of it, as a kill ends it.
        (void)system_os().rename_file(dir + "/NEW", dir + "/DIR01");
      },
      ::testing::ExitedWithCode(9), "");
  SetEnvironmentVariableW(k_folder, nullptr);
  CloseHandle(board);
  std::set<std::string> names = listing();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names.count("NEW"), 1u);
  const std::string side = *names.begin();
  EXPECT_TRUE(is_side_file_of(side, "DIR01", true)) << side;
  EXPECT_EQ(read(side), "old\r\n");

  FakeOs os;
  const Drives drives(os);
  Channels channels(os, drives);
  ASSERT_TRUE(succeeded(channels.open_input(path("DIR01"), 1)));
  Text line;
  EXPECT_EQ(channels.next_line(1, line), "old");
  channels.close_channel(1);
  EXPECT_EQ(listing(), (std::set<std::string>{"DIR01", "NEW"}));
  EXPECT_NE(os.errors.find("' was missing: its old file stood aside as '" +
                           path(side) + "'"),
            std::string::npos);
}

TEST_F(WindowsSeam, ReadOnlyAttributeIsAModeWithoutWriteBits) {
  write("RO", "keep");
  write("RW", "free");
  fs::permissions(
      path("RO"),
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
      fs::perm_options::remove);
  FileStatus status;
  ASSERT_EQ(m_os.file_status(path("RO"), &status), SysError::none);
  EXPECT_EQ(status.mode, 0444u);
  EXPECT_TRUE(status.is_regular);
  ASSERT_EQ(m_os.file_status(path("RW"), &status), SysError::none);
  EXPECT_EQ(status.mode, 0666u);
  int handle = -1;
  EXPECT_EQ(m_os.open_write(path("RO"), &handle), SysError::access_denied);
  EXPECT_EQ(read("RO"), "keep");

  // Made without write bits, the new file is read-only on disk, yet its
  // own handle writes; giving it write bits again clears the attribute.
  ASSERT_EQ(m_os.create_exclusive(path("NEW"), 0444, &handle), SysError::none);
  std::size_t put = 0;
  EXPECT_EQ(m_os.write_file(handle, "xyz", 3, &put), SysError::none);
  EXPECT_EQ(put, 3u);
  EXPECT_TRUE(read_only_on_disk("NEW"));
  EXPECT_EQ(m_os.set_owner_and_mode(handle, k_same_owner, 0, 0600),
            SysError::none);
  EXPECT_FALSE(read_only_on_disk("NEW"));
  EXPECT_EQ(m_os.set_owner_and_mode(handle, k_same_owner, 0, 0444),
            SysError::none);
  ASSERT_EQ(m_os.handle_status(handle, &status), SysError::none);
  EXPECT_EQ(status.mode, 0444u);
  EXPECT_EQ(status.size, 3u);
  EXPECT_EQ(m_os.close_file(handle), SysError::none);
  EXPECT_EQ(read("NEW"), "xyz");
}

TEST_F(WindowsSeam, FilesAreSharedWithABoardThatWritesMeanwhile) {
  write("DIR01", "first\r\n");
  // The board's own handle: writing, sharing reads and writes only.
  HANDLE board = CreateFileW(wide_path(path("DIR01")).c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  int reading = -1;
  ASSERT_EQ(m_os.open_read(path("DIR01"), &reading), SysError::none);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(board, "second\r\n", 8, &written, nullptr));
  EXPECT_EQ(read_handle(reading), "first\r\nsecond\r\n");
  // A write handle of ours shares too, and both see the same file.
  int writing = -1;
  ASSERT_EQ(m_os.open_write(path("DIR01"), &writing), SysError::none);
  FileStatus ours;
  FileStatus theirs;
  ASSERT_EQ(m_os.handle_status(writing, &ours), SysError::none);
  ASSERT_EQ(m_os.handle_status(reading, &theirs), SysError::none);
  EXPECT_EQ(ours.inode, theirs.inode);
  EXPECT_EQ(ours.device, theirs.device);
  EXPECT_EQ(ours.size, 15u);
  EXPECT_EQ(m_os.close_file(writing), SysError::none);
  EXPECT_EQ(m_os.close_file(reading), SysError::none);
  CloseHandle(board);

  // A program that denies writing to others keeps our writes out.
  HANDLE denying =
      CreateFileW(wide_path(path("DIR01")).c_str(), GENERIC_READ,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(denying, INVALID_HANDLE_VALUE);
  EXPECT_EQ(m_os.open_write(path("DIR01"), &writing), SysError::locked);
  ASSERT_EQ(m_os.open_read(path("DIR01"), &reading), SysError::none);
  EXPECT_EQ(m_os.close_file(reading), SysError::none);
  CloseHandle(denying);
}

TEST_F(WindowsSeam, DrivesAndNamesInTheOemCodePage) {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) {
      EXPECT_EQ(m_os.drive_root(letter), "") << letter;
      break;
    }
  }

  // 81h is u with two dots in code page 437; E1h is sharp s.
  const std::string name =
      "\x81"
      "BER\xe1";
  int handle = -1;
  ASSERT_EQ(m_os.create_exclusive(path(name), 0666, &handle), SysError::none);
  EXPECT_EQ(m_os.close_file(handle), SysError::none);
  EXPECT_TRUE(fs::exists(fs::path(m_dir) / fs::path(L"\u00fcBER\u00df")));
  EXPECT_EQ(listing(), (std::set<std::string>{name}));
  // A name in other letters is the same file.
  FileStatus status;
  EXPECT_EQ(m_os.file_status(path("\x9a"
                                  "ber\xe1"),
                             &status),
            SysError::none);
}

TEST(WindowsProcess, EachArgumentComesBackWholeFromTheChildsCommandLine) {
  const std::wstring arguments[] = {
      L"/C",
      L"COPY C:\\PCB\\DIR01.TMP C:\\PCB\\DIR01 >NUL",
      L"",
      L"two  spaces",
      L"a\"quote",
      L"trailing\\",
      L"trailing\\ and space\\",
      L"\\\\\"x",
      L"tab\there",
  };
  std::wstring line;
  append_command_line_argument(&line, L"C:\\Program Files\\4DOS\\4NT.EXE");
  for (const std::wstring& argument : arguments) {
    append_command_line_argument(&line, argument);
  }
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
  ASSERT_NE(split, nullptr);
  ASSERT_EQ(count, static_cast<int>(std::size(arguments)) + 1);
  EXPECT_EQ(std::wstring(split[0]), L"C:\\Program Files\\4DOS\\4NT.EXE");
  for (int i = 1; i < count; ++i) {
    EXPECT_EQ(std::wstring(split[i]), arguments[i - 1]) << i;
  }
  LocalFree(split);
}

TEST(WindowsProcess, SystemInterpreterIsKnownByItsFileName) {
  struct Row {
    const char* path;
    bool system;
  };
  const Row rows[] = {
      {"C:\\WINDOWS\\system32\\cmd.exe", true},
      {"c:/windows/SYSTEM32/CMD.EXE", true},
      {"cmd.exe", true},
      {"D:\\CMD", true},
      {"C:\\4DOS\\4DOS.COM", false},
      {"C:\\TOOLS\\mycmd.exe", false},
      {"C:\\cmd.exe\\shell.exe", false},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(system_os().is_system_interpreter(row.path), row.system);
  }
}

TEST(WindowsProcess, EnvironmentNamesInCapitals) {
  ASSERT_TRUE(SetEnvironmentVariableW(L"VeldrixProbe", L"C:\\Pcb\x00fc"));
  std::vector<std::string> entries = system_os().environment();
  SetEnvironmentVariableW(L"VeldrixProbe", nullptr);
  EXPECT_NE(std::find(entries.begin(), entries.end(),
                      std::string("VELDRIXPROBE=C:\\Pcb\x81")),
            entries.end());
}

INPUT_RECORD key(WORD virtual_key, wchar_t character, DWORD state = 0,
                 bool down = true, WORD repeats = 1) {
  INPUT_RECORD record;
  std::memset(&record, 0, sizeof record);
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeats;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

TEST(WindowsConsole, KeyEventsGiveOneKeyOfThePortableKeyboardEach) {
  struct Row {
    const char* what;
    INPUT_RECORD record;
    std::vector<int> keys;  // what the portable keyboard's polls give
  };
  const Row rows[] = {
      {"a", key('A', L'a'), {'a'}},
      {"Enter", key(VK_RETURN, L'\r'), {13}},
      {"Ctrl-C", key('C', 3, LEFT_CTRL_PRESSED), {3}},
      {"Escape", key(VK_ESCAPE, 27), {27}},
      {"Escape without its character", key(VK_ESCAPE, 0), {27}},
      {"cursor up", key(VK_UP, 0), {0}},
      {"F1", key(VK_F1, 0), {0}},
      {"Alt-A", key('A', L'a', LEFT_ALT_PRESSED), {0}},
      {"AltGr", key('Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED), {'@'}},
      {"e acute", key('E', L'\u00e9'), {0x82}},
      {"euro, not in the code page", key('E', L'\u20ac'), {0}},
      {"repeated", key('X', L'x', 0, true, 3), {'x', 'x', 'x'}},
      {"repeated arrow", key(VK_LEFT, 0, 0, true, 2), {0, 0}},
      {"let go", key('A', L'a', 0, false), {}},
      {"Shift alone", key(VK_SHIFT, 0, SHIFT_PRESSED), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FakeOs os;
    os.input_terminal = true;
    os.key_bursts.push_back(console_key_bytes(row.record));
    // A key after it shows that nothing of the first is left over.
    os.key_bursts.push_back("!");
    Keyboard keyboard(os, true);
    std::vector<int> keys;
    for (int polls = 0; polls < 10000 && keyboard.keys_taken() < 20; ++polls) {
      const std::uint64_t before = keyboard.keys_taken();
      const int got = keyboard.poll_key().key;
      if (keyboard.keys_taken() != before) {
        if (got == '!') {
          break;
        }
        keys.push_back(got);
      }
      os.clock_ms += 10;
    }
    EXPECT_EQ(keys, row.keys);
  }
  INPUT_RECORD mouse;
  std::memset(&mouse, 0, sizeof mouse);
  mouse.EventType = MOUSE_EVENT;
  EXPECT_EQ(console_key_bytes(mouse), "");
}

// The run's bytes reach a console as code page 437, as a DOS screen showed
// them, whatever the console's own code page; the console gets its own
// back while a child runs and when the run ends. (The first console the
// process writes to is the one whose code page and modes are kept.)
TEST(WindowsConsole, OutputIsCodePage437AndTheConsoleGetsItsOwnBack) {
  StandardStreams streams;
  ASSERT_TRUE(streams.on_terminal(80, 25));
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(SetConsoleOutputCP(1252));
  DWORD modes_before = 0;
  ASSERT_TRUE(GetConsoleMode(out, &modes_before));
  streams.shown();
  // 9Bh is a cent sign in code page 437, an angle quote in 1252.
  EXPECT_EQ(system_os().write_output("\x9bz\r\n"), SysError::none);
  EXPECT_EQ(GetConsoleOutputCP(), 437u);
  EXPECT_NE(streams.shown().find("\xc2\xa2z"), std::string::npos);
  restore_console_output();
  EXPECT_EQ(GetConsoleOutputCP(), 1252u);
  DWORD modes_after = 0;
  ASSERT_TRUE(GetConsoleMode(out, &modes_after));
  EXPECT_EQ(modes_after, modes_before);
}

}  // namespace
}  // namespace veldrix
