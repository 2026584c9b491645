#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "values/ascii.h"

namespace veldrix {

// What went wrong in a system call, in portable terms. The platform layer
// turns the system's error codes into one of these in one function per
// system; reports/failure_kinds.h turns these into failure kinds.
enum class [[nodiscard]] SysError {
  none,
  not_found,        // the file itself is missing
  path_not_found,   // a directory on the way is missing or not a directory
  access_denied,    // permission bits, a read-only file, a directory
  locked,           // a sharing or lock conflict
  write_protected,  // the medium or file system takes no writes
  is_directory,
  is_link,         // a symbolic link where none may be
  not_a_file,      // a device, a FIFO or a socket where a plain file must be
  exists,          // exclusive create of a name that exists
  no_space,        // the disk is full
  too_many_files,  // no free file handle
  name_too_long,
  out_of_memory,
  unsupported,  // the file system cannot do this (a directory's flush)
  io_error,
  other,
};

// What the services need to know of a file.
struct FileStatus {
  bool is_directory = false;
  bool is_regular = false;
  bool is_symlink = false;  // only from `link_status`
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t link_count = 1;  // names the file has (hard links)
  std::uint32_t mode = 0;        // permission bits
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

// The write bits of `FileStatus::mode` for owner, group and others: a file
// with none of them is read-only.
inline constexpr std::uint32_t k_any_write_bit = 0222;

// One file: the same device and inode, whatever names lead to it.
inline bool same_file(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The same file, and unchanged since `before` was taken: device, inode,
// size and modification time all alike.
inline bool same_file_unchanged(const FileStatus& before,
                                const FileStatus& now) {
  return same_file(before, now) && before.size == now.size &&
         before.mtime_ns == now.mtime_ns;
}

// The one byte that a run locks on every file it holds, on every system:
// so far beyond the end of any file that nobody who reads or writes data
// ever meets it, where a lock on a byte range keeps others from it.
// Windows locks it with LockFileEx; wine, and Samba for a board on a share,
// turn that into a POSIX record lock on the same byte, which the POSIX
// build takes too.
inline constexpr std::uint64_t k_run_lock_offset = 0x7FFF000000000000ull;

// How a child program ended.
struct [[nodiscard]] ChildResult {
  enum class Start { started, out_of_memory, failed };
  Start start = Start::failed;
  int exit_status = -1;  // valid when started; -1 when killed by a signal
  SysError error = SysError::none;  // why it did not start
};

// What standard input is when it is not a terminal.
enum class InputKind {
  file,   // a plain file: read ahead, and what was not used is given back
  pipe,   // a pipe or socket: what was read cannot be given back
  other,  // a device such as /dev/null
};

// A moment on the local clock: the time zone the system is set to, or the
// one the environment's TZ names.
struct LocalTime {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;
};

// Owner or group id for `set_owner_and_mode` that leaves it as it is.
inline constexpr std::uint32_t k_same_owner = 0xFFFFFFFFu;

// Who the process is to the files it makes (`process_owner`).
struct ProcessOwner {
  // The owner a file it makes gets (POSIX: the effective user id).
  std::uint32_t uid = 0;
  // Whether it may give a file any other owner as well (POSIX: the
  // super-user), and so keep the owner of a file it replaces.
  bool gives_any = true;
};

// Every hidden file the program makes beside a file carries one fixed tag
// in its name, which no file of anybody else's has:
//   "." + the file's name (its first `k_hidden_stem` bytes) + `k_hidden_tag`
//   + a kind + a number + `k_hidden_suffix`        (".DIR01.veldrix-old1.tmp")
// The leading dot keeps it out of a directory listing. The kinds are made
// and told apart in files/hidden_names.h; the seam itself makes one kind,
// `k_side_file_kind`, where `rename_file` must replace a file in two steps
// (the old file stands for a moment beside its name), and marks such a side
// file `k_set_aside_kind` once its replace is done, before it deletes it.
inline constexpr std::string_view k_hidden_tag = ".veldrix-";
inline constexpr std::string_view k_hidden_suffix = ".tmp";
inline constexpr std::size_t k_hidden_stem = 100;
inline constexpr std::string_view k_side_file_kind = "old";
inline constexpr std::string_view k_set_aside_kind = "aside";

// The one interface to the operating system. Everything above it is
// portable and is tested against a fake. Handles are small integers owned
// by the caller until `close_file`. Paths are host paths with "/" between
// names. The calls on files may be made from more than one thread.
//
// What each call promises holds on every system, and os_contract_test.cc
// runs it against each; where the systems differ, the call says how.
// Errors common to all calls on names: `not_found` for a missing file,
// `path_not_found` for a missing folder on the way or a plain file that
// stands for one (POSIX gives one error for both missing cases; its seam
// tells them apart by a look at the folder after the failure).
// Permission rules are the system's own: POSIX lets its super-user open a
// file without write bits for writing, and replaces or deletes such a file
// wherever the folder may be written; Windows refuses all three for a file
// with the read-only attribute, whoever asks (the seam makes sure of it
// where wine, run by root, would not). That a file without write bits
// stays, for every user and on every system, is the services' own rule
// (`open_output`, COPY, DEL).
class Os {
 public:
  virtual ~Os() = default;

  // --- Files ---------------------------------------------------------
  // Opens an existing plain file for reading, sharing it with every other
  // program (deny-none): others go on reading, writing, renaming and
  // deleting it. Follows symbolic links. `is_directory` for a folder,
  // `not_a_file` for anything else that is no plain file (a device, a
  // FIFO), which could block the run or never end a line.
  virtual SysError open_read(const std::string& path, int* handle) = 0;
  // Opens an existing plain file for writing without truncating it, shared
  // as `open_read` is, with its errors. A final name that is a symbolic
  // link is not followed (`is_link`). `locked` where another program
  // denies writers (Windows sharing modes).
  virtual SysError open_write(const std::string& path, int* handle) = 0;
  // Creates a new file for writing; fails with `exists` if the name is
  // taken, a symbolic link (even one that leads nowhere), a folder or a
  // device name included. `mode` without any write bit makes the file
  // read-only, yet its own handle writes. POSIX takes the umask off `mode`;
  // Windows keeps only "no write bit at all", as the read-only attribute.
  virtual SysError create_exclusive(const std::string& path, std::uint32_t mode,
                                    int* handle) = 0;
  // Opens a plain file for adding to its end, creating it where it is
  // missing (POSIX: permission bits 0666 less the umask), shared as
  // `open_read` is, with its errors; a symbolic link is followed. Every
  // write on the handle goes to the file's end as it is at that moment,
  // whatever others add meanwhile, so a line written in one call is never
  // split by another writer's.
  virtual SysError open_append(const std::string& path, int* handle) = 0;
  // Reads up to `size` bytes from the handle's position and moves it on;
  // *got == 0 means the end of the data, as often as it is asked.
  virtual SysError read_file(int handle, char* buffer, std::size_t size,
                             std::size_t* got) = 0;
  // Writes up to `size` bytes at the handle's position; *put < size with
  // no error means the disk took fewer (a full disk is no error here). A
  // handle open for reading only fails (`other` on POSIX, `access_denied`
  // on Windows) and puts nothing.
  virtual SysError write_file(int handle, const char* buffer, std::size_t size,
                              std::size_t* put) = 0;
  // Sets the file's end to `size`; the handle's position stays where it
  // was, so a later write beyond the end leaves zero bytes between.
  virtual SysError truncate_file(int handle, std::uint64_t size) = 0;
  // Waits until the file's bytes and size are on the disk.
  virtual SysError sync_file(int handle) = 0;
  // Starts writing `size` bytes from `offset` to the disk without waiting
  // for them, so that a later `sync_file` has less to wait for. Where the
  // system cannot, nothing happens. Never fails.
  virtual void start_writeback(int handle, std::uint64_t offset,
                               std::uint64_t size) = 0;
  // Ends the handle; its number may then be given to a later open. Closing
  // it again fails (`other`).
  virtual SysError close_file(int handle) = 0;
  // An exclusive advisory lock on the open file, taken without waiting:
  // `locked` when another open of the file holds one, whether another run
  // of this program or a program that locks the byte at
  // `k_run_lock_offset`. The lock lasts until every handle that shares
  // this open (`duplicate_handle`) is closed, or, on Windows, until
  // `rename_file` lets go of it.
  virtual SysError lock_file(int handle) = 0;
  // A second handle on the same open file, sharing its position and lock;
  // closed on its own.
  virtual SysError duplicate_handle(int handle, int* copy) = 0;
  // A new handle on the file open on `handle`, made to take and hold that
  // file's lock (`lock_file`) for as long as it is open, whatever becomes
  // of `handle`. Where a lock on a byte range must be taken on a handle
  // open for writing to keep others from the byte (POSIX record locks), it
  // is such a handle when the system lets the process open the file again
  // for writing (Linux: through /proc); otherwise it is a duplicate of
  // `handle`, whose lock on the byte is only a read lock, and `*whole`
  // says so (false). It is never read or written.
  virtual SysError open_lock_handle(int handle, int* lock, bool* whole) = 0;
  // A write lock that another open of the file holds on any of its bytes,
  // or beyond its end: `locked` when there is one, with the offset it
  // starts at in `*start`; `none` when there is none, or where the system
  // cannot tell. Read locks do not count, nor the locks of the open
  // `handle` belongs to (ask the handle that holds them). POSIX: record
  // locks (F_OFD_GETLK, else F_GETLK) over the whole file; Windows: a
  // shared LockFileEx over every byte but the run's own, let go at once.
  virtual SysError find_write_lock(int handle, std::uint64_t* start) = 0;
  // The status of the open file, whatever has become of its name. Windows
  // reports `mode` 0444 for a read-only file and 0666 otherwise (0111 more
  // for a folder), the volume as `device`, the file index as `inode`, and
  // no owner (0).
  virtual SysError handle_status(int handle, FileStatus* status) = 0;
  // Sets owner, group and permission bits of an open file. `uid` and `gid`
  // may be `k_same_owner`; an owner or group the process may not give is
  // left as it is. Windows keeps no owners here and of `mode` only whether
  // it has a write bit (the read-only attribute).
  virtual SysError set_owner_and_mode(int handle, std::uint32_t uid,
                                      std::uint32_t gid,
                                      std::uint32_t mode) = 0;
  // The status of what `path` names, following symbolic links: a link
  // that leads nowhere is `not_found`. Never refused by another program's
  // sharing mode.
  virtual SysError file_status(const std::string& path, FileStatus* status) = 0;
  // As `file_status`, but a final symbolic link is itself described
  // (`is_symlink`, not `is_regular`).
  virtual SysError link_status(const std::string& path, FileStatus* status) = 0;
  // What a symbolic link holds, as it was made (a relative target stays
  // relative); `other` for a name that is no link.
  virtual SysError read_link(const std::string& path, std::string* target) = 0;
  // The names in a folder, "." and ".." left out, in no set order; *names
  // is emptied first. `path_not_found` for a folder that is missing or a
  // name that is no folder.
  virtual SysError list_directory(const std::string& path,
                                  std::vector<std::string>* names) = 0;
  // The names of a folder that begin with `start` in any letter case and
  // that `keep` takes, in no set order, with the errors of
  // `list_directory`: what a caller that looks for a few names asks, so
  // that a listing kept above the system (files/folder_listings.h) is
  // neither copied whole nor looked through for them. Made of
  // `list_directory` here, so that a wrapper's own `list_directory` serves
  // it too.
  using NameFilter = std::function<bool(const std::string&)>;
  virtual SysError list_names(const std::string& path, std::string_view start,
                              const NameFilter& keep,
                              std::vector<std::string>* names) {
    const SysError error = list_directory(path, names);
    std::erase_if(*names, [&](const std::string& name) {
      return !(name.size() >= start.size() &&
               equal_ignoring_case(std::string_view(name).substr(
                                       0, start.size()),
                                   start) &&
               keep(name));
    });
    return error;
  }
  // Replaces `to` by `from`, in one step wherever the system can: `to`
  // then names the old file or the new one at every moment.
  // - POSIX: always in one step (rename(2)); handles on the old file stay
  //   open on it, and so does its lock.
  // - Windows: in one step with the rename of Windows 10 on NTFS, which
  //   keeps handles open too. Where that is refused (FAT32, exFAT, shares,
  //   wine), the classic rename replaces only a file that nobody holds
  //   open, so the process first lets go of its own holds on the file `to`
  //   names: the handles that took `lock_file`, and their duplicates. They
  //   are closed; `close_file` of one then succeeds doing nothing, and
  //   every other call on it fails. Only where another program holds `to`
  //   open, or a handle of this process that took no lock, is it
  //   replaced in two steps, as the last resort: the old file
  //   moves aside to a side file (kind `k_side_file_kind`), locked while it
  //   stands there, `from` takes the name, and the side file is marked done
  //   (renamed to the kind `k_set_aside_kind`) and deleted; one whose
  //   delete does not take at once (another program holds it) is left so
  //   marked, so that nobody takes it for the old file of a replace that
  //   did not finish. A move in that fails moves the old file back. Should
  //   that fail too (another program took the name meanwhile), or a crash
  //   stop the process between the steps, the old file is left whole under
  //   the side name and `to` is missing or another program's file.
  // A failure leaves `to` as it was, but for that last case. A `to` that is
  // a symbolic link is replaced itself, never its target; a folder is not
  // replaced (`is_directory`). A read-only `to`: see the permission rules
  // above.
  virtual SysError rename_file(const std::string& from,
                               const std::string& to) = 0;
  // Gives `from` the name `to` only where no file has that name: `exists`
  // when one has (a symbolic link included), and nothing changes. Handles
  // on `from` stay open on it. No step ever replaces a file that another
  // program put at `to`:
  // - POSIX: a rename that refuses a taken name (renameat2 with
  //   RENAME_NOREPLACE on Linux, renamex_np with RENAME_EXCL on macOS).
  //   Where the file system has none (it answers EINVAL, as NFS and CIFS
  //   do, or ENOSYS, ENOTSUP), a second name is made (link(2), which fails
  //   on a taken name) and the first one removed; where it has no hard
  //   links either (FAT), `to` is first created exclusively (O_EXCL), empty,
  //   and `from` renamed over that file of our own. A failure there removes
  //   the empty file again, if it is still ours.
  // - Windows: MoveFileEx without MOVEFILE_REPLACE_EXISTING.
  virtual SysError move_file(const std::string& from,
                             const std::string& to) = 0;
  // Deletes a name: a symbolic link itself, never its target. Handles open
  // on the file go on reading it; the name is gone at once (POSIX) or when
  // the last of them is closed (Windows; an open of it fails until then).
  // A folder is not deleted (`is_directory`). A read-only file: see the
  // permission rules above.
  virtual SysError remove_file(const std::string& path) = 0;
  // Gives the file `from` the further name `to` (a hard link): no bytes
  // are copied. Fails with `exists` if `to` is taken, a symbolic link
  // included; where the file system has no such names, with another error.
  virtual SysError link_file(const std::string& from,
                             const std::string& to) = 0;
  // Flushes a directory's entries (after a rename in it); `unsupported`
  // where the file system cannot, which on Windows is always: its file
  // systems log their renames themselves.
  virtual SysError sync_directory(const std::string& path) = 0;
  // Copies up to `size` bytes from the position of `from` to that of `to`
  // inside the system, so that they never pass through the process, and
  // moves both positions on by what it copied. Gives back how much: 0 at
  // the end of the data, and also for files the system will not copy
  // between and for any failure. The caller then moves the rest with
  // read_file and write_file, which meet and report whatever is wrong.
  // Where the system has no such copy it copies nothing (Windows, whose
  // copy works on names, not on handles at their positions).
  virtual std::size_t copy_in_system(int from, int to, std::size_t size) = 0;

  // --- Names -----------------------------------------------------------
  // The process's working directory as an absolute host path ("/srv/bbs",
  // "C:/PCB"), no "/" at its end but for a root; false when it no longer
  // exists or cannot be read, or (Windows) when it has no drive letter or
  // the code page cannot spell it.
  virtual bool current_directory(std::string* path) = 0;
  // The host folder that is the root of DOS drive `letter` (A to Z) when
  // no drive entry of the environment maps it; empty when the system has
  // no such drive. On POSIX only C: is there, as the root of the system;
  // on Windows each drive the system has, as "X:/".
  virtual std::string drive_root(char letter) = 0;
  // Whether this process may write what `path` names (links followed): a
  // file, or a folder to make and rename files in (what a path that ends
  // in "/" names). `none`, or the refusal
  // (`access_denied`, `write_protected` for a file system that takes no
  // writes, the errors of a name). Only asks; nothing is opened for
  // writing. POSIX: access(2) with the effective ids, which lets the
  // super-user write any file; Windows: the read-only attribute of a file,
  // and whether the folder's access list lets files be added.
  virtual SysError check_writable(const std::string& path) = 0;
  // Who this process is to the files it makes. Windows keeps no owners
  // here: uid 0, and it may give any.
  virtual ProcessOwner process_owner() = 0;
  // Whether two names that differ only in letter case name two files, so
  // that a name must be looked up without regard to case. True on POSIX;
  // false on Windows, whose file systems find names in any case.
  virtual bool names_are_case_sensitive() = 0;
  // Whether a host path may begin with a drive ("X:/..."). Where it may
  // not, "X:/a" is a name relative to the current folder, as a link's
  // target or anywhere else. True on Windows only.
  virtual bool paths_have_drives() = 0;
  // Whether `rename_file` may replace a file in two steps and so leave a
  // side file beside its name (see there). True on Windows only: a POSIX
  // rename is always one step, so no side file there is ever the program's
  // own.
  virtual bool makes_side_files() = 0;

  // --- Console and keyboard ----------------------------------------------
  // Standard input (0), output (1) or error (2) is a terminal.
  virtual bool is_terminal(int fd) = 0;
  // The terminal's columns and rows; false when it does not say.
  virtual bool window_size(int* columns, int* rows) = 0;
  // Non-canonical, no echo, no signal keys, reads never wait; and back.
  virtual void set_raw_keyboard(bool raw) = 0;
  // Key bytes waiting on a raw terminal, without waiting; 0 when none.
  virtual std::size_t read_waiting_keys(char* buffer, std::size_t size) = 0;
  // Waits for one key on a raw terminal.
  virtual void wait_for_key() = 0;
  // Writes to standard output, every byte as given, and gives the first
  // error met, after which the rest is lost (`no_space` where the disk or
  // device took fewer bytes). Callers that ignore write errors on
  // redirected output, as the console does, may drop it.
  virtual SysError write_output(std::string_view bytes) = 0;
  // Writes to standard error, every byte as given; errors are ignored.
  virtual void write_error(std::string_view bytes) = 0;
  // Until this is called, a write to standard output or error whose reader
  // has gone (the other end of a pipe closed) fails as other write errors
  // do and the run goes on. From then on it ends the run at once, as it
  // ends the other programs of a pipeline, after the action of
  // `on_terminating_signal`: on POSIX by SIGPIPE; on Windows, which has no
  // such signal, with exit status 1.
  virtual void end_on_broken_pipe() = 0;
  // The code page in which the console shows the bytes written to it,
  // where the system's console has one: on Windows its output code page,
  // which the run's first write to a console sets to 437 where it can
  // (asked before, it is that write's); 0 on POSIX, whose terminals show
  // what the locale says.
  virtual unsigned console_code_page() = 0;
  // Whether the shells that start this program are POSIX shells, where
  // `yes |` feeds a program keys without end and a DOS name such as
  // C:\PCB\DIR01 must be quoted; false on Windows, whose cmd and PowerShell
  // have no `yes` and take a backslash as it is. For what a note or a
  // screen tells the user to type.
  virtual bool shells_are_posix() = 0;
  // Reads redirected standard input; *got == 0 means it is exhausted.
  virtual SysError read_input(char* buffer, std::size_t size,
                              std::size_t* got) = 0;
  // What redirected standard input is.
  virtual InputKind input_kind() = 0;
  // Sets standard input's position back by `count` bytes read but not used.
  // REQUIRES: input_kind() == InputKind::file.
  virtual void give_back_input(std::size_t count) = 0;
  // Makes sure standard input, output and error are open (on the null
  // device where they were closed), so that no file the run opens can take
  // their place.
  virtual void open_standard_streams() = 0;
  // Takes over the system's handling of a device's fault or a limit: the
  // call that meets it fails, with its error, rather than the system
  // asking the operator or ending the run (Windows: no message box for a
  // drive without its medium; POSIX: a write over the file-size limit
  // fails as on a full disk, where SIGXFSZ would end the run).
  virtual void take_over_device_errors() = 0;
  // Makes sure the child programs the run starts can be waited for (POSIX:
  // a SIGCHLD that the parent left ignored would have the system reap them
  // by itself). Nothing to do on Windows.
  virtual void let_children_be_waited_for() = 0;
  // Milliseconds from some fixed moment, never going back.
  virtual std::uint64_t monotonic_ms() = 0;
  // The time now, on the local clock.
  virtual LocalTime local_time() = 0;
  // The moment `unix_ns` (nanoseconds from 1970-01-01 00:00 UTC, as
  // `FileStatus::mtime_ns` holds a file's time) on the local clock, in the
  // time zone of that moment (summer time included). A moment the system
  // cannot place gives 1970-01-01 00:00.
  virtual LocalTime local_time_of(std::int64_t unix_ns) = 0;
  // Waits about that long, never much less.
  virtual void sleep_ms(int milliseconds) = 0;
  // `restore` runs when SIGTERM, SIGHUP or SIGQUIT (or SIGINT, where it
  // still arrives) comes; the signal is then re-sent with its default
  // action, so the run ends by it. Null removes it. `restore` must do only
  // what a signal handler may.
  virtual void on_terminating_signal(void (*restore)()) = 0;
  // While held, terminating signals wait for the calling thread; on the
  // last release the one that came meanwhile arrives. Holds nest. A thread
  // started while they are held never takes them. For steps that must not
  // be cut short.
  virtual void hold_terminating_signals(bool hold) = 0;
  // Starts `work` on a thread of its own, joined through `*thread`. False
  // when the system cannot start one (a limit on threads or memory): then
  // `work` is gone without having run, and the caller does the work itself.
  // The standard library's threads serve every system alike; a fake
  // overrides this to refuse.
  virtual bool start_thread(std::function<void()> work, std::thread* thread) {
    try {
      *thread = std::thread(std::move(work));
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // --- Environment and programs --------------------------------------
  // The environment entries, "NAME=value", in order. Windows gives the
  // names in capitals, as DOS spelt them, and has entries of its own that
  // begin with "=" ("=C:=C:\PCB").
  virtual std::vector<std::string> environment() = 0;
  // Runs `path` with `arguments` (not including the program name) and the
  // process's environment and standard streams, and waits for it. No shell.
  // A program that cannot be started is `Start::failed` with the reason
  // (`not_found` for a missing one), never an exit status of a child.
  virtual ChildResult run_child(const std::string& path,
                                const std::vector<std::string>& arguments) = 0;
  // Whether `path`, an interpreter named by the environment, is the
  // system's own, for which the built-in one stands in as for the DOS
  // default: it neither replaces a file in one step nor flushes it. Always
  // false on POSIX, which has no such interpreter; cmd.exe on Windows.
  virtual bool is_system_interpreter(const std::string& path) = 0;
};

// An Os that hands every call to another; a test's fake overrides only
// what it scripts.
class OsWrapper : public Os {
 public:
  explicit OsWrapper(Os& target) : m_target(target) {}
  Os& target() const { return m_target; }

  SysError open_read(const std::string& path, int* handle) override {
    return m_target.open_read(path, handle);
  }
  SysError open_write(const std::string& path, int* handle) override {
    return m_target.open_write(path, handle);
  }
  SysError create_exclusive(const std::string& path, std::uint32_t mode,
                            int* handle) override {
    return m_target.create_exclusive(path, mode, handle);
  }
  SysError open_append(const std::string& path, int* handle) override {
    return m_target.open_append(path, handle);
  }
  SysError read_file(int handle, char* buffer, std::size_t size,
                     std::size_t* got) override {
    return m_target.read_file(handle, buffer, size, got);
  }
  SysError write_file(int handle, const char* buffer, std::size_t size,
                      std::size_t* put) override {
    return m_target.write_file(handle, buffer, size, put);
  }
  SysError truncate_file(int handle, std::uint64_t size) override {
    return m_target.truncate_file(handle, size);
  }
  SysError sync_file(int handle) override { return m_target.sync_file(handle); }
  void start_writeback(int handle, std::uint64_t offset,
                       std::uint64_t size) override {
    m_target.start_writeback(handle, offset, size);
  }
  SysError close_file(int handle) override {
    return m_target.close_file(handle);
  }
  SysError lock_file(int handle) override { return m_target.lock_file(handle); }
  SysError duplicate_handle(int handle, int* copy) override {
    return m_target.duplicate_handle(handle, copy);
  }
  SysError open_lock_handle(int handle, int* lock, bool* whole) override {
    return m_target.open_lock_handle(handle, lock, whole);
  }
  SysError find_write_lock(int handle, std::uint64_t* start) override {
    return m_target.find_write_lock(handle, start);
  }
  SysError handle_status(int handle, FileStatus* status) override {
    return m_target.handle_status(handle, status);
  }
  SysError set_owner_and_mode(int handle, std::uint32_t uid, std::uint32_t gid,
                              std::uint32_t mode) override {
    return m_target.set_owner_and_mode(handle, uid, gid, mode);
  }
  SysError file_status(const std::string& path, FileStatus* status) override {
    return m_target.file_status(path, status);
  }
  SysError link_status(const std::string& path, FileStatus* status) override {
    return m_target.link_status(path, status);
  }
  SysError read_link(const std::string& path, std::string* target) override {
    return m_target.read_link(path, target);
  }
  SysError list_directory(const std::string& path,
                          std::vector<std::string>* names) override {
    return m_target.list_directory(path, names);
  }
  SysError rename_file(const std::string& from,
                       const std::string& to) override {
    return m_target.rename_file(from, to);
  }
  SysError move_file(const std::string& from, const std::string& to) override {
    return m_target.move_file(from, to);
  }
  SysError remove_file(const std::string& path) override {
    return m_target.remove_file(path);
  }
  SysError link_file(const std::string& from, const std::string& to) override {
    return m_target.link_file(from, to);
  }
  SysError sync_directory(const std::string& path) override {
    return m_target.sync_directory(path);
  }
  std::size_t copy_in_system(int from, int to, std::size_t size) override {
    return m_target.copy_in_system(from, to, size);
  }
  bool current_directory(std::string* path) override {
    return m_target.current_directory(path);
  }
  std::string drive_root(char letter) override {
    return m_target.drive_root(letter);
  }
  SysError check_writable(const std::string& path) override {
    return m_target.check_writable(path);
  }
  ProcessOwner process_owner() override { return m_target.process_owner(); }
  bool names_are_case_sensitive() override {
    return m_target.names_are_case_sensitive();
  }
  bool paths_have_drives() override { return m_target.paths_have_drives(); }
  bool makes_side_files() override { return m_target.makes_side_files(); }
  bool shells_are_posix() override { return m_target.shells_are_posix(); }
  bool is_terminal(int fd) override { return m_target.is_terminal(fd); }
  bool window_size(int* columns, int* rows) override {
    return m_target.window_size(columns, rows);
  }
  void set_raw_keyboard(bool raw) override { m_target.set_raw_keyboard(raw); }
  std::size_t read_waiting_keys(char* buffer, std::size_t size) override {
    return m_target.read_waiting_keys(buffer, size);
  }
  void wait_for_key() override { m_target.wait_for_key(); }
  SysError write_output(std::string_view bytes) override {
    return m_target.write_output(bytes);
  }
  void write_error(std::string_view bytes) override {
    m_target.write_error(bytes);
  }
  void end_on_broken_pipe() override { m_target.end_on_broken_pipe(); }
  unsigned console_code_page() override {
    return m_target.console_code_page();
  }
  SysError read_input(char* buffer, std::size_t size,
                      std::size_t* got) override {
    return m_target.read_input(buffer, size, got);
  }
  InputKind input_kind() override { return m_target.input_kind(); }
  void give_back_input(std::size_t count) override {
    m_target.give_back_input(count);
  }
  void open_standard_streams() override { m_target.open_standard_streams(); }
  void take_over_device_errors() override {
    m_target.take_over_device_errors();
  }
  void let_children_be_waited_for() override {
    m_target.let_children_be_waited_for();
  }
  std::uint64_t monotonic_ms() override { return m_target.monotonic_ms(); }
  LocalTime local_time() override { return m_target.local_time(); }
  LocalTime local_time_of(std::int64_t unix_ns) override {
    return m_target.local_time_of(unix_ns);
  }
  void sleep_ms(int milliseconds) override { m_target.sleep_ms(milliseconds); }
  void on_terminating_signal(void (*restore)()) override {
    m_target.on_terminating_signal(restore);
  }
  void hold_terminating_signals(bool hold) override {
    m_target.hold_terminating_signals(hold);
  }
  bool start_thread(std::function<void()> work, std::thread* thread) override {
    return m_target.start_thread(std::move(work), thread);
  }
  std::vector<std::string> environment() override {
    return m_target.environment();
  }
  ChildResult run_child(const std::string& path,
                        const std::vector<std::string>& arguments) override {
    return m_target.run_child(path, arguments);
  }
  bool is_system_interpreter(const std::string& path) override {
    return m_target.is_system_interpreter(path);
  }

 private:
  Os& m_target;
};

// The real system of the platform this program was built for.
Os& system_os();

}  // namespace veldrix
