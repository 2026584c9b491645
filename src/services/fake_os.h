#pragma once

// A scripted system for tests: a terminal or redirected streams on
// request, a window size, key bytes and standard input to hand out, a
// manual clock, an environment, recorded child runs. File calls go to the
// real system (tests use their own temporary directory) unless a fault is
// asked for.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "services/os.h"

namespace veldrix {

class FakeOs final : public Os {
 public:
  // --- Scripting -----------------------------------------------------------
  bool input_terminal = false;
  bool output_terminal = false;
  int columns = 80;
  int rows = 25;
  bool has_window_size = true;
  // Bursts of key bytes, one burst arriving per `read_waiting_keys` call
  // that finds something; `wait_for_key` takes one burst as well.
  std::deque<std::string> key_bursts;
  // Redirected standard input, and whether it is a plain file.
  std::string input;
  bool input_file = true;
  std::vector<std::string> env;
  std::uint64_t clock_ms = 0;
  // Each monotonic_ms() call advances the clock by this much.
  std::uint64_t clock_step_ms = 0;
  // Answer of run_child.
  ChildResult child_result{ChildResult::Start::started, 0};
  std::function<void(const std::string&, const std::vector<std::string>&)>
      on_child;
  // Children are run for real by the system once recorded, and their result
  // is returned instead of `child_result`.
  bool real_children = false;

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
  SysError fail_sync = SysError::none;

  // --- What happened -------------------------------------------------------
  std::string output;  // everything written to standard output
  std::string errors;  // everything written to standard error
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
  std::uint64_t key_reads = 0;
  // What on_terminating_signal was last given: a test calls it to act out
  // the signal's arrival.
  void (*terminating_signal_handler)() = nullptr;

  // --- Os --------------------------------------------------------------------
  SysError open_read(const std::string& path, int* handle) override;
  SysError open_write(const std::string& path, int* handle) override;
  SysError create_exclusive(const std::string& path, std::uint32_t mode,
                            int* handle) override;
  SysError read_file(int handle, char* buffer, std::size_t size,
                     std::size_t* got) override;
  SysError write_file(int handle, const char* buffer, std::size_t size,
                      std::size_t* put) override;
  SysError truncate_file(int handle, std::uint64_t size) override;
  SysError sync_file(int handle) override;
  SysError close_file(int handle) override;
  SysError handle_status(int handle, FileStatus* status) override;
  SysError set_owner_and_mode(int handle, std::uint32_t uid, std::uint32_t gid,
                              std::uint32_t mode) override;
  SysError file_status(const std::string& path, FileStatus* status) override;
  SysError link_status(const std::string& path, FileStatus* status) override;
  SysError read_link(const std::string& path, std::string* target) override;
  SysError list_directory(const std::string& path,
                          std::vector<std::string>* names) override;
  SysError rename_file(const std::string& from, const std::string& to) override;
  SysError remove_file(const std::string& path) override;
  SysError sync_directory(const std::string& path) override;
  std::size_t copy_in_system(int from, int to, std::size_t size) override;
  std::string current_directory() override;

  bool is_terminal(int fd) override;
  bool window_size(int* columns_out, int* rows_out) override;
  void set_raw_keyboard(bool on) override;
  std::size_t read_waiting_keys(char* buffer, std::size_t size) override;
  void wait_for_key() override;
  void write_output(std::string_view bytes) override;
  void write_error(std::string_view bytes) override;
  SysError read_input(char* buffer, std::size_t size,
                      std::size_t* got) override;
  bool input_is_file() override;
  void give_back_input(std::size_t count) override;
  void open_standard_streams() override;
  std::uint64_t monotonic_ms() override;
  void sleep_ms(int milliseconds) override;
  void on_terminating_signal(void (*restore)()) override;
  void hold_terminating_signals(bool hold) override;

  std::vector<std::string> environment() override;
  ChildResult run_child(const std::string& path,
                        const std::vector<std::string>& arguments) override;

 private:
  std::size_t m_input_next = 0;
  std::size_t m_next_piece = 0;
};

}  // namespace veldrix
