/*
 * Stands between the code under test and the real system. File calls are recorded, bent by the
 * scripted faults and hooks, and otherwise forwarded through `OsWrapper`; terminal, keyboard,
 * standard input and clock are answered from the fields alone. Successful opens enter their handle
 * in a map of paths, which later flushes, locks and closes use to tell which file they act on.
 * `m_mutex` guards that map and the recorded lists, but not the scripted settings, so a test
 * should set those before another thread uses them.
 */
#include "testing/fake_os.h"

#include <algorithm>
#include <cstring>

namespace veldrix {

// Takes `m_mutex` itself, as `path_of` does, and the mutex is not recursive: callers must not hold
// it. A failed open leaves the map alone, since its handle means nothing.
void FakeOs::remember(SysError error, const std::string& path,
                      const int* handle) {
  if (error == SysError::none) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths[*handle] = path;
  }
}

std::string FakeOs::path_of(int handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_paths.find(handle);
  return found == m_paths.end() ? std::string() : found->second;
}

SysError FakeOs::open_read(const std::string& path, int* handle) {
  SysError error = OsWrapper::open_read(path, handle);
  remember(error, path, handle);
  return error;
}
SysError FakeOs::open_write(const std::string& path, int* handle) {
  {
    // Noted before the attempt, so an open that fails is listed too.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.push_back(path);
  }
  SysError error = OsWrapper::open_write(path, handle);
  remember(error, path, handle);
  return error;
}
SysError FakeOs::create_exclusive(const std::string& path, std::uint32_t mode,
                                  int* handle) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.push_back(path);
  }
  SysError error = OsWrapper::create_exclusive(path, mode, handle);
  remember(error, path, handle);
  return error;
}
std::vector<std::string> FakeOs::written_paths() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_written;
}
std::vector<std::string> FakeOs::locked_paths() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_locked;
}
SysError FakeOs::open_append(const std::string& path, int* handle) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.push_back(path);
  }
  SysError error = OsWrapper::open_append(path, handle);
  remember(error, path, handle);
  return error;
}
SysError FakeOs::read_file(int handle, char* buffer, std::size_t size,
                           std::size_t* got) {
  // The cycle moves on at each read, even when the caller asks for less than the piece: pieces {3,
  // 5} and reads of 4 give limits of 3, 4, 3, 4.
  if (!read_pieces.empty()) {
    size = std::min(size, read_pieces[m_next_piece++ % read_pieces.size()]);
  }
  return OsWrapper::read_file(handle, buffer, size, got);
}
SysError FakeOs::write_file(int handle, const char* buffer, std::size_t size,
                            std::size_t* put) {
  // The write that meets the limit is cut short but succeeds; the next one fails. With a budget of
  // 10 and writes of 6, the first leaves 4, the second is asked to put 4, and the third gets
  // `no_space`.
  if (write_budget >= 0 && static_cast<long long>(size) > write_budget) {
    std::size_t allowed = static_cast<std::size_t>(write_budget);
    write_budget = 0;
    SysError error = OsWrapper::write_file(handle, buffer, allowed, put);
    if (error == SysError::none && allowed == 0) {
      return SysError::no_space;
    }
    return error;
  }
  if (write_budget >= 0) {
    write_budget -= static_cast<long long>(size);
  }
  return OsWrapper::write_file(handle, buffer, size, put);
}
SysError FakeOs::set_owner_and_mode(int handle, std::uint32_t uid,
                                    std::uint32_t gid, std::uint32_t mode) {
  return OsWrapper::set_owner_and_mode(
      handle, may_give_owners ? uid : k_same_owner, gid, mode);
}
SysError FakeOs::sync_file(int handle) {
  // The hook runs ahead of the fault check, so it sees flushes that are about to fail as well.
  if (before_sync) {
    before_sync(path_of(handle));
  }
  if (fail_sync != SysError::none &&
      (fail_sync_of.empty() ||
       path_of(handle).find(fail_sync_of) != std::string::npos)) {
    return fail_sync;
  }
  return OsWrapper::sync_file(handle);
}
SysError FakeOs::close_file(int handle) {
  // The path is read and its entry erased before the real close. Once closed, the number may be
  // handed out again to an open on another thread, and a later erase would drop that file's entry.
  const std::string path = path_of(handle);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_paths.erase(handle);
  }
  SysError error = OsWrapper::close_file(handle);
  // Unlike the flush and rename faults, an empty `fail_close_of` matches no file here.
  if (error == SysError::none && fail_close != SysError::none &&
      !fail_close_of.empty() && path.size() >= fail_close_of.size() &&
      path.compare(path.size() - fail_close_of.size(), fail_close_of.size(),
                   fail_close_of) == 0) {
    return fail_close;
  }
  return error;
}
SysError FakeOs::lock_file(int handle) {
  const std::string path = path_of(handle);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_locked.push_back(path);
  }
  // Called with `m_mutex` released, so the hook may itself use this object's methods that lock it.
  if (before_lock) {
    before_lock(path);
  }
  return OsWrapper::lock_file(handle);
}
SysError FakeOs::duplicate_handle(int handle, int* copy) {
  SysError error = OsWrapper::duplicate_handle(handle, copy);
  // The copy inherits the path of the original handle, so path-based faults and hooks apply to it
  // too.
  remember(error, path_of(handle), copy);
  return error;
}
SysError FakeOs::open_lock_handle(int handle, int* lock, bool* whole) {
  SysError error = OsWrapper::open_lock_handle(handle, lock, whole);
  if (lock_handles_read_only && error == SysError::none) {
    *whole = false;
  }
  remember(error, path_of(handle), lock);
  return error;
}
SysError FakeOs::rename_file(const std::string& from, const std::string& to) {
  if (before_rename) {
    before_rename(from, to);
  }
  // A scripted failure returns without asking the system, so both names stay as the hook left
  // them.
  if (fail_rename != SysError::none &&
      (fail_rename_of.empty() || to.ends_with(fail_rename_of))) {
    return fail_rename;
  }
  return OsWrapper::rename_file(from, to);
}
SysError FakeOs::move_file(const std::string& from, const std::string& to) {
  if (before_move) {
    before_move(from, to);
  }
  if (fail_move != SysError::none) {
    return fail_move;
  }
  return OsWrapper::move_file(from, to);
}
SysError FakeOs::link_file(const std::string& from, const std::string& to) {
  if (fail_link != SysError::none) {
    return fail_link;
  }
  return OsWrapper::link_file(from, to);
}
SysError FakeOs::sync_directory(const std::string& path) {
  {
    // The backups' thread flushes folders too.
    std::lock_guard<std::mutex> lock(m_mutex);
    synced_directories.push_back(path);
  }
  if (fail_sync_directory != SysError::none) {
    return fail_sync_directory;
  }
  return OsWrapper::sync_directory(path);
}
std::size_t FakeOs::copy_in_system(int from, int to, std::size_t size) {
  // A budget run down to 0 still counts as scripted; only a negative one allows the system's copy.
  if (!system_copies || write_budget >= 0 || !read_pieces.empty()) {
    return 0;
  }
  return OsWrapper::copy_in_system(from, to, size);
}
bool FakeOs::current_directory(std::string* path) {
  if (working_directory_gone) {
    return false;
  }
  return OsWrapper::current_directory(path);
}

bool FakeOs::is_terminal(int fd) {
  // Any descriptor other than 0 and 2 is answered as standard output.
  return fd == 0 ? input_terminal : fd == 2 ? error_terminal : output_terminal;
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
std::size_t FakeOs::read_waiting_keys(char* buffer, std::size_t size) {
  ++key_reads;
  if (key_bursts.empty()) {
    return 0;
  }
  // A burst longer than the buffer is handed out over several calls: "abcdef" into 4 bytes gives
  // "abcd", then "ef". An empty burst is used up by one call that finds nothing.
  std::string& burst = key_bursts.front();
  std::size_t n = std::min(size, burst.size());
  std::memcpy(buffer, burst.data(), n);
  burst.erase(0, n);
  if (burst.empty()) {
    key_bursts.pop_front();
  }
  return n;
}
void FakeOs::wait_for_key() {
  ++waited_keys;
  // The whole burst is dropped unread. With none left the call returns at once, so a test does not
  // hang.
  if (!key_bursts.empty()) {
    key_bursts.pop_front();
  }
}
SysError FakeOs::write_output(std::string_view bytes) {
  if (fail_output != SysError::none) {
    return fail_output;
  }
  output.append(bytes);
  ++output_writes;
  return SysError::none;
}
void FakeOs::end_on_broken_pipe() { broken_pipe_ends_run = true; }
unsigned FakeOs::console_code_page() { return code_page; }
bool FakeOs::shells_are_posix() { return posix_shells; }
void FakeOs::write_error(std::string_view bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  errors.append(bytes);
}
SysError FakeOs::read_input(char* buffer, std::size_t size, std::size_t* got) {
  ++input_reads;
  // At the end of `input` this gives 0 bytes and no error. `input` must not become shorter than
  // what was already read, or the unsigned difference wraps.
  std::size_t n = std::min(size, input.size() - m_input_next);
  std::memcpy(buffer, input.data() + m_input_next, n);
  m_input_next += n;
  *got = n;
  return SysError::none;
}
InputKind FakeOs::input_kind() { return stdin_kind; }
void FakeOs::give_back_input(std::size_t count) {
  input_given_back += count;
  // The bytes will be read again. `count` must not exceed what was read so far.
  m_input_next -= count;
}
void FakeOs::open_standard_streams() { standard_streams_opened = true; }
void FakeOs::take_over_device_errors() { device_errors_taken_over = true; }
void FakeOs::let_children_be_waited_for() { children_waitable = true; }

std::uint64_t FakeOs::monotonic_ms() {
  // Advances before answering: from 0 with a step of 5, the first call gives 5.
  clock_ms += clock_step_ms;
  return clock_ms;
}
LocalTime FakeOs::local_time() { return local_clock; }
LocalTime FakeOs::local_time_of(std::int64_t unix_ns) {
  std::int64_t minutes = unix_ns / 60000000000LL;
  // Division truncates toward zero, but moments before 1970 must round down: -1 ns is minute -1,
  // not 0. The day split below does the same, giving 23:59 on 1969-12-31 at offset 0.
  if (unix_ns % 60000000000LL < 0) {
    --minutes;
  }
  minutes += local_offset_minutes;
  std::int64_t days = minutes / 1440;
  std::int64_t minute_of_day = minutes % 1440;
  if (minute_of_day < 0) {
    minute_of_day += 1440;
    --days;
  }
  // The civil date of a day count from 1970-01-01 (the proleptic
  // Gregorian calendar), in eras of 400 years.
  days += 719468;
  // The shift makes day 0 the 1st of March of year 0, so a leap day falls at the end of its
  // counted year. 1970-01-01 is day 719468: era 4, day 135080 of it.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Takes out the leap days before dividing by 365; the example gives year 369 of the era and,
  // below, day 306 of that year.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 +
                                    day_of_era / 36524 - day_of_era / 146096) /
                                   365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0, and 153 is the length of five months from March on. Day 306
  // gives index 10, January.
  const std::int64_t month_index = (5 * day_of_year + 2) / 153;
  LocalTime local;
  local.day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  local.month =
      static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  // January and February belong to the next civil year: 369 + 1600 + 1 = 1970.
  local.year = static_cast<int>(year_of_era + era * 400 + (local.month <= 2));
  local.hour = static_cast<int>(minute_of_day / 60);
  local.minute = static_cast<int>(minute_of_day % 60);
  return local;
}
void FakeOs::sleep_ms(int milliseconds) {
  // No real time passes; the sleep only moves the manual clock.
  clock_ms += static_cast<std::uint64_t>(milliseconds);
}
void FakeOs::on_terminating_signal(void (*restore)()) {
  terminating_signal_handler = restore;
}

void FakeOs::hold_terminating_signals(bool hold) {
  std::lock_guard<std::mutex> lock(m_mutex);
  signals_held += hold ? 1 : -1;
}

bool FakeOs::start_thread(std::function<void()> work, std::thread* thread) {
  // `work` is not run and `*thread` is left as it was.
  if (threads_fail) {
    return false;
  }
  return OsWrapper::start_thread(std::move(work), thread);
}

std::vector<std::string> FakeOs::environment() { return env; }
ChildResult FakeOs::run_child(const std::string& path,
                              const std::vector<std::string>& arguments) {
  // Recorded before the hook, which can act out what the child would do, such as leaving a file,
  // before the result is returned.
  children.push_back({path, arguments});
  if (on_child) {
    on_child(path, arguments);
  }
  if (real_children) {
    return OsWrapper::run_child(path, arguments);
  }
  return child_result;
}

bool FakeOs::is_system_interpreter(const std::string& path) {
  return (!system_interpreter.empty() && path == system_interpreter) ||
         target().is_system_interpreter(path);
}

bool FakeOs::names_are_case_sensitive() {
  // The script can only switch case sensitivity off; it cannot claim it where the real system has
  // none.
  return !names_ignore_case && target().names_are_case_sensitive();
}
bool FakeOs::makes_side_files() { return side_files; }

}  // namespace veldrix
