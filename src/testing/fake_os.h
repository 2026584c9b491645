#pragma once

// A scripted system for tests: a terminal or redirected streams on
// request, a window size, key bytes and standard input to hand out, a
// manual clock, an environment, recorded child runs, and faults and hooks
// between the steps of a copy. Everything it does not script goes to the
// real system (tests use their own temporary directory).

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "os/os.h"

namespace veldrix {

class FakeOs final : public OsWrapper {
 public:
  FakeOs() : OsWrapper(system_os()) {}

  // --- Scripting -----------------------------------------------------------
  bool input_terminal = false;
  bool output_terminal = false;
  bool error_terminal = false;
  // What console_code_page says (0: none, as on POSIX).
  unsigned code_page = 0;
  // What `shells_are_posix` says, whatever the real system is.
  bool posix_shells = system_os().shells_are_posix();
  // Writes to standard output fail so, putting nothing.
  SysError fail_output = SysError::none;
  int columns = 80;
  int rows = 25;
  bool has_window_size = true;
  // Bursts of key bytes, one burst arriving per `read_waiting_keys` call
  // that finds something; `wait_for_key` takes one burst as well.
  std::deque<std::string> key_bursts;
  // Redirected standard input, and what it is.
  std::string input;
  InputKind stdin_kind = InputKind::file;
  std::vector<std::string> env;
  std::uint64_t clock_ms = 0;
  // Each monotonic_ms() call advances the clock by this much.
  std::uint64_t clock_step_ms = 0;
  // What local_time() gives.
  LocalTime local_clock{2027, 1, 2, 4, 15};
  // local_time_of() places moments on this many minutes east of UTC, the
  // same all year, so that tests do not depend on the machine's zone.
  int local_offset_minutes = 0;
  // Answer of run_child.
  ChildResult child_result{ChildResult::Start::started, 0};
  std::function<void(const std::string&, const std::vector<std::string>&)>
      on_child;
  // Children are run for real by the system once recorded, and their result
  // is returned instead of `child_result`.
  bool real_children = false;
  // An interpreter path the system calls its own, besides those the real
  // system does.
  std::string system_interpreter;
  // The working directory is gone.
  bool working_directory_gone = false;
  // False: set_owner_and_mode leaves every owner as it is, as for a run
  // that is not root (the group and bits are still set).
  bool may_give_owners = true;
  // True: `open_lock_handle` says its handles take only read locks, as
  // where /proc is not mounted (the handles are the system's own).
  bool lock_handles_read_only = false;
  // True: no thread can be started (start_thread fails, as at a process
  // limit).
  bool threads_fail = false;
  // True: names that differ only in letter case name one file, as on
  // Windows (what `names_are_case_sensitive` says; the disk stays as it is).
  bool names_ignore_case = false;
  // What `makes_side_files` says: whether the system replaces in two steps
  // and leaves side files (Windows), whatever the real one does.
  bool side_files = system_os().makes_side_files();

  // Faults: after this many more bytes written by write_file, writes put
  // fewer bytes than asked (a full disk). Negative: never.
  long long write_budget = -1;
  // Reads hand out at most the next of these sizes, in a cycle, as a pipe
  // may; empty: as much as asked.
  std::vector<std::size_t> read_pieces;
  // False: the system copies nothing between files (copy_in_system), as
  // where it has no such copy. It never copies while a write budget or
  // read pieces are scripted, so the faults meet every byte.
  bool system_copies = true;
  SysError fail_rename = SysError::none;
  // Only a rename onto a path that ends in this fails with `fail_rename`
  // (empty: every rename).
  std::string fail_rename_of;
  // `link_file` fails so, as on a file system without hard links.
  SysError fail_link = SysError::none;
  // `move_file` fails so.
  SysError fail_move = SysError::none;
  SysError fail_sync = SysError::none;
  // Only the flush of a file whose path holds this fails with `fail_sync`
  // (empty: every flush), so that a copy on another thread is not hit.
  std::string fail_sync_of;
  SysError fail_sync_directory = SysError::none;
  // The close of a file whose path ends in `fail_close_of` reports
  // `fail_close` (a write lost at the close, as NFS reports it); the
  // handle is closed all the same.
  std::string fail_close_of;
  SysError fail_close = SysError::none;

  // Hooks between the steps of a copy: they run just before the system is
  // asked to flush a file, or to rename `from` over `to`. A hook may run
  // on the background thread of a copy.
  std::function<void(const std::string& path)> before_sync;
  std::function<void(const std::string& from, const std::string& to)>
      before_rename;
  // Runs just before the system is asked to give `from` the free name `to`
  // (`move_file`), as another program may take that name meanwhile.
  std::function<void(const std::string& from, const std::string& to)>
      before_move;
  // Runs just before the system is asked to lock the file open on a handle,
  // with the path that handle (or the one it was duplicated from) was
  // opened with: another program may act between an open and its lock.
  std::function<void(const std::string& path)> before_lock;

  // --- What happened -------------------------------------------------------
  std::string output;  // everything written to standard output
  int output_writes = 0;  // the writes that put it there
  std::string errors;  // everything written to standard error
  std::vector<std::string> synced_directories;  // flushed folders, in order
  bool raw = false;
  int signals_held = 0;  // holds not yet released
  int raw_changes = 0;
  int waited_keys = 0;
  struct ChildRun {
    std::string path;
    std::vector<std::string> arguments;
  };
  std::vector<ChildRun> children;
  std::uint64_t input_reads = 0;
  std::size_t input_given_back = 0;
  bool standard_streams_opened = false;
  bool device_errors_taken_over = false;
  bool children_waitable = false;
  bool broken_pipe_ends_run = false;
  std::uint64_t key_reads = 0;
  // What on_terminating_signal was last given: a test calls it to act out
  // the signal's arrival.
  void (*terminating_signal_handler)() = nullptr;

  // The paths of every file opened for writing or created, and of every
  // file a lock was asked for, in order.
  std::vector<std::string> written_paths();
  std::vector<std::string> locked_paths();

  // The path a handle was opened with ("" when unknown).
  std::string path_of(int handle);

  // --- Os --------------------------------------------------------------------
  SysError open_read(const std::string& path, int* handle) override;
  SysError open_write(const std::string& path, int* handle) override;
  SysError create_exclusive(const std::string& path, std::uint32_t mode,
                            int* handle) override;
  SysError open_append(const std::string& path, int* handle) override;
  SysError read_file(int handle, char* buffer, std::size_t size,
                     std::size_t* got) override;
  SysError write_file(int handle, const char* buffer, std::size_t size,
                      std::size_t* put) override;
  SysError sync_file(int handle) override;
  SysError close_file(int handle) override;
  SysError set_owner_and_mode(int handle, std::uint32_t uid, std::uint32_t gid,
                              std::uint32_t mode) override;
  SysError lock_file(int handle) override;
  SysError duplicate_handle(int handle, int* copy) override;
  SysError open_lock_handle(int handle, int* lock, bool* whole) override;
  SysError rename_file(const std::string& from, const std::string& to) override;
  SysError move_file(const std::string& from, const std::string& to) override;
  SysError link_file(const std::string& from, const std::string& to) override;
  SysError sync_directory(const std::string& path) override;
  std::size_t copy_in_system(int from, int to, std::size_t size) override;
  bool current_directory(std::string* path) override;

  bool is_terminal(int fd) override;
  bool window_size(int* columns_out, int* rows_out) override;
  void set_raw_keyboard(bool on) override;
  std::size_t read_waiting_keys(char* buffer, std::size_t size) override;
  void wait_for_key() override;
  SysError write_output(std::string_view bytes) override;
  void write_error(std::string_view bytes) override;
  void end_on_broken_pipe() override;
  unsigned console_code_page() override;
  bool shells_are_posix() override;
  SysError read_input(char* buffer, std::size_t size,
                      std::size_t* got) override;
  InputKind input_kind() override;
  void give_back_input(std::size_t count) override;
  void open_standard_streams() override;
  void take_over_device_errors() override;
  void let_children_be_waited_for() override;
  std::uint64_t monotonic_ms() override;
  LocalTime local_time() override;
  LocalTime local_time_of(std::int64_t unix_ns) override;
  void sleep_ms(int milliseconds) override;
  void on_terminating_signal(void (*restore)()) override;
  void hold_terminating_signals(bool hold) override;
  bool start_thread(std::function<void()> work, std::thread* thread) override;

  std::vector<std::string> environment() override;
  ChildResult run_child(const std::string& path,
                        const std::vector<std::string>& arguments) override;
  bool is_system_interpreter(const std::string& path) override;
  bool names_are_case_sensitive() override;
  bool makes_side_files() override;

 private:
  void remember(SysError error, const std::string& path, const int* handle);

  std::size_t m_input_next = 0;
  std::size_t m_next_piece = 0;
  // The background copy's thread opens, flushes and closes files too.
  std::mutex m_mutex;
  std::map<int, std::string> m_paths;
  std::vector<std::string> m_written;
  std::vector<std::string> m_locked;
};

}  // namespace veldrix
