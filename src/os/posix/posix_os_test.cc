// The run's lock on the real POSIX system, as other programs meet it: a
// record lock on the run's byte, which is what a run of the Windows build
// takes under wine (and a Windows client through Samba), is another run,
// and the lock a run holds keeps such a lock away; built on POSIX only.

#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

#if defined(F_OFD_SETLK)

struct flock run_byte(short type) {
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(k_run_lock_offset);
  range.l_len = 1;
  return range;
}

// Another program's lock on the run's byte, on a descriptor of its own.
bool lock_byte(int fd, int command, short type) {
  struct flock range = run_byte(type);
  return ::fcntl(fd, command, &range) == 0;
}

class PosixLock : public InTestDirectory {
 protected:
  PosixLock() : InTestDirectory("vpl.") { write("DIR01", "line one\r\n"); }
  ~PosixLock() override {
    for (int fd : m_fds) {
      ::close(fd);
    }
  }
  int open_fd(int access) {
    const int fd = ::open(path("DIR01").c_str(), access | O_CLOEXEC);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    m_fds.push_back(fd);
    return fd;
  }
  // The FileDir's lock as a pass takes it: a lock handle made from the
  // handle that reads it, then the lock.
  SysError lock_as_a_pass(int* reading, int* lock) {
    EXPECT_EQ(m_os.open_read(path("DIR01"), reading), SysError::none);
    bool whole = false;
    EXPECT_EQ(m_os.open_lock_handle(*reading, lock, &whole), SysError::none);
    return m_os.lock_file(*lock);
  }

  Os& m_os = system_os();
  std::vector<int> m_fds;
};

TEST_F(PosixLock, ARecordLockOnTheRunsByteIsAnotherRun) {
  struct Row {
    const char* what;
    int access;
    int command;
    short type;
  };
  const Row rows[] = {
      {"open-file-description write lock", O_RDWR, F_OFD_SETLK, F_WRLCK},
      {"process write lock, as wine takes it", O_RDWR, F_SETLK, F_WRLCK},
      // What wine takes for a handle open for reading only.
      {"process read lock", O_RDONLY, F_SETLK, F_RDLCK},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const int other = open_fd(row.access);
    ASSERT_TRUE(lock_byte(other, row.command, row.type));
    int reading = -1;
    int lock = -1;
    EXPECT_EQ(lock_as_a_pass(&reading, &lock), SysError::locked);
    // So does a handle that can only read, which takes a read lock where
    // the run may not write the file.
    EXPECT_EQ(m_os.lock_file(reading), SysError::locked);
    // Refused, neither keeps a lock of its own: once the other program
    // lets go, flock is free again for any other open of the file (the
    // handles themselves would get theirs back whether they let go or not).
    ASSERT_TRUE(lock_byte(other, row.command, F_UNLCK));
    const int second = open_fd(O_RDONLY);
    EXPECT_EQ(::flock(second, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    ::flock(second, LOCK_UN);
    m_os.close_file(lock);
    m_os.close_file(reading);
  }
}

TEST_F(PosixLock, TheRunsLockKeepsRecordLocksOffItsByteButNotFromTheData) {
  int reading = -1;
  int lock = -1;
  ASSERT_EQ(lock_as_a_pass(&reading, &lock), SysError::none);
  // The lock outlasts the handle that read the file.
  m_os.close_file(reading);
  const int writer = open_fd(O_RDWR);
  const int reader = open_fd(O_RDONLY);
  EXPECT_FALSE(lock_byte(writer, F_SETLK, F_WRLCK));
  EXPECT_FALSE(lock_byte(reader, F_SETLK, F_RDLCK));
  EXPECT_FALSE(lock_byte(writer, F_OFD_SETLK, F_WRLCK));
  // Advisory only: others read and write the file as before.
  EXPECT_EQ(::pwrite(writer, "LINE", 4, 0), 4);
  char bytes[10];
  EXPECT_EQ(::pread(reader, bytes, sizeof bytes, 0), 10);
  EXPECT_EQ(std::string(bytes, 10), "LINE one\r\n");

  m_os.close_file(lock);
  EXPECT_TRUE(lock_byte(writer, F_SETLK, F_WRLCK));
}

#endif

}  // namespace
}  // namespace veldrix
