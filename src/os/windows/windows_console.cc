// The console, standard streams, clock and the console's control events
// (Ctrl-Break, Ctrl-C where it still arrives, closing the window) on
// Windows.

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/windows/windows_console.h"
#include "os/windows/windows_os.h"
#include "os/windows/windows_text.h"

namespace veldrix {

namespace {

// The run's own console output: VT sequences for the scroll region that
// keeps the bottom row free, and no line feed of the console's own after a
// full row, so that a row of exactly the width is not followed by an empty
// one (the portable console writes that line end itself).
constexpr DWORD k_output_modes =
    ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
    ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;
// Modes that keys stop doing while the keyboard is raw: no line editing,
// no echo, and Ctrl-C is the key 3 instead of a control event.
constexpr DWORD k_cooked_input_modes =
    ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

// What a key without a character of its own sends: one key sequence of the
// kind the portable keyboard takes whole and reads as 0.
constexpr std::string_view k_key_without_character = "\x1b[Z";

// The status a run ended by a control event gives, as the system's own
// handler gives it.
constexpr UINT k_control_exit_status = 0xC000013AU;  // STATUS_CONTROL_C_EXIT

HANDLE standard(DWORD which) { return GetStdHandle(which); }

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetConsoleMode(handle, &mode) != 0;
}

// --- The output console -------------------------------------------------
// Saved before the run changes them; the control handler reads them, so
// they are written before the flag says so.
std::atomic<bool> g_output_saved{false};
std::atomic<bool> g_output_ours{false};
UINT g_saved_code_page = 0;
DWORD g_saved_output_modes = 0;
bool g_output_modes_saved = false;

void put_back_output_at_exit() { restore_console_output(); }

// The first write to a console takes it over: the run's bytes are code
// page 437, as a DOS screen showed them, and the scroll region needs VT
// sequences. Nothing changes while output goes to files or pipes.
void take_console_output() {
  if (g_output_ours.load()) {
    return;
  }
  HANDLE out = standard(STD_OUTPUT_HANDLE);
  if (!g_output_saved.load()) {
    g_saved_code_page = GetConsoleOutputCP();
    g_output_modes_saved =
        is_console(out) && GetConsoleMode(out, &g_saved_output_modes) != 0;
    g_output_saved.store(true);
    std::atexit(&put_back_output_at_exit);
  }
  SetConsoleOutputCP(k_oem_code_page);
  if (g_output_modes_saved) {
    // A console without VT sequences (before Windows 10) refuses the
    // flag; it then gets the modes it can take, and the sequences show.
    if (!SetConsoleMode(out, g_saved_output_modes | k_output_modes)) {
      SetConsoleMode(out, g_saved_output_modes | ENABLE_PROCESSED_OUTPUT |
                              ENABLE_WRAP_AT_EOL_OUTPUT);
    }
  }
  g_output_ours.store(true);
}

// The system's error of the first write that failed, the rest being lost;
// ERROR_SUCCESS when every byte went.
DWORD write_all(HANDLE handle, std::string_view bytes) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return ERROR_INVALID_HANDLE;
  }
  if (is_console(handle)) {
    take_console_output();
  }
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const DWORD ask = left > 65536 ? 65536 : static_cast<DWORD>(left);
    DWORD put = 0;
    if (!WriteFile(handle, next, ask, &put, nullptr)) {
      return GetLastError();
    }
    if (put == 0) {
      return ERROR_HANDLE_DISK_FULL;
    }
    next += put;
    left -= put;
  }
  return ERROR_SUCCESS;
}

// --- The keyboard ---------------------------------------------------------
std::atomic<bool> g_input_saved{false};
DWORD g_saved_input_modes = 0;

bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Nothing for anything but a key going down, and for Shift, Ctrl, Alt and
// the lock keys alone, which give no key at the DOS keyboard either.
std::string console_key_bytes(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT) {
    return std::string();
  }
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  if (!key.bKeyDown || is_modifier(key.wVirtualKeyCode)) {
    return std::string();
  }
  const wchar_t character = key.uChar.UnicodeChar;
  // The first half of a character beyond the 16-bit range: the second half
  // comes as a key of its own and stands for the whole.
  if (character >= 0xD800 && character <= 0xDBFF) {
    return std::string();
  }
  const DWORD state = key.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  std::string one;
  // Escape is 27 however the console fills in its character (wine's gives
  // none).
  if (key.wVirtualKeyCode == VK_ESCAPE && !alt) {
    one = "\x1b";
  }
  // Alt with a key has no character at the DOS keyboard; Ctrl with Alt is
  // AltGr, which types the characters of many layouts.
  if (one.empty() && character != 0 && !(alt && !ctrl)) {
    bool lossless = true;
    one = narrow_text(std::wstring_view(&character, 1), &lossless);
    if (!lossless || one.size() != 1) {
      one.clear();
    }
  }
  if (one.empty()) {
    one = std::string(k_key_without_character);
  }
  std::string bytes;
  const WORD repeats = key.wRepeatCount == 0 ? 1 : key.wRepeatCount;
  for (WORD i = 0; i < repeats; ++i) {
    bytes += one;
  }
  return bytes;
}

namespace {

// --- Control events ---------------------------------------------------------
std::atomic<void (*)()> g_restore{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);
std::atomic<int> g_holds{0};
std::atomic<bool> g_child_running{false};
std::atomic<bool> g_handler_installed{false};

BOOL WINAPI on_control_event(DWORD event) {
  // Ctrl-C and Ctrl-Break are meant for a child that runs meanwhile; the
  // run waits for it as it would have without them.
  if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) &&
      g_child_running.load()) {
    return TRUE;
  }
  // The handler runs on a thread of its own: a step that must not be cut
  // short is simply let finish first.
  while (g_holds.load() > 0) {
    Sleep(1);
  }
  void (*restore)() = g_restore.load();
  if (restore != nullptr) {
    restore();
  }
  restore_console_output();
  ExitProcess(k_control_exit_status);
  return TRUE;
}

// A write whose reader has gone ends the run, once `end_on_broken_pipe`
// said so, as a control event ends it; with the status of a run that could
// not show everything it read.
std::atomic<bool> g_broken_pipe_ends{false};
constexpr UINT k_broken_pipe_exit_status = 1;

// The errors of a write to a pipe whose reader has gone: ERROR_NO_DATA on
// Windows, ERROR_PIPE_NOT_CONNECTED under wine.
bool reader_gone(DWORD error) {
  return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
         error == ERROR_PIPE_NOT_CONNECTED;
}

void end_if_reader_gone(DWORD error) {
  if (!reader_gone(error) || !g_broken_pipe_ends.load()) {
    return;
  }
  void (*restore)() = g_restore.load();
  if (restore != nullptr) {
    restore();
  }
  restore_console_output();
  ExitProcess(k_broken_pipe_exit_status);
}

}  // namespace

void restore_console_output() {
  if (!g_output_saved.load() || !g_output_ours.exchange(false)) {
    return;
  }
  if (g_output_modes_saved) {
    SetConsoleMode(standard(STD_OUTPUT_HANDLE), g_saved_output_modes);
  }
  if (g_saved_code_page != 0) {
    SetConsoleOutputCP(g_saved_code_page);
  }
}

void resume_console_output() {
  if (g_output_saved.load()) {
    take_console_output();
  }
}

void set_child_running(bool running) { g_child_running.store(running); }

bool WindowsOs::is_terminal(int fd) {
  return is_console(standard(fd == 0   ? STD_INPUT_HANDLE
                             : fd == 2 ? STD_ERROR_HANDLE
                                       : STD_OUTPUT_HANDLE));
}

bool WindowsOs::window_size(int* columns, int* rows) {
  // The window onto the screen buffer, not the buffer, which is often
  // thousands of rows high.
  for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(standard(which), &info)) {
      const int width = info.srWindow.Right - info.srWindow.Left + 1;
      const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
      if (width > 0 && height > 0) {
        *columns = width;
        *rows = height;
        return true;
      }
    }
  }
  return false;
}

void WindowsOs::set_raw_keyboard(bool raw) {
  // Also called from the control handler: console modes only.
  HANDLE in = standard(STD_INPUT_HANDLE);
  if (raw) {
    DWORD modes = 0;
    if (!GetConsoleMode(in, &modes)) {
      return;
    }
    if (!g_input_saved.load()) {
      g_saved_input_modes = modes;
      g_input_saved.store(true);
    }
    SetConsoleMode(in, modes & ~k_cooked_input_modes);
  } else if (g_input_saved.load()) {
    SetConsoleMode(in, g_saved_input_modes);
  }
}

std::size_t WindowsOs::read_waiting_keys(char* buffer, std::size_t size) {
  HANDLE in = standard(STD_INPUT_HANDLE);
  if (size == 0) {
    return 0;
  }
  // The peek itself never waits. It, not a count of the events, is what
  // has wine's console read the terminal it runs on.
  INPUT_RECORD records[64];
  DWORD seen = 0;
  if (!PeekConsoleInputW(in, records, 64, &seen) || seen == 0) {
    return 0;
  }
  // The events are taken only as far as their bytes fit, so that a key is
  // never split between two reads; a key repeated past the whole buffer
  // gives what fits.
  std::size_t used = 0;
  DWORD take = 0;
  for (; take < seen; ++take) {
    const std::string bytes = console_key_bytes(records[take]);
    if (used + bytes.size() > size) {
      if (take == 0) {
        std::memcpy(buffer, bytes.data(), size);
        used = size;
        take = 1;
      }
      break;
    }
    std::memcpy(buffer + used, bytes.data(), bytes.size());
    used += bytes.size();
  }
  DWORD taken = 0;
  ReadConsoleInputW(in, records, take, &taken);
  return used;
}

void WindowsOs::wait_for_key() {
  HANDLE in = standard(STD_INPUT_HANDLE);
  for (;;) {
    INPUT_RECORD record;
    DWORD taken = 0;
    // A console that is gone reads as nothing: nobody is there to wait for.
    if (!ReadConsoleInputW(in, &record, 1, &taken) || taken == 0) {
      return;
    }
    if (!console_key_bytes(record).empty()) {
      return;
    }
  }
}

SysError WindowsOs::write_output(std::string_view bytes) {
  const DWORD error = write_all(standard(STD_OUTPUT_HANDLE), bytes);
  if (error == ERROR_SUCCESS) {
    return SysError::none;
  }
  end_if_reader_gone(error);
  return error == ERROR_HANDLE_DISK_FULL ? SysError::no_space
                                         : sys_error_from_win32(error);
}

void WindowsOs::write_error(std::string_view bytes) {
  // The notes never fail: what the disk does not take is lost.
  end_if_reader_gone(write_all(standard(STD_ERROR_HANDLE), bytes));
}

void WindowsOs::end_on_broken_pipe() { g_broken_pipe_ends.store(true); }

unsigned WindowsOs::console_code_page() {
  // The code page a console shows the run's bytes in is set by the first
  // write to it; asked before, it is that write's.
  if (is_console(standard(STD_OUTPUT_HANDLE)) ||
      is_console(standard(STD_ERROR_HANDLE))) {
    take_console_output();
  }
  return GetConsoleOutputCP();
}

bool WindowsOs::shells_are_posix() { return false; }

SysError WindowsOs::read_input(char* buffer, std::size_t size,
                               std::size_t* got) {
  *got = 0;
  const DWORD ask = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!ReadFile(standard(STD_INPUT_HANDLE), buffer, ask, &read, nullptr)) {
    const DWORD error = GetLastError();
    // The writer of a pipe went away: that is its end.
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF
               ? SysError::none
               : sys_error_from_win32(error);
  }
  *got = read;
  return SysError::none;
}

InputKind WindowsOs::input_kind() {
  switch (GetFileType(standard(STD_INPUT_HANDLE))) {
    case FILE_TYPE_DISK:
      return InputKind::file;
    case FILE_TYPE_PIPE:
      return InputKind::pipe;
    default:
      return InputKind::other;
  }
}

void WindowsOs::give_back_input(std::size_t count) {
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(count);
  SetFilePointerEx(standard(STD_INPUT_HANDLE), back, nullptr, FILE_CURRENT);
}

void WindowsOs::open_standard_streams() {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                           STD_ERROR_HANDLE};
  for (DWORD which : streams) {
    HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      continue;
    }
    // Inheritable, so that a child gets it as its own standard stream.
    SECURITY_ATTRIBUTES inherit;
    std::memset(&inherit, 0, sizeof inherit);
    inherit.nLength = sizeof inherit;
    inherit.bInheritHandle = TRUE;
    HANDLE null = CreateFileW(
        L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
        nullptr);
    if (null != INVALID_HANDLE_VALUE) {
      SetStdHandle(which, null);
    }
  }
}

// The performance counter, not the tick count: the tick moves in steps of
// about 16 ms (more under wine), so a wait measured by it could seem to
// have ended a step early or late.
std::uint64_t WindowsOs::monotonic_ms() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
  const auto per_second = static_cast<std::uint64_t>(frequency.QuadPart);
  // In two parts, so that no product overflows however long the system
  // has run.
  return ticks / per_second * 1000 + ticks % per_second * 1000 / per_second;
}

namespace {

// The date and time of day that `time` holds, to the minute.
LocalTime local_time_from(const SYSTEMTIME& time) {
  LocalTime result;
  result.year = time.wYear;
  result.month = time.wMonth;
  result.day = time.wDay;
  result.hour = time.wHour;
  result.minute = time.wMinute;
  return result;
}

}  // namespace

LocalTime WindowsOs::local_time() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return local_time_from(now);
}

LocalTime WindowsOs::local_time_of(std::int64_t unix_ns) {
  // 100-nanosecond ticks from 1601, as FILETIME counts them.
  constexpr std::int64_t k_unix_epoch_ticks = 116444736000000000LL;
  const std::int64_t ticks = unix_ns / 100 + k_unix_epoch_ticks;
  if (ticks < 0) {
    return LocalTime{};
  }
  FILETIME moment;
  moment.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  moment.dwHighDateTime =
      static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
  SYSTEMTIME utc;
  SYSTEMTIME local;
  // The zone's rule of that moment, so a winter file shows winter time.
  if (!FileTimeToSystemTime(&moment, &utc) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    return LocalTime{};
  }
  return local_time_from(local);
}

// Sleep may wake a timer tick early; the wait goes on until the clock says
// it is over, so that it is never shorter than asked.
void WindowsOs::sleep_ms(int milliseconds) {
  if (milliseconds <= 0) {
    return;
  }
  const std::uint64_t until =
      monotonic_ms() + static_cast<std::uint64_t>(milliseconds);
  for (std::uint64_t now = monotonic_ms(); now < until; now = monotonic_ms()) {
    Sleep(static_cast<DWORD>(until - now));
  }
}

void WindowsOs::on_terminating_signal(void (*restore)()) {
  g_restore.store(restore);
  if (restore != nullptr && !g_handler_installed.load()) {
    if (SetConsoleCtrlHandler(&on_control_event, TRUE)) {
      g_handler_installed.store(true);
    }
  } else if (restore == nullptr && g_handler_installed.load()) {
    SetConsoleCtrlHandler(&on_control_event, FALSE);
    g_handler_installed.store(false);
  }
}

void WindowsOs::hold_terminating_signals(bool hold) {
  // Holds from every thread add up; the handler, on its own thread, waits
  // until none is left. A release without its hold changes nothing.
  if (hold) {
    g_holds.fetch_add(1);
    return;
  }
  int holds = g_holds.load();
  while (holds > 0 && !g_holds.compare_exchange_weak(holds, holds - 1)) {
  }
}

}  // namespace veldrix
