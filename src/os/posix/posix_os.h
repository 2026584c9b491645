#pragma once

// The real system. Only the files of this folder make system calls.

#include <cerrno>
#include <functional>

#include "os/os.h"

namespace veldrix {

// errno as a portable error: the one place that reads errno's values.
SysError sys_error_from_errno(int error);

// For the seam's own tests: `move_file` acts as on a file system whose
// no-replace rename answers `rename_errno` and whose link(2) answers
// `link_errno` (0: as the system answers), and runs `before_last_step`
// (when given) just before the step that gives the file its new name, as
// another program may act there. Not for use beside other threads.
void set_move_file_faults(int rename_errno, int link_errno,
                          std::function<void()> before_last_step = {});

class PosixOs final : public Os {
 public:
  // Files (posix_files.cc).
  SysError open_read(const std::string& path, int* handle) override;
  SysError open_write(const std::string& path, int* handle) override;
  SysError create_exclusive(const std::string& path, std::uint32_t mode,
                            int* handle) override;
  SysError open_append(const std::string& path, int* handle) override;
  SysError read_file(int handle, char* buffer, std::size_t size,
                     std::size_t* got) override;
  SysError write_file(int handle, const char* buffer, std::size_t size,
                      std::size_t* put) override;
  SysError truncate_file(int handle, std::uint64_t size) override;
  SysError sync_file(int handle) override;
  void start_writeback(int handle, std::uint64_t offset,
                       std::uint64_t size) override;
  SysError close_file(int handle) override;
  SysError lock_file(int handle) override;
  SysError duplicate_handle(int handle, int* copy) override;
  SysError open_lock_handle(int handle, int* lock, bool* whole) override;
  SysError find_write_lock(int handle, std::uint64_t* start) override;
  SysError handle_status(int handle, FileStatus* status) override;
  SysError set_owner_and_mode(int handle, std::uint32_t uid, std::uint32_t gid,
                              std::uint32_t mode) override;
  SysError file_status(const std::string& path, FileStatus* status) override;
  SysError link_status(const std::string& path, FileStatus* status) override;
  SysError read_link(const std::string& path, std::string* target) override;
  SysError list_directory(const std::string& path,
                          std::vector<std::string>* names) override;
  SysError rename_file(const std::string& from, const std::string& to) override;
  SysError move_file(const std::string& from, const std::string& to) override;
  SysError remove_file(const std::string& path) override;
  SysError link_file(const std::string& from, const std::string& to) override;
  SysError sync_directory(const std::string& path) override;
  std::size_t copy_in_system(int from, int to, std::size_t size) override;

  // Names (posix_files.cc).
  bool current_directory(std::string* path) override;
  std::string drive_root(char letter) override;
  SysError check_writable(const std::string& path) override;
  ProcessOwner process_owner() override;
  bool names_are_case_sensitive() override;
  bool paths_have_drives() override;
  bool makes_side_files() override;

  // Console and keyboard (posix_console.cc).
  bool is_terminal(int fd) override;
  bool window_size(int* columns, int* rows) override;
  void set_raw_keyboard(bool raw) override;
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
  std::uint64_t monotonic_ms() override;
  LocalTime local_time() override;
  LocalTime local_time_of(std::int64_t unix_ns) override;
  void sleep_ms(int milliseconds) override;
  void on_terminating_signal(void (*restore)()) override;
  void hold_terminating_signals(bool hold) override;

  // Environment and programs (posix_process.cc).
  std::vector<std::string> environment() override;
  ChildResult run_child(const std::string& path,
                        const std::vector<std::string>& arguments) override;
  bool is_system_interpreter(const std::string& path) override;
};

}  // namespace veldrix
