// The file section of the real system: plain open(2), read(2), write(2) and
// friends, EINTR retried, errno turned into `SysError` in one place.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "os/posix/posix_os.h"

namespace veldrix {

namespace {

SysError last_error() { return sys_error_from_errno(errno); }

// ENOENT says only that some name of the path is missing. The seam tells a
// missing file (`not_found`) from a missing folder on the way
// (`path_not_found`), as Windows does, by looking at the folder that
// should hold the file. The look is made after the failure, so a folder
// that goes or comes meanwhile may be taken for the other case; either
// answer was true a moment ago.
bool folder_of_is_missing(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    return false;
  }
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// The error of a failed call on `path`, read from errno.
SysError path_error(const std::string& path) {
  const int error = errno;
  if (error == ENOENT && folder_of_is_missing(path)) {
    return SysError::path_not_found;
  }
  return sys_error_from_errno(error);
}

// The error of a failed call that takes `from` to `to` (rename, link),
// read from errno: ENOENT is a missing `from` or a missing folder of
// either.
SysError two_path_error(const std::string& from, const std::string& to) {
  const int error = errno;
  if (error != ENOENT) {
    return sys_error_from_errno(error);
  }
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    return folder_of_is_missing(from) ? SysError::path_not_found
                                      : SysError::not_found;
  }
  return folder_of_is_missing(to) ? SysError::path_not_found
                                  : SysError::not_found;
}

std::int64_t mtime_ns_of(const struct stat& st) {
#if defined(__APPLE__)
  return static_cast<std::int64_t>(st.st_mtimespec.tv_sec) * 1000000000 +
         static_cast<std::int64_t>(st.st_mtimespec.tv_nsec);
#else
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
         static_cast<std::int64_t>(st.st_mtim.tv_nsec);
#endif
}

void fill_status(const struct stat& st, FileStatus* status) {
  status->is_directory = S_ISDIR(st.st_mode);
  status->is_regular = S_ISREG(st.st_mode);
  status->is_symlink = S_ISLNK(st.st_mode);
  status->size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  status->mtime_ns = mtime_ns_of(st);
  status->device = static_cast<std::uint64_t>(st.st_dev);
  status->inode = static_cast<std::uint64_t>(st.st_ino);
  status->link_count = static_cast<std::uint64_t>(st.st_nlink);
  status->mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  status->uid = static_cast<std::uint32_t>(st.st_uid);
  status->gid = static_cast<std::uint32_t>(st.st_gid);
}

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Only a plain file is a FileDir, a list or a temporary file. A directory
// must fail at the open, not at the first read; a FIFO or a device would
// block the run or never end a line. The open itself does not wait
// (O_NONBLOCK, so a FIFO without a writer cannot hang it); the handle then
// gets its ordinary blocking reads and writes back: its status flags are
// set to `status_flags`, which are those it was opened with but
// O_NONBLOCK (F_SETFL changes no others).
SysError refuse_non_file(int fd, int status_flags) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    SysError error = last_error();
    ::close(fd);
    return error;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return SysError::is_directory;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return SysError::not_a_file;
  }
  if (::fcntl(fd, F_SETFL, status_flags) < 0) {
    SysError error = last_error();
    ::close(fd);
    return error;
  }
  return SysError::none;
}

// Opens an existing plain file with `access` (O_RDONLY or O_WRONLY, and
// O_NOFOLLOW where a final link must not be followed).
SysError open_plain_file(const std::string& path, int access, int* handle) {
  int fd = open_retrying(path.c_str(), access | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    return path_error(path);
  }
  SysError error = refuse_non_file(fd, 0);
  if (error != SysError::none) {
    return error;
  }
  *handle = fd;
  return SysError::none;
}

}  // namespace

void PosixOs::take_over_device_errors() {
  // A write over the file-size limit (ulimit -f) must fail as a full disk
  // does, with its report and the copy's clean-up, rather than end the run
  // by a signal that leaves the terminal raw and a half-made copy behind.
  struct sigaction size_limit;
  std::memset(&size_limit, 0, sizeof size_limit);
  size_limit.sa_handler = SIG_IGN;
  sigemptyset(&size_limit.sa_mask);
  sigaction(SIGXFSZ, &size_limit, nullptr);
}

SysError PosixOs::open_read(const std::string& path, int* handle) {
  return open_plain_file(path, O_RDONLY, handle);
}

SysError PosixOs::open_write(const std::string& path, int* handle) {
  // No O_TRUNC: the file keeps its content until the first block is
  // written, so a run that fails before then leaves it whole. A link is
  // never followed: what is written must be the file of that name, not
  // whatever file of the system a link put there points at.
  return open_plain_file(path, O_WRONLY | O_NOFOLLOW, handle);
}

SysError PosixOs::create_exclusive(const std::string& path, std::uint32_t mode,
                                   int* handle) {
  int fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         static_cast<mode_t>(mode));
  if (fd < 0) {
    return path_error(path);
  }
  *handle = fd;
  return SysError::none;
}

SysError PosixOs::open_append(const std::string& path, int* handle) {
  // O_APPEND: the system moves every write to the end as it makes it.
  int fd = open_retrying(path.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                         0666);
  if (fd < 0) {
    return path_error(path);
  }
  SysError error = refuse_non_file(fd, O_APPEND);
  if (error != SysError::none) {
    return error;
  }
  *handle = fd;
  return SysError::none;
}

SysError PosixOs::read_file(int handle, char* buffer, std::size_t size,
                            std::size_t* got) {
  *got = 0;
  ssize_t n;
  do {
    n = ::read(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    return last_error();
  }
  *got = static_cast<std::size_t>(n);
  return SysError::none;
}

SysError PosixOs::write_file(int handle, const char* buffer, std::size_t size,
                             std::size_t* put) {
  // Keep writing while the system takes bytes; a write that takes none or
  // reports a full disk ends the loop with what was taken, so the caller
  // sees the shortfall and reports the full disk itself.
  *put = 0;
  while (*put < size) {
    ssize_t n = ::write(handle, buffer + *put, size - *put);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      SysError error = last_error();
      if (error == SysError::no_space) {
        return SysError::none;
      }
      return error;
    }
    if (n == 0) {
      break;
    }
    *put += static_cast<std::size_t>(n);
  }
  return SysError::none;
}

SysError PosixOs::truncate_file(int handle, std::uint64_t size) {
  int rc;
  do {
    rc = ::ftruncate(handle, static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? SysError::none : last_error();
}

SysError PosixOs::sync_file(int handle) {
  int rc;
  do {
    rc = ::fsync(handle);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? SysError::none : last_error();
}

void PosixOs::start_writeback(int handle, std::uint64_t offset,
                              std::uint64_t size) {
#if defined(__linux__)
  // Queues the pages for writing and returns; whatever it cannot do, the
  // final fsync still does.
  ::sync_file_range(handle, static_cast<off64_t>(offset),
                    static_cast<off64_t>(size), SYNC_FILE_RANGE_WRITE);
#else
  (void)handle;
  (void)offset;
  (void)size;
#endif
}

SysError PosixOs::close_file(int handle) {
  // close(2) is not retried on EINTR: on Linux the descriptor is gone
  // whatever it answers, and a retry could close a descriptor reused by
  // someone else. EINTR there is no loss of data.
  if (::close(handle) != 0 && errno != EINTR) {
    return last_error();
  }
  return SysError::none;
}

namespace {

int flock_retrying(int handle, int operation) {
  int rc;
  do {
    rc = ::flock(handle, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

#if defined(F_OFD_SETLK)

// What the record lock on the run's byte came to.
enum class RangeLock { taken, held_elsewhere, not_possible, failed };

struct flock run_byte(short type) {
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(k_run_lock_offset);
  range.l_len = 1;
  return range;
}

int ofd_lock(int handle, int command, struct flock* range) {
  int rc;
  do {
    rc = ::fcntl(handle, command, range);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// The record lock that wine takes for LockFileEx, and Samba for a client
// on a share: the run's byte, locked for writing. An open-file-description
// lock, so that, like flock, it belongs to the open, is kept by a
// duplicate and conflicts with the process's own other opens. A handle
// open for reading only cannot take a write lock; it takes a read lock and
// looks whether anyone else holds the byte, which is what wine does for
// such a handle too.
RangeLock lock_run_byte(int handle) {
  struct flock range = run_byte(F_WRLCK);
  if (ofd_lock(handle, F_OFD_SETLK, &range) == 0) {
    return RangeLock::taken;
  }
  if (errno == EBADF) {
    range = run_byte(F_RDLCK);
    if (ofd_lock(handle, F_OFD_SETLK, &range) == 0) {
      struct flock probe = run_byte(F_WRLCK);
      const bool probed = ofd_lock(handle, F_OFD_GETLK, &probe) == 0;
      if (probed && probe.l_type == F_UNLCK) {
        return RangeLock::taken;
      }
      const int error = errno;
      struct flock unlock = run_byte(F_UNLCK);
      ofd_lock(handle, F_OFD_SETLK, &unlock);
      errno = error;
      return probed ? RangeLock::held_elsewhere : RangeLock::failed;
    }
  }
  if (errno == EAGAIN || errno == EACCES) {
    // A reader that locks a stretch of the file reaching the byte (a whole
    // file, to its end and beyond) is no run, and stops no pass; only the
    // byte stays unlocked, as where record locks are not possible. A lock
    // on the byte alone, or a write lock, is another run's or a writer's.
    struct flock probe = run_byte(F_WRLCK);
    if (ofd_lock(handle, F_OFD_GETLK, &probe) == 0 &&
        probe.l_type == F_RDLCK &&
        !(probe.l_start == static_cast<off_t>(k_run_lock_offset) &&
          probe.l_len == 1)) {
      return RangeLock::not_possible;
    }
    return RangeLock::held_elsewhere;
  }
  // A file system or kernel without record locks: flock alone is left.
  if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
    return RangeLock::not_possible;
  }
  return RangeLock::failed;
}

#endif

}  // namespace

SysError PosixOs::lock_file(int handle) {
  // flock(2) locks belong to the open file description, so a second open
  // of the same file, in this process or another, is refused the lock,
  // and a duplicated handle keeps it.
  if (flock_retrying(handle, LOCK_EX | LOCK_NB) != 0) {
    return errno == EWOULDBLOCK ? SysError::locked : last_error();
  }
#if defined(F_OFD_SETLK)
  // The Windows build locks a byte instead, and a run of it under wine
  // sees only record locks: both are taken, either held elsewhere is
  // another run.
  const RangeLock range = lock_run_byte(handle);
  if (range == RangeLock::taken || range == RangeLock::not_possible) {
    return SysError::none;
  }
  const SysError error =
      range == RangeLock::held_elsewhere ? SysError::locked : last_error();
  flock_retrying(handle, LOCK_UN);
  return error;
#else
  // Without open-file-description locks (macOS) only flock is taken: a
  // process-wide record lock would be dropped by the close of any other
  // handle on the file, such as the copy that reads the FileDir.
  return SysError::none;
#endif
}

SysError PosixOs::duplicate_handle(int handle, int* copy) {
  int fd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    return last_error();
  }
  *copy = fd;
  return SysError::none;
}

SysError PosixOs::open_lock_handle(int handle, int* lock, bool* whole) {
  *whole = true;
#if defined(F_OFD_SETLK) && defined(__linux__)
  // A record lock for writing needs a handle open for writing. The file
  // open on a read-only handle is opened again through /proc, which names
  // that very file even when its name has moved since; nothing is written
  // through it. Where the process may not write the file, or /proc is not
  // there, a duplicate takes the read lock that is all such a handle can
  // take.
  const int access = ::fcntl(handle, F_GETFL);
  if (access >= 0 && (access & O_ACCMODE) == O_RDONLY) {
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    const int fd = open_retrying(
        self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0) {
      struct stat held;
      struct stat opened;
      if (::fstat(handle, &held) == 0 && ::fstat(fd, &opened) == 0 &&
          held.st_dev == opened.st_dev && held.st_ino == opened.st_ino) {
        *lock = fd;
        return SysError::none;
      }
      ::close(fd);
    }
    *whole = false;
  }
#endif
  return duplicate_handle(handle, lock);
}

SysError PosixOs::find_write_lock(int handle, std::uint64_t* start) {
  // A read lock over every byte, from the first to beyond any end, could
  // be taken unless somebody holds a write lock somewhere: the system
  // names the first such lock. Nothing is taken.
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  int rc = -1;
#if defined(F_OFD_GETLK)
  // Asked as the open that holds the run's own locks, which then do not
  // count; a kernel without such locks takes none of them either.
  rc = ::fcntl(handle, F_OFD_GETLK, &probe);
  if (rc != 0 && errno == EINVAL) {
    std::memset(&probe, 0, sizeof probe);
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    rc = ::fcntl(handle, F_GETLK, &probe);
  }
#else
  rc = ::fcntl(handle, F_GETLK, &probe);
#endif
  if (rc != 0) {
    // A file system without record locks has none to find.
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
      return SysError::none;
    }
    return last_error();
  }
  if (probe.l_type == F_UNLCK) {
    return SysError::none;
  }
  *start = probe.l_start < 0 ? 0 : static_cast<std::uint64_t>(probe.l_start);
  return SysError::locked;
}

SysError PosixOs::handle_status(int handle, FileStatus* status) {
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    return last_error();
  }
  fill_status(st, status);
  return SysError::none;
}

SysError PosixOs::set_owner_and_mode(int handle, std::uint32_t uid,
                                     std::uint32_t gid, std::uint32_t mode) {
  const uid_t owner =
      uid == k_same_owner ? static_cast<uid_t>(-1) : static_cast<uid_t>(uid);
  const gid_t group =
      gid == k_same_owner ? static_cast<gid_t>(-1) : static_cast<gid_t>(gid);
  // Neither to change: only the bits are set.
  if ((uid != k_same_owner || gid != k_same_owner) &&
      ::fchown(handle, owner, group) != 0) {
    // An owner the process may not give stays as it is; try the group
    // alone, which a member of the group may still set.
    if (errno != EPERM) {
      return last_error();
    }
    if (::fchown(handle, static_cast<uid_t>(-1), group) != 0 &&
        errno != EPERM) {
      return last_error();
    }
  }
  if (::fchmod(handle, static_cast<mode_t>(mode & 07777)) != 0) {
    return last_error();
  }
  return SysError::none;
}

SysError PosixOs::file_status(const std::string& path, FileStatus* status) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return path_error(path);
  }
  fill_status(st, status);
  return SysError::none;
}

SysError PosixOs::link_status(const std::string& path, FileStatus* status) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    return path_error(path);
  }
  fill_status(st, status);
  return SysError::none;
}

SysError PosixOs::read_link(const std::string& path, std::string* target) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) {
      return path_error(path);
    }
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target->assign(buffer.data(), static_cast<std::size_t>(n));
      return SysError::none;
    }
    // The target may have been cut: try again with more room.
    buffer.resize(buffer.size() * 2);
  }
}

SysError PosixOs::list_directory(const std::string& path,
                                 std::vector<std::string>* names) {
  names->clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    // The folder to list is itself a folder on the way.
    return errno == ENOENT ? SysError::path_not_found : last_error();
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      int error = errno;
      ::closedir(dir);
      return error == 0 ? SysError::none : sys_error_from_errno(error);
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
      continue;
    }
    names->emplace_back(name);
  }
}

SysError PosixOs::rename_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return two_path_error(from, to);
  }
  return SysError::none;
}

namespace {

struct MoveFileFaults {
  int rename_errno = 0;
  int link_errno = 0;
  std::function<void()> before_last_step;
};

MoveFileFaults& move_file_faults() {
  static MoveFileFaults faults;
  return faults;
}

void before_last_step_of_move() {
  if (move_file_faults().before_last_step) {
    move_file_faults().before_last_step();
  }
}

// The rename that refuses a taken name: 0 when done, else -1 and errno.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (move_file_faults().rename_errno != 0) {
    errno = move_file_faults().rename_errno;
    return -1;
  }
#if defined(__linux__)
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                     RENAME_NOREPLACE);
#elif defined(__APPLE__)
  return ::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL);
#else
  errno = ENOSYS;
  return -1;
#endif
}

int link_name(const std::string& from, const std::string& to) {
  if (move_file_faults().link_errno != 0) {
    errno = move_file_faults().link_errno;
    return -1;
  }
  return ::link(from.c_str(), to.c_str());
}

// What a file system without the no-replace rename answers for it: NFS and
// CIFS say EINVAL, as for an unknown flag.
bool no_such_rename(int error) {
  return error == EINVAL || error == ENOSYS || error == ENOTSUP ||
         error == EOPNOTSUPP;
}

// What link(2) answers where the file system has no hard links.
bool no_hard_links(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EMLINK || error == ENOSYS;
}

// The last resort, without the no-replace rename and without hard links:
// `to` is taken by an empty file of our own, made exclusively, and the
// rename replaces only that file. Should the rename fail, the empty file
// goes again, if it is still the one we made.
SysError move_over_own_placeholder(const std::string& from,
                                   const std::string& to) {
  struct stat source;
  if (::lstat(from.c_str(), &source) != 0) {
    return two_path_error(from, to);
  }
  const int fd = open_retrying(
      to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return errno == EEXIST ? SysError::exists : path_error(to);
  }
  struct stat made;
  const bool known = ::fstat(fd, &made) == 0;
  ::close(fd);
  before_last_step_of_move();
  if (::rename(from.c_str(), to.c_str()) == 0) {
    return SysError::none;
  }
  const SysError error = two_path_error(from, to);
  struct stat now;
  if (known && ::lstat(to.c_str(), &now) == 0 && now.st_dev == made.st_dev &&
      now.st_ino == made.st_ino) {
    ::unlink(to.c_str());
  }
  return error;
}

}  // namespace

SysError PosixOs::move_file(const std::string& from, const std::string& to) {
  if (rename_no_replace(from, to) == 0) {
    return SysError::none;
  }
  if (!no_such_rename(errno)) {
    return two_path_error(from, to);
  }
  // A second name fails on a taken one; then the first one goes.
  before_last_step_of_move();
  if (link_name(from, to) == 0) {
    ::unlink(from.c_str());
    return SysError::none;
  }
  if (!no_hard_links(errno)) {
    return two_path_error(from, to);
  }
  return move_over_own_placeholder(from, to);
}

void set_move_file_faults(int rename_errno, int link_errno,
                          std::function<void()> before_last_step) {
  move_file_faults() =
      MoveFileFaults{rename_errno, link_errno, std::move(before_last_step)};
}

SysError PosixOs::remove_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    return path_error(path);
  }
  return SysError::none;
}

SysError PosixOs::link_file(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    return two_path_error(from, to);
  }
  return SysError::none;
}

SysError PosixOs::sync_directory(const std::string& path) {
  int fd = open_retrying(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    return last_error();
  }
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  int error = rc == 0 ? 0 : errno;
  ::close(fd);
  if (error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP) {
    return SysError::unsupported;
  }
  return sys_error_from_errno(error);
}

std::size_t PosixOs::copy_in_system(int from, int to, std::size_t size) {
#if defined(__linux__)
  // copy_file_range(2) copies in the kernel, page cache to page cache. It
  // refuses some pairs of files (EXDEV, EINVAL, ENOSYS, EOPNOTSUPP) and
  // copies nothing from some kinds of file; a full disk shows as a short
  // copy and then ENOSPC. In every such case the caller's read and write
  // take over from where the copy stopped, so the failure they report is
  // the same as it would be without this copy.
  ssize_t n;
  do {
    n = ::copy_file_range(from, nullptr, to, nullptr, size, 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
#else
  (void)from;
  (void)to;
  (void)size;
  return 0;
#endif
}

bool PosixOs::current_directory(std::string* path) {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      // Only an absolute path is a place to start from ("(unreachable)"
      // names a directory outside this process's root).
      if (buffer[0] != '/') {
        return false;
      }
      path->assign(buffer.data());
      return true;
    }
    // ENOENT: the directory was removed while the run stood in it. Its
    // names are gone; taking them from anywhere else could clean another
    // file of the same name.
    if (errno != ERANGE) {
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

SysError PosixOs::check_writable(const std::string& path) {
  // A folder is written by making names in it, which takes its search
  // permission as well. A path that ends in "/" names a folder or nothing.
  int wanted = W_OK | X_OK;
  struct stat st;
  if (path.empty() || path.back() != '/') {
    if (::stat(path.c_str(), &st) != 0) {
      return path_error(path);
    }
    wanted = S_ISDIR(st.st_mode) ? (W_OK | X_OK) : W_OK;
  }
  if (::faccessat(AT_FDCWD, path.c_str(), wanted, AT_EACCESS) != 0) {
    return path_error(path);
  }
  return SysError::none;
}

ProcessOwner PosixOs::process_owner() {
  ProcessOwner owner;
  owner.uid = static_cast<std::uint32_t>(::geteuid());
  owner.gives_any = owner.uid == 0;
  return owner;
}

std::string PosixOs::drive_root(char letter) {
  // One file system, one drive: C: is its root.
  return letter == 'C' || letter == 'c' ? "/" : "";
}

bool PosixOs::names_are_case_sensitive() { return true; }

bool PosixOs::paths_have_drives() { return false; }

// rename(2) replaces in one step on every file system.
bool PosixOs::makes_side_files() { return false; }

}  // namespace veldrix
