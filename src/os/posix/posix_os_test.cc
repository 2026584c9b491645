// The real POSIX system where only it is so. The run's lock as other
// programs meet it: a record lock on the run's byte, which is what a run
// of the Windows build takes under wine (and a Windows client through
// Samba), is another run, and the lock a run holds keeps such a lock away.
// The no-replace move without the system's no-replace rename, and what
// becomes of a write whose reader has gone. Built on POSIX only.

#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "os/os.h"
#include "os/posix/posix_os.h"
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

// The no-replace move on file systems without the no-replace rename (NFS
// and CIFS answer EINVAL, older kernels ENOSYS), and without hard links
// either (FAT, EPERM): each way still gives the file a free name, and none
// ever replaces a file that another program puts at the name, even in the
// moment before the last step.
class PosixMove : public InTestDirectory {
 protected:
  PosixMove() : InTestDirectory("vpm.") {}
  ~PosixMove() override { set_move_file_faults(0, 0); }
  Os& m_os = system_os();
};

TEST_F(PosixMove, EveryFallbackGivesOnlyAFreeName) {
  struct Row {
    const char* what;
    int rename_errno;
    int link_errno;
  };
  const Row rows[] = {
      {"the no-replace rename", 0, 0},
      {"no such rename (NFS, CIFS)", EINVAL, 0},
      {"no such call", ENOSYS, 0},
      {"no such rename, no hard links (FAT)", EINVAL, EPERM},
      {"no such call, links not supported", ENOSYS, EOPNOTSUPP},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& name : listing()) {
      std::remove(path(name).c_str());
    }
    set_move_file_faults(row.rename_errno, row.link_errno);
    write("ASIDE", "old");
    write("TAKEN", "theirs");
    int held = -1;
    ASSERT_EQ(m_os.open_read(path("ASIDE"), &held), SysError::none);
    EXPECT_EQ(m_os.move_file(path("ASIDE"), path("TAKEN")), SysError::exists);
    EXPECT_EQ(read("TAKEN"), "theirs");
    EXPECT_EQ(read("ASIDE"), "old");
    EXPECT_EQ(m_os.move_file(path("ASIDE"), path("FREE")), SysError::none);
    EXPECT_EQ(listing(), (std::set<std::string>{"FREE", "TAKEN"}));
    EXPECT_EQ(read("FREE"), "old");
    char block[8];
    std::size_t got = 0;
    EXPECT_EQ(m_os.read_file(held, block, sizeof block, &got), SysError::none);
    EXPECT_EQ(std::string(block, got), "old");
    EXPECT_EQ(m_os.close_file(held), SysError::none);
    EXPECT_EQ(m_os.move_file(path("GONE"), path("ELSEWHERE")),
              SysError::not_found);
    EXPECT_EQ(listing(), (std::set<std::string>{"FREE", "TAKEN"}));

    // Another program makes the name just before the last step.
    write("ASIDE", "old");
    bool theirs_made = false;
    set_move_file_faults(row.rename_errno, row.link_errno, [&] {
      const int fd = ::open(path("RACE").c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        theirs_made = true;
        EXPECT_EQ(::write(fd, "theirs", 6), 6);
        ::close(fd);
      }
    });
    const SysError raced = m_os.move_file(path("ASIDE"), path("RACE"));
    set_move_file_faults(0, 0);
    if (theirs_made) {
      EXPECT_EQ(raced, SysError::exists);
      EXPECT_EQ(read("RACE"), "theirs");
      EXPECT_EQ(read("ASIDE"), "old");
    } else {
      // Our own file had the name first, and theirs was never made.
      EXPECT_EQ(raced, SysError::none);
      EXPECT_EQ(read("RACE"), "old");
    }
  }
}

// Where the terminating-signal action says it ran, in a child.
int g_restored_fd = -1;
void say_restored() {
  const char byte = 'r';
  static_cast<void>(::write(g_restored_fd, &byte, 1));
}

// How a child that writes `bytes` to a standard output of `make_output`
// ended: its exit status (the write's error, as a number), or minus the
// signal that ended it; and whether the terminating-signal action ran.
int child_writing(const std::function<int()>& make_output, bool ends_on_pipe,
                  bool* restored) {
  int said[2];
  EXPECT_EQ(::pipe(said), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(said[0]);
    g_restored_fd = said[1];
    ::dup2(make_output(), STDOUT_FILENO);
    Os& os = system_os();
    if (ends_on_pipe) {
      os.on_terminating_signal(&say_restored);
      os.end_on_broken_pipe();
    }
    const SysError error = os.write_output(std::string(70000, 'x'));
    ::_exit(static_cast<int>(error));
  }
  ::close(said[1]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  char byte = 0;
  *restored = ::read(said[0], &byte, 1) == 1;
  ::close(said[0]);
  return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// A write to standard output whose reader has gone fails as any write
// error does, until the run asks for the end other programs of a pipeline
// meet: SIGPIPE, after the terminating-signal action. A full disk is
// `no_space`.
TEST(PosixConsole, AReaderThatGoesAwayEndsTheRunOnlyWhenAsked) {
  const auto closed_pipe = [] {
    int fds[2];
    if (::pipe(fds) != 0) {
      ::_exit(100);
    }
    ::close(fds[0]);
    return fds[1];
  };
  bool restored = false;
  EXPECT_EQ(child_writing(closed_pipe, false, &restored),
            static_cast<int>(SysError::other));
  EXPECT_FALSE(restored);
  EXPECT_EQ(child_writing(closed_pipe, true, &restored), -SIGPIPE);
  EXPECT_TRUE(restored);
  if (::access("/dev/full", W_OK) == 0) {
    const auto full = [] { return ::open("/dev/full", O_WRONLY); };
    EXPECT_EQ(child_writing(full, true, &restored),
              static_cast<int>(SysError::no_space));
  }
}

}  // namespace
}  // namespace veldrix
