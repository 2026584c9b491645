/*
 * Passes file calls through to the real system, and answers console, keyboard, input and clock
 * calls from fields that a test fills in beforehand. Scripted faults step in ahead of the real
 * call for reads, writes, syncs, renames and in-system copies. Calls also leave their traces in
 * public fields, such as collected output and counters, for the test to check afterwards. The
 * positions in the scripted input and in the cycle of read sizes carry over from call to call.
 */
#include "services/fake_os.h"

#include <algorithm>
#include <cstring>

namespace veldrix {

SysError FakeOs::open_read(const std::string& path, int* handle) {
  return posix_os().open_read(path, handle);
}
SysError FakeOs::open_write(const std::string& path, int* handle) {
  return posix_os().open_write(path, handle);
}
SysError FakeOs::create_exclusive(const std::string& path, std::uint32_t mode,
                                  int* handle) {
  return posix_os().create_exclusive(path, mode, handle);
}
SysError FakeOs::read_file(int handle, char* buffer, std::size_t size,
                           std::size_t* got) {
  if (!read_pieces.empty()) {
    // The cycle is shared by all handles. With pieces {3, 5}, three reads of 100 bytes ask for 3,
    // 5 and 3; a piece of 0 would look like the end of the data.
    size = std::min(size, read_pieces[m_next_piece++ % read_pieces.size()]);
  }
  return posix_os().read_file(handle, buffer, size, got);
}
SysError FakeOs::write_file(int handle, const char* buffer, std::size_t size,
                            std::size_t* put) {
  // With a budget of 10, a write of 16 passes 10 bytes on and reports no error, only the short
  // count; the next non-empty write gets no_space. A write of exactly 10 succeeds in full and
  // leaves a budget of 0.
  if (write_budget >= 0 && static_cast<long long>(size) > write_budget) {
    std::size_t allowed = static_cast<std::size_t>(write_budget);
    write_budget = 0;
    SysError error = posix_os().write_file(handle, buffer, allowed, put);
    // The zero-byte write has still gone to the system, whose own error takes precedence over
    // no_space.
    if (error == SysError::none && allowed == 0) {
      return SysError::no_space;
    }
    return error;
  }
  if (write_budget >= 0) {
    write_budget -= static_cast<long long>(size);
  }
  return posix_os().write_file(handle, buffer, size, put);
}
SysError FakeOs::truncate_file(int handle, std::uint64_t size) {
  return posix_os().truncate_file(handle, size);
}
SysError FakeOs::sync_file(int handle) {
  if (fail_sync != SysError::none) {
    return fail_sync;
  }
  return posix_os().sync_file(handle);
}
SysError FakeOs::close_file(int handle) {
  return posix_os().close_file(handle);
}
SysError FakeOs::handle_status(int handle, FileStatus* status) {
  return posix_os().handle_status(handle, status);
}
SysError FakeOs::set_owner_and_mode(int handle, std::uint32_t uid,
                                    std::uint32_t gid, std::uint32_t mode) {
  return posix_os().set_owner_and_mode(handle, uid, gid, mode);
}
SysError FakeOs::file_status(const std::string& path, FileStatus* status) {
  return posix_os().file_status(path, status);
}
SysError FakeOs::link_status(const std::string& path, FileStatus* status) {
  return posix_os().link_status(path, status);
}
SysError FakeOs::read_link(const std::string& path, std::string* target) {
  return posix_os().read_link(path, target);
}
SysError FakeOs::list_directory(const std::string& path,
                                std::vector<std::string>* names) {
  return posix_os().list_directory(path, names);
}
SysError FakeOs::rename_file(const std::string& from, const std::string& to) {
  // Returned before the system is asked, so both names stay as they were. The fault lasts until
  // the test clears it.
  if (fail_rename != SysError::none) {
    return fail_rename;
  }
  return posix_os().rename_file(from, to);
}
SysError FakeOs::remove_file(const std::string& path) {
  return posix_os().remove_file(path);
}
SysError FakeOs::sync_directory(const std::string& path) {
  return posix_os().sync_directory(path);
}
std::size_t FakeOs::copy_in_system(int from, int to, std::size_t size) {
  // A budget used down to 0 still counts as scripted, so a full disk cannot be bypassed here.
  if (!system_copies || write_budget >= 0 || !read_pieces.empty()) {
    return 0;
  }
  return posix_os().copy_in_system(from, to, size);
}
std::string FakeOs::current_directory() {
  return posix_os().current_directory();
}

bool FakeOs::is_terminal(int fd) {
  // Any descriptor other than 0 gets the output answer.
  return fd == 0 ? input_terminal : output_terminal;
}
bool FakeOs::window_size(int* columns_out, int* rows_out) {
  if (!has_window_size) {
    return false;
  }
  *columns_out = columns;
  *rows_out = rows;
  return true;
}
void FakeOs::set_raw_keyboard(bool on) {
  raw = on;
  ++raw_changes;
}
// Never joins two bursts in one call. A burst longer than the buffer keeps its remainder at the
// front: "abcdef" read with size 4 gives "abcd", then "ef".
std::size_t FakeOs::read_waiting_keys(char* buffer, std::size_t size) {
  ++key_reads;
  if (key_bursts.empty()) {
    return 0;
  }
  std::string& burst = key_bursts.front();
  std::size_t n = std::min(size, burst.size());
  std::memcpy(buffer, burst.data(), n);
  burst.erase(0, n);
  if (burst.empty()) {
    key_bursts.pop_front();
  }
  return n;
}
// Drops the whole front burst, however many keys it holds, and returns at once when none is left,
// so a test cannot hang here.
void FakeOs::wait_for_key() {
  ++waited_keys;
  if (!key_bursts.empty()) {
    key_bursts.pop_front();
  }
}
void FakeOs::write_output(std::string_view bytes) { output.append(bytes); }
void FakeOs::write_error(std::string_view bytes) { errors.append(bytes); }
SysError FakeOs::read_input(char* buffer, std::size_t size, std::size_t* got) {
  ++input_reads;
  // At the end of the input this is 0, which reports exhaustion without an error. The position
  // must not pass the input's size, or the unsigned subtraction wraps.
  std::size_t n = std::min(size, input.size() - m_input_next);
  std::memcpy(buffer, input.data() + m_input_next, n);
  m_input_next += n;
  *got = n;
  return SysError::none;
}
bool FakeOs::input_is_file() { return input_file; }
void FakeOs::give_back_input(std::size_t count) {
  input_given_back += count;
  // The count must not exceed the bytes already consumed, since the position is unsigned.
  m_input_next -= count;
}
void FakeOs::open_standard_streams() { standard_streams_opened = true; }

std::uint64_t FakeOs::monotonic_ms() {
  // Advances before answering: from 0 with a step of 5, the first call gives 5.
  clock_ms += clock_step_ms;
  return clock_ms;
}
// Moves the clock on without really waiting.
void FakeOs::sleep_ms(int milliseconds) {
  clock_ms += static_cast<std::uint64_t>(milliseconds);
}
void FakeOs::on_terminating_signal(void (*restore)()) {
  terminating_signal_handler = restore;
}

void FakeOs::hold_terminating_signals(bool hold) {
  // Holds nest, so 0 means that each one has been released.
  signals_held += hold ? 1 : -1;
}

std::vector<std::string> FakeOs::environment() { return env; }
ChildResult FakeOs::run_child(const std::string& path,
                              const std::vector<std::string>& arguments) {
  // Recorded first, so that the callback already finds this run in the list; the callback in turn
  // finishes before a real child starts.
  children.push_back({path, arguments});
  if (on_child) {
    on_child(path, arguments);
  }
  if (real_children) {
    return posix_os().run_child(path, arguments);
  }
  return child_result;
}

}  // namespace veldrix
