// What every implementation of the `Os` seam promises, run against the real
// system of this build (POSIX natively, Windows under wine) and against an
// `OsWrapper` over it, so that the two systems cannot drift apart unseen.
// One file for both builds: an expectation differs by system only where
// os.h says that the systems differ, and then it says which.

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "os/windows/windows_os.h"
#include "os/windows/windows_text.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "os/os.h"
#include "testing/standard_streams.h"
#include "testing/terminating_signals.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr bool k_windows = true;
#else
constexpr bool k_windows = false;
#endif

// Another program's open of a file, with a lock of its own on some of its
// bytes, made without the seam: record locks on POSIX, LockFileEx on
// Windows.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& path) {
#if defined(_WIN32)
    m_file = CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
#endif
  }
  ~OtherProgram() {
#if defined(_WIN32)
    CloseHandle(m_file);
#else
    ::close(m_fd);
#endif
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // A lock on `length` bytes from `start`, for writing or for reading.
  bool lock(std::uint64_t start, std::uint64_t length, bool for_writing) {
#if defined(_WIN32)
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(start & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(start >> 32);
    return LockFileEx(m_file,
                      LOCKFILE_FAIL_IMMEDIATELY |
                          (for_writing ? LOCKFILE_EXCLUSIVE_LOCK : 0),
                      0, static_cast<DWORD>(length), 0, &where) != FALSE;
#else
    struct flock range {};
    range.l_type = for_writing ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(start);
    range.l_len = static_cast<off_t>(length);
    return ::fcntl(m_fd, F_SETLK, &range) == 0;
#endif
  }

 private:
#if defined(_WIN32)
  HANDLE m_file = INVALID_HANDLE_VALUE;
#else
  int m_fd = -1;
#endif
};

struct SystemItself {
  static Os& os() { return system_os(); }
};

// The wrapper that every fake builds on must hand each call to the call of
// the same name.
struct ThroughWrapper {
  static Os& os() {
    static OsWrapper wrapper(system_os());
    return wrapper;
  }
};

template <typename Implementation>
class OsContract : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return m_dir + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    write_file(path(name), bytes);
  }
  std::string read(const std::string& name) const {
    return read_file(path(name));
  }
  std::set<std::string> listing() {
    std::vector<std::string> names;
    EXPECT_EQ(m_os.list_directory(m_dir, &names), SysError::none);
    return std::set<std::string>(names.begin(), names.end());
  }
  std::string read_handle(int handle) { return read_rest(m_os, handle); }
  void put(int handle, const std::string& bytes) {
    std::size_t put = 0;
    EXPECT_EQ(m_os.write_file(handle, bytes.data(), bytes.size(), &put),
              SysError::none);
    EXPECT_EQ(put, bytes.size());
  }
  // A symbolic link, where this system lets the test make one (Windows
  // asks for a right or developer mode, and wine makes none).
  bool make_symlink(const std::string& target, const std::string& name) {
#if defined(_WIN32)
    const std::wstring link = wide_path(path(name));
    CreateSymbolicLinkW(link.c_str(), wide_text(target).c_str(),
                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    FileStatus status;
    return m_os.link_status(path(name), &status) == SysError::none &&
           status.is_symlink;
#else
    std::error_code error;
    fs::create_symlink(target, path(name), error);
    return !error;
#endif
  }
  void take_write_bits(const std::string& name) {
    fs::permissions(path(name),
                    fs::perms::owner_write | fs::perms::group_write |
                        fs::perms::others_write,
                    fs::perm_options::remove);
  }

  Os& m_os = Implementation::os();
  TestTempDir m_temp{"voc"};
  std::string m_dir = m_temp.path();
};

using Implementations = ::testing::Types<SystemItself, ThroughWrapper>;
TYPED_TEST_SUITE(OsContract, Implementations);

// Every call that takes a name tells a missing file from a missing folder
// on the way (or a plain file where a folder must be) by the same errors on
// every system, though POSIX itself gives one error for both.
TYPED_TEST(OsContract, NamesThatLeadNowhereFailAlikeEverywhere) {
  this->write("FILE", "data");
  ASSERT_TRUE(fs::create_directory(this->path("SUB")));
  Os& os = this->m_os;
  struct Row {
    const char* name;
    SysError error;
    bool no_folder;  // a create there fails too
  };
  const Row rows[] = {
      {"MISSING", SysError::not_found, false},
      {"SUB/MISSING", SysError::not_found, false},
      {"NOPE/MISSING", SysError::path_not_found, true},
      {"FILE/MISSING", SysError::path_not_found, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = this->path(row.name);
    int handle = -1;
    FileStatus status;
    std::string target;
    std::vector<std::string> names;
    EXPECT_EQ(os.open_read(name, &handle), row.error);
    EXPECT_EQ(os.open_write(name, &handle), row.error);
    if (row.no_folder) {
      EXPECT_EQ(os.open_append(name, &handle), row.error);
    }
    EXPECT_EQ(os.file_status(name, &status), row.error);
    EXPECT_EQ(os.link_status(name, &status), row.error);
    EXPECT_EQ(os.read_link(name, &target), row.error);
    EXPECT_EQ(os.remove_file(name), row.error);
    EXPECT_EQ(os.rename_file(name, this->path("TO")), row.error);
    EXPECT_EQ(os.move_file(name, this->path("TO")), row.error);
    EXPECT_EQ(os.link_file(name, this->path("TO")), row.error);
    if (row.no_folder) {
      EXPECT_EQ(os.create_exclusive(name, 0666, &handle), row.error);
      EXPECT_EQ(os.rename_file(this->path("FILE"), name), row.error);
      EXPECT_EQ(os.move_file(this->path("FILE"), name), row.error);
      EXPECT_EQ(os.link_file(this->path("FILE"), name), row.error);
    }
  }
  EXPECT_EQ(this->listing(), (std::set<std::string>{"FILE", "SUB"}));
}

TYPED_TEST(OsContract, OnlyPlainFilesOpenAndACreateNeverTakesAName) {
  Os& os = this->m_os;
  ASSERT_TRUE(fs::create_directory(this->path("DIR")));
  this->write("FILE", "data");
  int handle = -1;
  EXPECT_EQ(os.open_read(this->path("DIR"), &handle), SysError::is_directory);
  EXPECT_EQ(os.open_write(this->path("DIR"), &handle), SysError::is_directory);
  EXPECT_EQ(os.create_exclusive(this->path("DIR"), 0666, &handle),
            SysError::exists);
  EXPECT_EQ(os.create_exclusive(this->path("FILE"), 0666, &handle),
            SysError::exists);
  EXPECT_EQ(this->read("FILE"), "data");
  FileStatus status;
  ASSERT_EQ(os.file_status(this->path("DIR"), &status), SysError::none);
  EXPECT_TRUE(status.is_directory);
  EXPECT_FALSE(status.is_regular);
  ASSERT_EQ(os.file_status(this->path("FILE"), &status), SysError::none);
  EXPECT_TRUE(status.is_regular);
  EXPECT_FALSE(status.is_symlink);
  EXPECT_EQ(status.size, 4u);
  EXPECT_EQ(status.link_count, 1u);

  // A device is no plain file: a read of it could block the run or never
  // end a line, and its name is taken in every folder.
  const std::string device = k_windows ? this->path("NUL") : "/dev/null";
  EXPECT_EQ(os.open_read(device, &handle), SysError::not_a_file);
  EXPECT_EQ(os.open_write(device, &handle), SysError::not_a_file);
  EXPECT_EQ(os.open_append(device, &handle), SysError::not_a_file);
  EXPECT_EQ(os.open_append(this->path("DIR"), &handle),
            SysError::is_directory);
  EXPECT_EQ(os.create_exclusive(device, 0666, &handle), SysError::exists);
}

// A log that several runs add to: each write lands at the end as the file
// is then, the writes of other handles included, and nothing is lost.
TYPED_TEST(OsContract, AppendsGoToTheEndWhateverOthersWrote) {
  Os& os = this->m_os;
  int first = -1;
  ASSERT_EQ(os.open_append(this->path("LOG"), &first), SysError::none);
  this->put(first, "one\n");
  int second = -1;
  ASSERT_EQ(os.open_append(this->path("LOG"), &second), SysError::none);
  this->put(second, "two\n");
  this->put(first, "three\n");
  EXPECT_EQ(os.close_file(second), SysError::none);
  EXPECT_EQ(os.close_file(first), SysError::none);
  EXPECT_EQ(this->read("LOG"), "one\ntwo\nthree\n");
  // An existing file keeps what it holds.
  ASSERT_EQ(os.open_append(this->path("LOG"), &first), SysError::none);
  this->put(first, "four\n");
  EXPECT_EQ(os.close_file(first), SysError::none);
  EXPECT_EQ(this->read("LOG"), "one\ntwo\nthree\nfour\n");
}

// A handle reads and writes from its own position, which only its reads
// and writes move: a truncate leaves it, as a pass's .TMP relies on.
TYPED_TEST(OsContract, HandlesReadWriteAndTruncateFromTheirOwnPosition) {
  Os& os = this->m_os;
  int handle = -1;
  ASSERT_EQ(os.create_exclusive(this->path("NEW"), 0666, &handle),
            SysError::none);
  this->put(handle, "0123456789");
  EXPECT_EQ(os.truncate_file(handle, 2), SysError::none);
  this->put(handle, "x");
  os.start_writeback(handle, 0, 11);
  EXPECT_EQ(os.sync_file(handle), SysError::none);
  FileStatus status;
  ASSERT_EQ(os.handle_status(handle, &status), SysError::none);
  EXPECT_EQ(status.size, 11u);
  EXPECT_EQ(os.close_file(handle), SysError::none);
  // A closed handle is gone: its number is no file of the caller's.
  EXPECT_EQ(os.close_file(handle), SysError::other);
  EXPECT_EQ(this->read("NEW"),
            std::string("01", 2) + std::string(8, '\0') + "x");

  // Opened for writing, a file keeps its bytes until they are written.
  ASSERT_EQ(os.open_write(this->path("NEW"), &handle), SysError::none);
  this->put(handle, "AB");
  EXPECT_EQ(os.close_file(handle), SysError::none);
  EXPECT_EQ(this->read("NEW").substr(0, 3), std::string("AB\0", 3));
  EXPECT_EQ(this->read("NEW").size(), 11u);

  // Reads give what is there, then 0 at the end, as often as asked.
  ASSERT_EQ(os.open_read(this->path("NEW"), &handle), SysError::none);
  char block[4];
  std::size_t got = 0;
  EXPECT_EQ(os.read_file(handle, block, sizeof block, &got), SysError::none);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(this->read_handle(handle).size(), 7u);
  EXPECT_EQ(os.read_file(handle, block, sizeof block, &got), SysError::none);
  EXPECT_EQ(got, 0u);
  // A handle open for reading takes no writes.
  std::size_t put = 1;
  EXPECT_NE(os.write_file(handle, "z", 1, &put), SysError::none);
  EXPECT_EQ(put, 0u);
  EXPECT_EQ(os.close_file(handle), SysError::none);
}

// The system's own copy moves both positions on by what it copied, so that
// the caller's reads and writes carry on from there; where there is no such
// copy it copies nothing, and the caller moves every byte.
TYPED_TEST(OsContract, CopyInSystemLeavesBothPositionsWhereTheCallerGoesOn) {
  Os& os = this->m_os;
  std::string bytes;
  for (int i = 0; i < 5000; ++i) {
    bytes += static_cast<char>('a' + i % 26);
  }
  this->write("FROM", bytes);
  int from = -1;
  int to = -1;
  ASSERT_EQ(os.open_read(this->path("FROM"), &from), SysError::none);
  ASSERT_EQ(os.create_exclusive(this->path("TO"), 0666, &to), SysError::none);
  const std::size_t copied = os.copy_in_system(from, to, 1000);
  EXPECT_LE(copied, 1000u);
  const std::string rest = this->read_handle(from);
  EXPECT_EQ(rest, bytes.substr(copied));
  this->put(to, rest);
  EXPECT_EQ(os.copy_in_system(from, to, 1000), 0u);
  EXPECT_EQ(os.close_file(from), SysError::none);
  EXPECT_EQ(os.close_file(to), SysError::none);
  EXPECT_EQ(this->read("TO"), bytes);
}

// Every open shares the file with every other one (deny-none): a board
// goes on writing, reading and deleting its files while the run has them
// open.
TYPED_TEST(OsContract, FilesAreSharedWithEveryOtherOpen) {
  Os& os = this->m_os;
  this->write("DIR01", "first\r\n");
  int reading = -1;
  int writing = -1;
  ASSERT_EQ(os.open_read(this->path("DIR01"), &reading), SysError::none);
  ASSERT_EQ(os.open_write(this->path("DIR01"), &writing), SysError::none);
  this->put(writing, "FIRST\r\nsecond\r\n");
  EXPECT_EQ(this->read_handle(reading), "FIRST\r\nsecond\r\n");
  FileStatus ours;
  FileStatus theirs;
  ASSERT_EQ(os.handle_status(writing, &ours), SysError::none);
  ASSERT_EQ(os.file_status(this->path("DIR01"), &theirs), SysError::none);
  EXPECT_TRUE(same_file(ours, theirs));
  EXPECT_TRUE(same_file_unchanged(ours, theirs));
  EXPECT_EQ(os.close_file(writing), SysError::none);

  // Deleted while open: the handle still reads its file; the name is gone
  // at once (POSIX) or at the last close (Windows), but gone.
  EXPECT_EQ(os.remove_file(this->path("DIR01")), SysError::none);
  char byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(os.read_file(reading, &byte, 1, &got), SysError::none);
  EXPECT_EQ(os.close_file(reading), SysError::none);
  FileStatus gone;
  EXPECT_EQ(os.file_status(this->path("DIR01"), &gone), SysError::not_found);
  EXPECT_EQ(this->listing(), std::set<std::string>{});
}

// A replace in one step: the name holds the old file or the new one at
// every moment, and a handle open on the old file goes on reading it.
TYPED_TEST(OsContract, RenameReplacesANameWhoseFileIsOpen) {
  Os& os = this->m_os;
  this->write("DIR01", "old\r\n");
  this->write("NEW", "new\r\n");
  int reading = -1;
  ASSERT_EQ(os.open_read(this->path("DIR01"), &reading), SysError::none);
  FileStatus before;
  ASSERT_EQ(os.handle_status(reading, &before), SysError::none);

  EXPECT_EQ(os.rename_file(this->path("NEW"), this->path("DIR01")),
            SysError::none);
  EXPECT_EQ(this->read("DIR01"), "new\r\n");
  EXPECT_EQ(this->read_handle(reading), "old\r\n");
  FileStatus after;
  ASSERT_EQ(os.file_status(this->path("DIR01"), &after), SysError::none);
  EXPECT_FALSE(same_file(before, after));
  EXPECT_EQ(os.close_file(reading), SysError::none);
  EXPECT_EQ(this->listing(), (std::set<std::string>{"DIR01"}));

  // To a free name; and failures leave the name as it was.
  this->write("A", "a");
  EXPECT_EQ(os.rename_file(this->path("A"), this->path("FRESH")),
            SysError::none);
  EXPECT_EQ(this->read("FRESH"), "a");
  ASSERT_TRUE(fs::create_directory(this->path("DIR")));
  this->write("B", "b");
  EXPECT_EQ(os.rename_file(this->path("B"), this->path("DIR")),
            SysError::is_directory);
  EXPECT_TRUE(fs::is_directory(this->path("DIR")));
  EXPECT_EQ(this->read("B"), "b");
  EXPECT_EQ(this->listing(),
            (std::set<std::string>{"B", "DIR", "DIR01", "FRESH"}));
}

// As a pass leaves its FileDir at the copy back: the line channel closed,
// the lock held on a handle of its own. POSIX keeps that handle and its
// lock on the old file; Windows may have to let go of it, and then its
// close does nothing (os.h). Either way the caller closes it once, and the
// new file is nobody's to lock.
TYPED_TEST(OsContract, RenameOverTheRunsOwnLockedFile) {
  Os& os = this->m_os;
  this->write("DIR01", "old\r\n");
  this->write("NEW", "new\r\n");
  int reading = -1;
  int lock = -1;
  bool whole = false;
  ASSERT_EQ(os.open_read(this->path("DIR01"), &reading), SysError::none);
  ASSERT_EQ(os.open_lock_handle(reading, &lock, &whole), SysError::none);
  ASSERT_EQ(os.lock_file(lock), SysError::none);
  EXPECT_EQ(os.close_file(reading), SysError::none);

  EXPECT_EQ(os.rename_file(this->path("NEW"), this->path("DIR01")),
            SysError::none);
  EXPECT_EQ(this->read("DIR01"), "new\r\n");
  int other = -1;
  ASSERT_EQ(os.open_read(this->path("DIR01"), &other), SysError::none);
  EXPECT_EQ(os.lock_file(other), SysError::none);
  EXPECT_EQ(os.close_file(other), SysError::none);
  EXPECT_EQ(os.close_file(lock), SysError::none);
  EXPECT_EQ(this->listing(), (std::set<std::string>{"DIR01"}));
}

TYPED_TEST(OsContract, MoveNeverReplacesAName) {
  Os& os = this->m_os;
  this->write("FROM", "from");
  this->write("TAKEN", "taken");
  int reading = -1;
  ASSERT_EQ(os.open_read(this->path("FROM"), &reading), SysError::none);
  EXPECT_EQ(os.move_file(this->path("FROM"), this->path("TAKEN")),
            SysError::exists);
  EXPECT_EQ(this->read("TAKEN"), "taken");
  EXPECT_EQ(this->read("FROM"), "from");
  EXPECT_EQ(os.move_file(this->path("FROM"), this->path("FREE")),
            SysError::none);
  EXPECT_EQ(this->read_handle(reading), "from");
  EXPECT_EQ(os.close_file(reading), SysError::none);
  EXPECT_EQ(this->listing(), (std::set<std::string>{"FREE", "TAKEN"}));
}

// A kept backup is a second name of the same file; a taken name stays.
TYPED_TEST(OsContract, HardLinksAreSecondNamesThatNeverReplaceAFile) {
  Os& os = this->m_os;
  this->write("DIR01.BAK", "old");
  this->write("TAKEN", "taken");
  EXPECT_EQ(os.link_file(this->path("DIR01.BAK"), this->path("DIR01.BAK.~1~")),
            SysError::none);
  FileStatus first;
  FileStatus second;
  ASSERT_EQ(os.file_status(this->path("DIR01.BAK"), &first), SysError::none);
  ASSERT_EQ(os.file_status(this->path("DIR01.BAK.~1~"), &second),
            SysError::none);
  EXPECT_TRUE(same_file(first, second));
  EXPECT_EQ(second.link_count, 2u);
  EXPECT_EQ(os.link_file(this->path("DIR01.BAK"), this->path("TAKEN")),
            SysError::exists);
  EXPECT_EQ(this->read("TAKEN"), "taken");
}

TYPED_TEST(OsContract, OneLockForEveryHandleOfOneOpenAndNoneForTheData) {
  Os& os = this->m_os;
  this->write("DIR01", "line one\r\n");
  int first = -1;
  int second = -1;
  int copy = -1;
  ASSERT_EQ(os.open_read(this->path("DIR01"), &first), SysError::none);
  ASSERT_EQ(os.open_write(this->path("DIR01"), &second), SysError::none);
  ASSERT_EQ(os.lock_file(first), SysError::none);
  EXPECT_EQ(os.lock_file(second), SysError::locked);
  // The lock keeps nobody from the data.
  this->put(second, "LINE");
  EXPECT_EQ(this->read_handle(first), "LINE one\r\n");

  // It lasts while any handle of that open is left.
  ASSERT_EQ(os.duplicate_handle(first, &copy), SysError::none);
  EXPECT_EQ(os.close_file(first), SysError::none);
  EXPECT_EQ(os.lock_file(second), SysError::locked);
  EXPECT_EQ(os.close_file(copy), SysError::none);
  EXPECT_EQ(os.lock_file(second), SysError::none);
  EXPECT_EQ(os.close_file(second), SysError::none);
}

// A lock handle holds the file's lock whatever becomes of the handle it
// was made from; refused, a lock leaves none behind.
TYPED_TEST(OsContract, ALockHandleOutlivesTheHandleItWasMadeFrom) {
  Os& os = this->m_os;
  this->write("DIR01", "line one\r\n");
  int reading = -1;
  int lock = -1;
  int other = -1;
  bool whole = false;
  ASSERT_EQ(os.open_read(this->path("DIR01"), &reading), SysError::none);
  ASSERT_EQ(os.open_lock_handle(reading, &lock, &whole), SysError::none);
  // A file this process may write gets a lock that keeps every run out.
  EXPECT_TRUE(whole);
  ASSERT_EQ(os.lock_file(lock), SysError::none);
  EXPECT_EQ(os.close_file(reading), SysError::none);
  ASSERT_EQ(os.open_read(this->path("DIR01"), &other), SysError::none);
  EXPECT_EQ(os.lock_file(other), SysError::locked);
  EXPECT_EQ(os.close_file(lock), SysError::none);
  EXPECT_EQ(os.lock_file(other), SysError::none);
  EXPECT_EQ(os.close_file(other), SysError::none);
}

// Another program's write lock on any part of the file is found, from
// where it starts; a reader's lock is not, nor the asking open's own lock.
TYPED_TEST(OsContract, AWriteLockOfAnotherOpenIsFoundAnywhere) {
  Os& os = this->m_os;
  this->write("DIR01", std::string(100, 'x'));
  int reading = -1;
  int lock = -1;
  bool whole = false;
  ASSERT_EQ(os.open_read(this->path("DIR01"), &reading), SysError::none);
  ASSERT_EQ(os.open_lock_handle(reading, &lock, &whole), SysError::none);
  ASSERT_EQ(os.lock_file(lock), SysError::none);
  std::uint64_t start = 12345;
  EXPECT_EQ(os.find_write_lock(lock, &start), SysError::none);
  {
    OtherProgram reader(this->path("DIR01"));
    ASSERT_TRUE(reader.lock(0, 100, false));
    EXPECT_EQ(os.find_write_lock(lock, &start), SysError::none);
  }
  struct Row {
    std::uint64_t start;
    std::uint64_t length;
  };
  // The first byte, a part in the middle, and bytes beyond the end.
  for (const Row row : {Row{0, 1}, Row{40, 10}, Row{1000, 1}}) {
    SCOPED_TRACE(row.start);
    OtherProgram writer(this->path("DIR01"));
    ASSERT_TRUE(writer.lock(row.start, row.length, true));
    start = 12345;
    EXPECT_EQ(os.find_write_lock(lock, &start), SysError::locked);
    if (!k_windows) {
      EXPECT_EQ(start, row.start);
    }
  }
  // Gone with the program that held it.
  EXPECT_EQ(os.find_write_lock(lock, &start), SysError::none);
  EXPECT_EQ(os.close_file(lock), SysError::none);
  EXPECT_EQ(os.close_file(reading), SysError::none);
}

// Asking whether a file or folder may be written opens nothing for
// writing; the files this process makes are its own.
TYPED_TEST(OsContract, WhetherAFileOrAFolderMayBeWritten) {
  Os& os = this->m_os;
  this->write("FILE", "data");
  this->write("RO", "keep");
  this->take_write_bits("RO");
  EXPECT_EQ(os.check_writable(this->path("FILE")), SysError::none);
  EXPECT_EQ(os.check_writable(this->m_dir), SysError::none);
  EXPECT_EQ(os.check_writable(this->m_dir + "/"), SysError::none);
  EXPECT_EQ(os.check_writable(this->path("MISSING")), SysError::not_found);
  // POSIX lets its super-user write a file without write bits.
  const bool writes_anything = !k_windows && os.process_owner().gives_any;
  EXPECT_EQ(os.check_writable(this->path("RO")),
            writes_anything ? SysError::none : SysError::access_denied);
  FileStatus status;
  ASSERT_EQ(os.file_status(this->path("FILE"), &status), SysError::none);
  EXPECT_EQ(status.uid, os.process_owner().uid);
}

// A file without any write bit is read-only, in the status of every
// system; whether the system itself still lets it be opened for writing,
// replaced or deleted differs (os.h), which is why the services refuse it
// themselves.
TYPED_TEST(OsContract, ReadOnlyIsAModeWithoutWriteBits) {
  Os& os = this->m_os;
  this->write("RO", "keep");
  this->take_write_bits("RO");
  FileStatus status;
  ASSERT_EQ(os.file_status(this->path("RO"), &status), SysError::none);
  EXPECT_EQ(status.mode & 0222u, 0u);
  EXPECT_NE(status.mode & 0444u, 0u);

  // Made without write bits, the new file is read-only, yet its own
  // handle writes; write bits given back make it writable again.
  int handle = -1;
  ASSERT_EQ(os.create_exclusive(this->path("NEW"), 0444, &handle),
            SysError::none);
  this->put(handle, "xyz");
  ASSERT_EQ(os.file_status(this->path("NEW"), &status), SysError::none);
  EXPECT_EQ(status.mode & 0222u, 0u);
  EXPECT_EQ(os.set_owner_and_mode(handle, k_same_owner, status.gid, 0600),
            SysError::none);
  ASSERT_EQ(os.handle_status(handle, &status), SysError::none);
  EXPECT_NE(status.mode & 0200u, 0u);
  EXPECT_EQ(os.set_owner_and_mode(handle, k_same_owner, status.gid, 0444),
            SysError::none);
  ASSERT_EQ(os.handle_status(handle, &status), SysError::none);
  EXPECT_EQ(status.mode & 0222u, 0u);
  EXPECT_EQ(status.size, 3u);
  EXPECT_EQ(os.close_file(handle), SysError::none);
  EXPECT_EQ(this->read("NEW"), "xyz");
}

TYPED_TEST(OsContract, WhatTheSystemItselfDoesWithAReadOnlyFile) {
  Os& os = this->m_os;
  this->write("RO", "keep");
  this->take_write_bits("RO");
  this->write("NEW", "new");
  int handle = -1;
  if (k_windows) {
    // The read-only attribute is the system's own rule, for every user.
    EXPECT_EQ(os.open_write(this->path("RO"), &handle),
              SysError::access_denied);
    EXPECT_EQ(os.rename_file(this->path("NEW"), this->path("RO")),
              SysError::access_denied);
    EXPECT_EQ(os.remove_file(this->path("RO")), SysError::access_denied);
    EXPECT_EQ(this->read("RO"), "keep");
    EXPECT_EQ(this->listing(), (std::set<std::string>{"NEW", "RO"}));
  } else {
    // Only the folder's bits decide a rename or a delete.
    EXPECT_EQ(os.rename_file(this->path("NEW"), this->path("RO")),
              SysError::none);
    EXPECT_EQ(this->read("RO"), "new");
    this->take_write_bits("RO");
    EXPECT_EQ(os.remove_file(this->path("RO")), SysError::none);
    EXPECT_EQ(this->listing(), std::set<std::string>{});
  }
}

TYPED_TEST(OsContract, SymbolicLinksAreNeverWrittenThrough) {
  Os& os = this->m_os;
  this->write("REAL", "data");
  if (!this->make_symlink("REAL", "LINK") ||
      !this->make_symlink("MISSING", "DANGLING")) {
    GTEST_SKIP() << "this system makes no symbolic links for this test";
  }
  FileStatus status;
  ASSERT_EQ(os.link_status(this->path("LINK"), &status), SysError::none);
  EXPECT_TRUE(status.is_symlink);
  EXPECT_FALSE(status.is_regular);
  ASSERT_EQ(os.file_status(this->path("LINK"), &status), SysError::none);
  EXPECT_TRUE(status.is_regular);
  EXPECT_FALSE(status.is_symlink);
  EXPECT_EQ(os.file_status(this->path("DANGLING"), &status),
            SysError::not_found);
  std::string target;
  EXPECT_EQ(os.read_link(this->path("LINK"), &target), SysError::none);
  EXPECT_EQ(target, "REAL");
  EXPECT_EQ(os.read_link(this->path("REAL"), &target), SysError::other);
  int handle = -1;
  ASSERT_EQ(os.open_read(this->path("LINK"), &handle), SysError::none);
  EXPECT_EQ(this->read_handle(handle), "data");
  EXPECT_EQ(os.close_file(handle), SysError::none);
  EXPECT_EQ(os.open_write(this->path("LINK"), &handle), SysError::is_link);
  EXPECT_EQ(os.create_exclusive(this->path("LINK"), 0666, &handle),
            SysError::exists);
  EXPECT_EQ(os.create_exclusive(this->path("DANGLING"), 0666, &handle),
            SysError::exists);
  EXPECT_EQ(os.link_file(this->path("REAL"), this->path("DANGLING")),
            SysError::exists);
  EXPECT_EQ(os.move_file(this->path("REAL"), this->path("DANGLING")),
            SysError::exists);
  // A link is removed or replaced itself, never its target.
  EXPECT_EQ(os.remove_file(this->path("LINK")), SysError::none);
  this->write("NEW", "new");
  EXPECT_EQ(os.rename_file(this->path("NEW"), this->path("DANGLING")),
            SysError::none);
  ASSERT_EQ(os.link_status(this->path("DANGLING"), &status), SysError::none);
  EXPECT_TRUE(status.is_regular);
  EXPECT_EQ(this->listing(), (std::set<std::string>{"DANGLING", "REAL"}));
  EXPECT_EQ(this->read("REAL"), "data");
  EXPECT_FALSE(fs::exists(this->path("MISSING")));
}

TYPED_TEST(OsContract, FoldersListTheirNamesAndFlushWhereTheyCan) {
  Os& os = this->m_os;
  std::vector<std::string> names{"left over"};
  EXPECT_EQ(os.list_directory(this->m_dir, &names), SysError::none);
  EXPECT_TRUE(names.empty());
  this->write("DIR01", "");
  this->write(".DIR01.veldrix-copy1.tmp", "");
  ASSERT_TRUE(fs::create_directory(this->path("SUB")));
  EXPECT_EQ(this->listing(), (std::set<std::string>{".DIR01.veldrix-copy1.tmp",
                                                    "DIR01", "SUB"}));
  EXPECT_EQ(os.list_directory(this->path("MISSING"), &names),
            SysError::path_not_found);
  EXPECT_EQ(os.list_directory(this->path("DIR01"), &names),
            SysError::path_not_found);
  EXPECT_EQ(os.remove_file(this->path("SUB")), SysError::is_directory);
  EXPECT_TRUE(fs::is_directory(this->path("SUB")));
  // Windows has no folder to flush: its file systems log their renames.
  const SysError flushed = os.sync_directory(this->m_dir);
  EXPECT_EQ(flushed, k_windows ? SysError::unsupported : SysError::none);
}

TYPED_TEST(OsContract, NamesAreHostPathsWithSlashes) {
  Os& os = this->m_os;
  std::string cwd;
  ASSERT_TRUE(os.current_directory(&cwd));
  EXPECT_EQ(cwd.find('\\'), std::string::npos);
  EXPECT_EQ(os.paths_have_drives(), k_windows);
  // Only the Windows rename replaces in two steps, beside a side file.
  EXPECT_EQ(os.makes_side_files(), k_windows);
  EXPECT_EQ(os.names_are_case_sensitive(), !k_windows);
  EXPECT_EQ(os.shells_are_posix(), !k_windows);
  if (os.paths_have_drives()) {
    ASSERT_GE(cwd.size(), 3u);
    EXPECT_EQ(cwd.substr(1, 2), ":/");
    EXPECT_EQ(os.drive_root(cwd[0]), std::string(1, cwd[0]) + ":/");
  } else {
    EXPECT_EQ(cwd[0], '/');
    EXPECT_EQ(os.drive_root('C'), "/");
    EXPECT_EQ(os.drive_root('D'), "");
  }
  EXPECT_EQ(os.drive_root('1'), "");
  EXPECT_TRUE(cwd.size() <= 3 || cwd.back() != '/');

  // What the seam says of letter case is what the file system does.
  this->write("lower", "x");
  FileStatus status;
  EXPECT_EQ(os.file_status(this->path("LOWER"), &status) == SysError::none,
            !os.names_are_case_sensitive());
}

// A program runs with its arguments as given and no shell between, and its
// exit status comes back; one that is not there does not start.
TYPED_TEST(OsContract, ChildProgramsRunAndTheirStatusComesBack) {
  Os& os = this->m_os;
  std::string interpreter = "/bin/sh";
  std::vector<std::string> arguments{"-c", "exit 7"};
  const std::vector<std::string> entries = os.environment();
  for (const std::string& entry : entries) {
    EXPECT_NE(entry.find('=', 1), std::string::npos) << entry;
    if (k_windows && entry.rfind("COMSPEC=", 0) == 0) {
      interpreter = entry.substr(8);
      arguments = {"/C", "exit 7"};
    }
  }
  ChildResult result = os.run_child(interpreter, arguments);
  EXPECT_EQ(result.start, ChildResult::Start::started);
  EXPECT_EQ(result.exit_status, 7);
  // Only Windows has an interpreter of its own that the built-in one
  // stands in for.
  EXPECT_EQ(os.is_system_interpreter(interpreter), k_windows);

  result = os.run_child(this->path("MISSING.EXE"), {});
  EXPECT_EQ(result.start, ChildResult::Start::failed);
  EXPECT_EQ(result.error, SysError::not_found);
}

TYPED_TEST(OsContract, ClockSleepAndThreads) {
  Os& os = this->m_os;
  const std::uint64_t before = os.monotonic_ms();
  os.sleep_ms(30);
  const std::uint64_t after = os.monotonic_ms();
  EXPECT_GE(after, before + 20);
  const LocalTime now = os.local_time();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
  EXPECT_TRUE(now.minute >= 0 && now.minute <= 59);
  // A file made now was made at the local time now, to the minute.
  auto minutes = [](const LocalTime& t) {
    return ((((std::int64_t{t.year} * 13 + t.month) * 32 + t.day) * 24 +
             t.hour) *
            60) +
           t.minute;
  };
  const LocalTime made_after = os.local_time();
  os.sleep_ms(20);
  int handle = -1;
  ASSERT_EQ(os.create_exclusive(this->path("NOW"), 0644, &handle),
            SysError::none);
  this->put(handle, "x");
  FileStatus made;
  ASSERT_EQ(os.handle_status(handle, &made), SysError::none);
  EXPECT_EQ(os.close_file(handle), SysError::none);
  const LocalTime made_before = os.local_time();
  const LocalTime made_at = os.local_time_of(made.mtime_ns);
  EXPECT_LE(minutes(made_after), minutes(made_at));
  EXPECT_LE(minutes(made_at), minutes(made_before));
  // A day later is the next day at the same time, but where a change of
  // summer time lies between.
  const LocalTime day_later =
      os.local_time_of(made.mtime_ns + 86400LL * 1000000000LL);
  EXPECT_NE(day_later.day, made_at.day);
  bool ran = false;
  std::thread thread;
  ASSERT_TRUE(os.start_thread([&ran] { ran = true; }, &thread));
  thread.join();
  EXPECT_TRUE(ran);
  // Holds nest; the last release lets signals through again.
  os.hold_terminating_signals(true);
  os.hold_terminating_signals(true);
  os.hold_terminating_signals(false);
  os.hold_terminating_signals(false);
}

// --- Console, standard input and terminating signals ------------------

// What the death tests' restore writes, through the implementation the
// test runs on.
Os* g_restoring_os = nullptr;
void say_restored() { g_restoring_os->write_error("restored\n"); }

constexpr const char* k_no_terminal =
    "this system gives the test no terminal of its own";

// Every key byte waiting on the terminal, waiting up to a second for
// `count` of them to come.
std::string waiting_keys(Os& os, std::size_t count) {
  std::string keys;
  char block[64];
  for (int tries = 0; tries < 100 && keys.size() < count; ++tries) {
    const std::size_t got = os.read_waiting_keys(block, sizeof block);
    keys.append(block, got);
    if (got == 0) {
      os.sleep_ms(10);
    }
  }
  return keys;
}

// Standard output and error take every byte as it is given, NULs, line
// ends and the end-of-file byte among them, and a block of any size whole.
TYPED_TEST(OsContract, StandardOutputAndErrorTakeEveryByteAsGiven) {
  Os& os = this->m_os;
  const std::string bytes("\x07z\0b\r\n\x1a\xff", 8);
  std::string block(300000, ' ');
  for (std::size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<char>('a' + i % 26);
  }
  bool any_terminal = true;
  SysError written = SysError::other;
  {
    StandardStreams streams;
    streams.input_from_null();
    streams.output_to_file(1, this->path("OUT"));
    streams.output_to_file(2, this->path("ERR"));
    written = os.write_output(bytes);
    if (written == SysError::none) {
      written = os.write_output(block);
    }
    os.write_error("veldrix: a note\n");
    any_terminal = os.is_terminal(0) || os.is_terminal(1) || os.is_terminal(2);
  }
  EXPECT_EQ(written, SysError::none);
  EXPECT_EQ(this->read("OUT"), bytes + block);
  EXPECT_EQ(this->read("ERR"), "veldrix: a note\n");
  EXPECT_FALSE(any_terminal);
}

// A reader that went away, or a stream the run never had, loses what is
// written to it: standard output says so, standard error does not, and
// the run goes on.
TYPED_TEST(OsContract, WritesThatNobodyTakesFailAndTheRunGoesOn) {
  Os& os = this->m_os;
  SysError to_gone_reader = SysError::none;
  SysError to_no_stream = SysError::none;
  {
    StandardStreams streams;
    streams.output_to_broken_pipe(1);
    streams.output_to_broken_pipe(2);
    to_gone_reader = os.write_output("lost\r\n");
    os.write_error("lost\n");
  }
  {
    StandardStreams streams;
    streams.close(1);
    streams.close(2);
    to_no_stream = os.write_output("lost\r\n");
    os.write_error("lost\n");
  }
  EXPECT_NE(to_gone_reader, SysError::none);
  EXPECT_NE(to_no_stream, SysError::none);
}

// Once the run asks for it, a write whose reader has gone ends the run as
// it ends the other programs of a pipeline, after the terminating-signal
// action.
TYPED_TEST(OsContract, AReaderThatGoesAwayEndsTheRunOnceAsked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Os& os = this->m_os;
  EXPECT_EXIT(
      {
        g_restoring_os = &os;
        StandardStreams streams;
        streams.output_to_broken_pipe(1);
        os.on_terminating_signal(&say_restored);
        os.end_on_broken_pipe();
        static_cast<void>(os.write_output("lost\r\n"));
        os.write_error("went on\n");
        std::_Exit(0);
      },
      ended_by_broken_pipe, "^restored\n$");
}

// Redirected standard input: what it is, and its bytes to its end, after
// which every read gives nothing.
TYPED_TEST(OsContract, RedirectedInputIsReadToItsEnd) {
  Os& os = this->m_os;
  const std::string keys("  \x1bz\0\r\n", 7);
  this->write("KEYS", keys);
  struct Row {
    const char* what;
    std::function<bool(StandardStreams&)> redirect;
    InputKind kind;
    std::string bytes;
  };
  const Row rows[] = {
      {"file",
       [&](StandardStreams& streams) {
         streams.input_from_file(this->path("KEYS"));
         return true;
       },
       InputKind::file, keys},
      {"pipe",
       [&](StandardStreams& streams) {
         streams.input_from_pipe(keys);
         return true;
       },
       InputKind::pipe, keys},
      {"socket",
       [&](StandardStreams& streams) {
         return streams.input_from_socket(keys);
       },
       InputKind::pipe, keys},
      {"null device",
       [](StandardStreams& streams) {
         streams.input_from_null();
         return true;
       },
       InputKind::other, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InputKind kind = InputKind::other;
    bool terminal = true;
    std::string read;
    std::size_t after_the_end = 1;
    SysError error = SysError::other;
    {
      StandardStreams streams;
      if (!row.redirect(streams)) {
        continue;  // no such standard input on this system
      }
      kind = os.input_kind();
      terminal = os.is_terminal(0);
      char block[3];
      std::size_t got = 0;
      while ((error = os.read_input(block, sizeof block, &got)) ==
                 SysError::none &&
             got > 0) {
        read.append(block, got);
      }
      if (error == SysError::none) {
        error = os.read_input(block, sizeof block, &after_the_end);
      }
    }
    EXPECT_EQ(kind, row.kind);
    EXPECT_FALSE(terminal);
    EXPECT_EQ(error, SysError::none);
    EXPECT_EQ(read, row.bytes);
    EXPECT_EQ(after_the_end, 0u);
  }
}

// What a run read ahead of a file and did not use goes back to it, so that
// whoever reads standard input next reads on from there.
TYPED_TEST(OsContract, InputFromAFileTakesBackWhatWasNotUsed) {
  Os& os = this->m_os;
  this->write("KEYS", "0123456789");
  std::string first;
  std::string rest;
  {
    StandardStreams streams;
    streams.input_from_file(this->path("KEYS"));
    char block[6];
    std::size_t got = 0;
    EXPECT_EQ(os.read_input(block, sizeof block, &got), SysError::none);
    first.assign(block, got);
    os.give_back_input(4);
    while (os.read_input(block, sizeof block, &got) == SysError::none &&
           got > 0) {
      rest.append(block, got);
    }
  }
  EXPECT_EQ(first, "012345");
  EXPECT_EQ(rest, "23456789");
}

// A standard stream the run was started without is opened on the null
// device, so that no file the run opens takes its place: the FileDir is
// never read as the keys, and no console byte lands in the .TMP.
TYPED_TEST(OsContract, MissingStandardStreamsAreOpenedOnTheNullDevice) {
  Os& os = this->m_os;
  this->write("DIR01", "line\r\n");
  for (int stream = 0; stream < 3; ++stream) {
    SCOPED_TRACE(stream);
    InputKind kind = InputKind::file;
    SysError error = SysError::other;
    std::size_t got = 1;
    {
      StandardStreams streams;
      streams.close(stream);
      os.open_standard_streams();
      int filedir = -1;
      int temporary = -1;
      ASSERT_EQ(os.open_read(this->path("DIR01"), &filedir), SysError::none);
      ASSERT_EQ(os.create_exclusive(this->path("DIR01.TMP"), 0666, &temporary),
                SysError::none);
      if (stream == 0) {
        kind = os.input_kind();
        char block[16];
        error = os.read_input(block, sizeof block, &got);
      } else if (stream == 1) {
        EXPECT_EQ(os.write_output("stray\r\n"), SysError::none);
      } else {
        os.write_error("veldrix: stray\n");
      }
      EXPECT_EQ(os.close_file(filedir), SysError::none);
      EXPECT_EQ(os.close_file(temporary), SysError::none);
    }
    if (stream == 0) {
      EXPECT_EQ(kind, InputKind::other);
      EXPECT_EQ(error, SysError::none);
      EXPECT_EQ(got, 0u);
    }
    EXPECT_EQ(this->read("DIR01"), "line\r\n");
    EXPECT_EQ(this->read("DIR01.TMP"), "");
    EXPECT_EQ(os.remove_file(this->path("DIR01.TMP")), SysError::none);
  }
}

// The console's width and height come from the terminal, where it says
// them; redirected streams have none.
TYPED_TEST(OsContract, TheWindowSizeIsTheTerminalsWhereItSaysIt) {
  Os& os = this->m_os;
  int columns = 0;
  int rows = 0;
  bool sized = true;
  {
    StandardStreams streams;
    streams.input_from_null();
    streams.output_to_file(1, this->path("OUT"));
    streams.output_to_file(2, this->path("ERR"));
    sized = os.window_size(&columns, &rows);
  }
  EXPECT_FALSE(sized);
  {
    StandardStreams streams;
    if (streams.on_terminal(0, 0)) {
      sized = os.window_size(&columns, &rows);
      EXPECT_FALSE(sized);
    }
  }
  StandardStreams streams;
  if (!streams.on_terminal(100, 30)) {
    GTEST_SKIP() << k_no_terminal;
  }
  EXPECT_TRUE(os.is_terminal(0));
  EXPECT_TRUE(os.is_terminal(1));
  EXPECT_TRUE(os.is_terminal(2));
  ASSERT_TRUE(os.window_size(&columns, &rows));
  EXPECT_EQ(columns, 100);
  EXPECT_EQ(rows, 30);
}

// The code page in which a console shows the run's bytes: 437 on Windows,
// whose console the run sets to it; none on POSIX, whose terminals show
// what the locale says. (In a process of its own: a Windows console is
// taken over once per process.)
TYPED_TEST(OsContract, AConsoleShowsTheRunsBytesInItsCodePage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Os& os = this->m_os;
  EXPECT_EXIT(
      {
        StandardStreams streams;
        if (!streams.on_terminal(80, 25)) {
          std::_Exit(2);
        }
        const unsigned code_page = os.console_code_page();
        static_cast<void>(os.write_output("x"));
        std::_Exit(code_page == (k_windows ? 437u : 0u) &&
                           os.console_code_page() == code_page
                       ? 0
                       : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The keyboard as a pass polls it: every key the moment it is typed,
// without an Enter, echo or the terminal's own keys (Ctrl-C is a key);
// and afterwards the terminal as it was, however often it was made raw.
TYPED_TEST(OsContract, ARawKeyboardGivesEveryKeyAtOnceAndGoesBackAsItWas) {
  Os& os = this->m_os;
  StandardStreams streams;
  if (!streams.on_terminal(80, 25)) {
    GTEST_SKIP() << k_no_terminal;
  }
  const std::string before = streams.terminal_modes();
  char keys[8];
  // Nothing typed: nothing, without waiting.
  EXPECT_EQ(os.read_waiting_keys(keys, sizeof keys), 0u);
  // Made raw a second time while raw: going back is still to the modes
  // from before the first.
  os.set_raw_keyboard(true);
  os.set_raw_keyboard(true);
  EXPECT_NE(streams.terminal_modes(), before);
  streams.shown();
  // Ctrl-C, Ctrl-S and Ctrl-Q too, which would otherwise end the run or
  // stop and start its output.
  const std::string typed = streams.interrupt_is_a_key()
                                ? std::string("ab\r\x03\x13\x11")
                                : std::string("ab\r\x13\x11");
  streams.type(typed);
  EXPECT_TRUE(streams.input_waiting(2000));
  EXPECT_EQ(waiting_keys(os, typed.size()), typed);
  EXPECT_EQ(streams.shown().find("ab"), std::string::npos);
  // No more than the buffer holds; the rest waits for the next read.
  streams.type("xy");
  EXPECT_TRUE(streams.input_waiting(2000));
  std::size_t got = 0;
  for (int tries = 0; tries < 100 && got == 0; ++tries) {
    got = os.read_waiting_keys(keys, 1);
    if (got == 0) {
      os.sleep_ms(10);
    }
  }
  EXPECT_EQ(std::string(keys, got), "x");
  EXPECT_EQ(waiting_keys(os, 1), "y");
  os.set_raw_keyboard(false);
  EXPECT_EQ(streams.terminal_modes(), before);
}

// A stop that waits for a key waits until one comes, and takes it.
TYPED_TEST(OsContract, WaitingForAKeyTakesTheKeyThatEndsIt) {
  Os& os = this->m_os;
  StandardStreams streams;
  if (!streams.on_terminal(80, 25)) {
    GTEST_SKIP() << k_no_terminal;
  }
  os.set_raw_keyboard(true);
  std::atomic<bool> typed{false};
  std::thread typist([&] {
    os.sleep_ms(100);
    typed.store(true);
    streams.type("k");
  });
  os.wait_for_key();
  EXPECT_TRUE(typed.load());
  typist.join();
  os.sleep_ms(100);
  char keys[8];
  EXPECT_EQ(os.read_waiting_keys(keys, sizeof keys), 0u);
  os.set_raw_keyboard(false);
}

// A terminal that goes away ends the wait as well: nobody is left to press
// a key.
TYPED_TEST(OsContract, WaitingForAKeyEndsWhenTheTerminalGoesAway) {
  Os& os = this->m_os;
  StandardStreams streams;
  if (!streams.on_terminal(80, 25)) {
    GTEST_SKIP() << k_no_terminal;
  }
  os.set_raw_keyboard(true);
  if (!streams.hang_up()) {
    os.set_raw_keyboard(false);
    GTEST_SKIP() << "a terminal that goes away here ends the test with it";
  }
  os.wait_for_key();
  os.set_raw_keyboard(false);
}

constexpr const char* k_no_signals =
    "the test cannot send itself a terminating event that reaches the "
    "handler here (tests/windows/console_test.sh types Ctrl-C at wine's "
    "console)";

// In a death test's child: `say_restored` as the restore of `os`, each
// terminating signal with the action a run finds.
void restore_on_signal(Os& os) {
  take_default_terminating_actions();
  g_restoring_os = &os;
  os.on_terminating_signal(&say_restored);
}

// `restore` runs when a terminating signal comes, and the run then ends by
// that signal, as whoever sent it expects; without it the signal ends the
// run at once.
TYPED_TEST(OsContract, ATerminatingSignalRunsTheRestoreAndEndsTheRunByIt) {
  const std::vector<TerminatingSignal> signals = terminating_signals();
  if (signals.empty()) {
    GTEST_SKIP() << k_no_signals;
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Os& os = this->m_os;
  for (const TerminatingSignal& signal : signals) {
    SCOPED_TRACE(signal.name);
    const auto by_it = [signal](int status) {
      return ended_by(signal, status);
    };
    EXPECT_EXIT(
        {
          restore_on_signal(os);
          send_terminating_signal(signal);
          os.sleep_ms(5000);
          std::_Exit(0);
        },
        by_it, "^restored\n$");
    EXPECT_EXIT(
        {
          restore_on_signal(os);
          os.on_terminating_signal(nullptr);
          os.write_error("sent\n");
          send_terminating_signal(signal);
          os.sleep_ms(5000);
          std::_Exit(0);
        },
        by_it, "^sent\n$");
  }
}

// A step that must not be cut short holds the signals: one that comes
// meanwhile waits for the last release, and a thread started meanwhile
// (the copy in the background) never takes it.
TYPED_TEST(OsContract, AHeldSignalWaitsForTheLastRelease) {
  const std::vector<TerminatingSignal> signals = terminating_signals();
  if (signals.empty()) {
    GTEST_SKIP() << k_no_signals;
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Os& os = this->m_os;
  const TerminatingSignal signal = signals.front();
  const auto by_it = [signal](int status) { return ended_by(signal, status); };
  EXPECT_EXIT(
      {
        restore_on_signal(os);
        os.hold_terminating_signals(true);
        os.hold_terminating_signals(true);
        send_terminating_signal(signal);
        os.write_error("sent\n");
        os.hold_terminating_signals(false);
        os.write_error("inner release\n");
        os.hold_terminating_signals(false);
        os.write_error("not ended\n");
        os.sleep_ms(5000);
        std::_Exit(0);
      },
      by_it, "^sent\ninner release\nrestored\n$");
  EXPECT_EXIT(
      {
        restore_on_signal(os);
        os.hold_terminating_signals(true);
        std::thread worker;
        os.start_thread(
            [&os, signal] {
              send_terminating_signal(signal);
              os.sleep_ms(100);
              os.write_error("worker went on\n");
            },
            &worker);
        worker.join();
        os.write_error("joined\n");
        os.hold_terminating_signals(false);
        os.sleep_ms(5000);
        std::_Exit(0);
      },
      by_it, "^worker went on\njoined\nrestored\n$");
}

}  // namespace
}  // namespace veldrix
