#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// What went wrong in a system call, in portable terms. The POSIX layer
// turns errno into one of these in one place; the services turn these into
// failure kinds, each service by its own table.
enum class SysError {
  none,
  not_found,        // the file itself is missing
  path_not_found,   // a directory on the way is missing or not a directory
  access_denied,    // permission bits, a read-only file, a directory
  locked,           // a sharing or lock conflict
  write_protected,  // the medium or file system takes no writes
  is_directory,
  exists,          // exclusive create of a name that exists
  no_space,        // the disk is full
  too_many_files,  // no free file handle
  name_too_long,
  out_of_memory,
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
  std::uint32_t mode = 0;  // permission bits
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
};

// How a child program ended.
struct ChildResult {
  enum class Start { started, out_of_memory, failed };
  Start start = Start::failed;
  int exit_status = -1;  // valid when started; -1 when killed by a signal
};

// The one interface to the operating system. Everything above it is
// portable and is tested against a fake. Handles are small integers owned
// by the caller until `close_file`.
class Os {
 public:
  virtual ~Os() = default;

  // --- Files ---------------------------------------------------------
  virtual SysError open_read(const std::string& path, int* handle) = 0;
  // Opens an existing file for writing without truncating it.
  virtual SysError open_write(const std::string& path, int* handle) = 0;
  // Creates a new file for writing; fails with `exists` if it is there.
  virtual SysError create_exclusive(const std::string& path, std::uint32_t mode,
                                    int* handle) = 0;
  // Reads up to `size` bytes; *got == 0 means the end of the data.
  virtual SysError read_file(int handle, char* buffer, std::size_t size,
                             std::size_t* got) = 0;
  // Writes up to `size` bytes; *put < size means the disk took fewer.
  virtual SysError write_file(int handle, const char* buffer, std::size_t size,
                              std::size_t* put) = 0;
  virtual SysError truncate_file(int handle, std::uint64_t size) = 0;
  virtual SysError sync_file(int handle) = 0;
  virtual SysError close_file(int handle) = 0;
  virtual SysError handle_status(int handle, FileStatus* status) = 0;
  // Sets owner, group and permission bits of an open file; an owner the
  // process may not give is left as it is.
  virtual SysError set_owner_and_mode(int handle, std::uint32_t uid,
                                      std::uint32_t gid,
                                      std::uint32_t mode) = 0;
  // Follows symbolic links.
  virtual SysError file_status(const std::string& path, FileStatus* status) = 0;
  // Does not follow a final symbolic link.
  virtual SysError link_status(const std::string& path, FileStatus* status) = 0;
  virtual SysError read_link(const std::string& path, std::string* target) = 0;
  virtual SysError list_directory(const std::string& path,
                                  std::vector<std::string>* names) = 0;
  virtual SysError rename_file(const std::string& from,
                               const std::string& to) = 0;
  virtual SysError remove_file(const std::string& path) = 0;
  // Flushes a directory's entries (after a rename in it).
  virtual SysError sync_directory(const std::string& path) = 0;
  // Copies up to `size` bytes from the position of `from` to that of `to`
  // inside the system, so that they never pass through the process, and
  // moves both positions on by what it copied. Gives back how much: 0 at
  // the end of the data, and also for files the system will not copy
  // between and for any failure. The caller then moves the rest with
  // read_file and write_file, which meet and report whatever is wrong.
  // Where the system has no such copy it copies nothing.
  virtual std::size_t copy_in_system(int from, int to, std::size_t size) = 0;
  // The process's working directory, as an absolute POSIX path.
  virtual std::string current_directory() = 0;

  // --- Console and keyboard ----------------------------------------------
  // Standard input (0) or output (1) is a terminal.
  virtual bool is_terminal(int fd) = 0;
  // The terminal's columns and rows; false when it does not say.
  virtual bool window_size(int* columns, int* rows) = 0;
  // Non-canonical, no echo, no signal keys, reads never wait; and back.
  virtual void set_raw_keyboard(bool raw) = 0;
  // Key bytes waiting on a raw terminal, without waiting; 0 when none.
  virtual std::size_t read_waiting_keys(char* buffer, std::size_t size) = 0;
  // Waits for one key on a raw terminal.
  virtual void wait_for_key() = 0;
  // Writes to standard output or standard error; errors are ignored.
  virtual void write_output(std::string_view bytes) = 0;
  virtual void write_error(std::string_view bytes) = 0;
  // Reads redirected standard input; *got == 0 means it is exhausted.
  virtual SysError read_input(char* buffer, std::size_t size,
                              std::size_t* got) = 0;
  // Standard input is a plain file, whose position can be set back.
  virtual bool input_is_file() = 0;
  // Sets standard input's position back by `count` bytes read but not used.
  virtual void give_back_input(std::size_t count) = 0;
  // Makes sure standard input, output and error are open (on the null
  // device where they were closed), so that no file the run opens can take
  // their place.
  virtual void open_standard_streams() = 0;
  virtual std::uint64_t monotonic_ms() = 0;
  virtual void sleep_ms(int milliseconds) = 0;
  // `restore` runs when SIGTERM, SIGHUP or SIGQUIT arrives; the signal is
  // then re-sent with its default action. Null removes it.
  virtual void on_terminating_signal(void (*restore)()) = 0;
  // While held, SIGTERM, SIGHUP, SIGQUIT and SIGINT wait; on release the
  // one that came meanwhile arrives. For steps that must not be cut short.
  virtual void hold_terminating_signals(bool hold) = 0;

  // --- Environment and programs --------------------------------------
  // The environment entries, "NAME=value", in order.
  virtual std::vector<std::string> environment() = 0;
  // Runs `path` with `arguments` (not including the program name) and the
  // process's environment and standard streams, and waits for it. No shell.
  virtual ChildResult run_child(const std::string& path,
                                const std::vector<std::string>& arguments) = 0;
};

// The real system.
Os& posix_os();

}  // namespace veldrix
