// The terminal, standard streams, clock and terminating signals.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "os/posix/posix_os.h"

namespace veldrix {

namespace {

// The terminal modes from before the run, put back when raw mode ends. The
// signal handler reads them: they are written before the flag says so.
struct termios g_saved_modes;
std::atomic<bool> g_modes_saved{false};
static_assert(std::atomic<bool>::is_always_lock_free);

SysError write_all(int fd, std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = ::write(fd, next, left);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return sys_error_from_errno(errno);  // the rest is lost
    }
    if (put == 0) {
      return SysError::no_space;
    }
    next += put;
    left -= static_cast<std::size_t>(put);
  }
  return SysError::none;
}

// SIGPIPE is set once, by the first write or by `end_on_broken_pipe`,
// whichever comes first; that call sets it again.
bool g_broken_pipe_set = false;

void ignore_broken_pipe() {
  // A reader that goes away must not end the run by a signal: a write
  // error on redirected output is ignored, and the run ends with 0.
  if (!g_broken_pipe_set) {
    g_broken_pipe_set = true;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
  }
}

std::uint64_t now_ms() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// The date and time of day at `moment` in the zone TZ names; the first
// moment of 1970 where the system cannot say it.
LocalTime local_time_at(time_t moment) {
  // localtime_r need not read TZ itself.
  ::tzset();
  struct tm local;
  LocalTime result;
  if (::localtime_r(&moment, &local) == nullptr) {
    return result;
  }
  result.year = local.tm_year + 1900;
  result.month = local.tm_mon + 1;
  result.day = local.tm_mday;
  result.hour = local.tm_hour;
  result.minute = local.tm_min;
  return result;
}

// The terminating-signal handler and what it calls.
std::atomic<void (*)()> g_restore{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);
// SIGINT is among them for runs whose keyboard is not raw (input
// redirected), where Ctrl-C still sends it.
constexpr int k_terminating_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int k_signal_count = 4;
struct sigaction g_old_actions[k_signal_count];
bool g_installed[k_signal_count] = {};

void on_signal(int signal_number) {
  void (*restore)() = g_restore.load();
  if (restore != nullptr) {
    restore();
  }
  // Then end as the signal would have ended us without the handler.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);
}

// The action that runs `on_signal`: the other terminating signals wait
// while it runs.
struct sigaction handler_action() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = &on_signal;
  sigemptyset(&action.sa_mask);
  for (int other : k_terminating_signals) {
    sigaddset(&action.sa_mask, other);
  }
  return action;
}

}  // namespace

bool PosixOs::is_terminal(int fd) { return ::isatty(fd) == 1; }

bool PosixOs::window_size(int* columns, int* rows) {
  struct winsize size;
  for (int fd : {STDOUT_FILENO, STDIN_FILENO}) {
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
      *columns = size.ws_col;
      *rows = size.ws_row;
      return true;
    }
  }
  return false;
}

void PosixOs::set_raw_keyboard(bool raw) {
  // Also called from the signal handler: tcgetattr and tcsetattr only.
  if (raw) {
    struct termios modes;
    if (::tcgetattr(STDIN_FILENO, &modes) != 0) {
      return;
    }
    if (!g_modes_saved.load()) {
      g_saved_modes = modes;
      g_modes_saved.store(true);
    }
    // No line editing, no echo, no signal keys (Ctrl-C is the key 3),
    // reads that never wait. Enter gives CR as it does at the keyboard,
    // and Ctrl-S, Ctrl-Q and Ctrl-V arrive as keys too. Output processing
    // stays as it was.
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON));
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  } else if (g_modes_saved.load()) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_modes);
  }
}

std::size_t PosixOs::read_waiting_keys(char* buffer, std::size_t size) {
  pollfd waiting = {STDIN_FILENO, POLLIN, 0};
  if (::poll(&waiting, 1, 0) <= 0 || (waiting.revents & POLLIN) == 0) {
    return 0;
  }
  ssize_t got = ::read(STDIN_FILENO, buffer, size);
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void PosixOs::wait_for_key() {
  char key[64];
  for (;;) {
    pollfd waiting = {STDIN_FILENO, POLLIN, 0};
    int ready = ::poll(&waiting, 1, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return;
    }
    // A hung-up terminal reads as nothing: then nobody is there to wait for.
    ssize_t got = ::read(STDIN_FILENO, key, sizeof key);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return;
  }
}

SysError PosixOs::write_output(std::string_view bytes) {
  ignore_broken_pipe();
  return write_all(STDOUT_FILENO, bytes);
}

void PosixOs::write_error(std::string_view bytes) {
  ignore_broken_pipe();
  // The notes never fail: what the disk does not take is lost.
  static_cast<void>(write_all(STDERR_FILENO, bytes));
}

void PosixOs::end_on_broken_pipe() {
  // The terminating signals' handler: it puts the terminal back and ends
  // the run by the signal, as SIGPIPE's default action would have.
  g_broken_pipe_set = true;
  const struct sigaction action = handler_action();
  sigaction(SIGPIPE, &action, nullptr);
}

unsigned PosixOs::console_code_page() { return 0; }

bool PosixOs::shells_are_posix() { return true; }

SysError PosixOs::read_input(char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return SysError::none;
    }
    if (errno != EINTR) {
      return sys_error_from_errno(errno);
    }
  }
}

InputKind PosixOs::input_kind() {
  struct stat status;
  if (::fstat(STDIN_FILENO, &status) != 0) {
    return InputKind::other;
  }
  if (S_ISREG(status.st_mode)) {
    return InputKind::file;
  }
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) {
    return InputKind::pipe;
  }
  return InputKind::other;
}

void PosixOs::give_back_input(std::size_t count) {
  ::lseek(STDIN_FILENO, -static_cast<off_t>(count), SEEK_CUR);
}

void PosixOs::open_standard_streams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
      continue;
    }
    // open() takes the lowest free descriptor: this one.
    int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::close(null);
    }
  }
}

std::uint64_t PosixOs::monotonic_ms() { return now_ms(); }

LocalTime PosixOs::local_time() { return local_time_at(::time(nullptr)); }

LocalTime PosixOs::local_time_of(std::int64_t unix_ns) {
  // Whole seconds, rounded down also before 1970.
  std::int64_t seconds = unix_ns / 1000000000;
  if (unix_ns % 1000000000 < 0) {
    --seconds;
  }
  return local_time_at(static_cast<time_t>(seconds));
}

void PosixOs::sleep_ms(int milliseconds) {
  if (milliseconds <= 0) {
    return;
  }
  struct timespec left;
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void PosixOs::hold_terminating_signals(bool hold) {
  // Per thread, as signal masks are: the outermost hold saves the mask and
  // the matching release puts it back, so a hold inside a hold neither
  // loses the mask from before nor releases early.
  thread_local int depth = 0;
  thread_local sigset_t mask_before_hold;
  if (!hold) {
    if (depth > 0 && --depth == 0) {
      pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
    }
    return;
  }
  if (depth++ > 0) {
    return;
  }
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : k_terminating_signals) {
    sigaddset(&set, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &set, &mask_before_hold);
}

void PosixOs::on_terminating_signal(void (*restore)()) {
  g_restore.store(restore);
  for (int i = 0; i < k_signal_count; ++i) {
    int signal_number = k_terminating_signals[i];
    if (restore != nullptr && !g_installed[i]) {
      struct sigaction old_action;
      if (sigaction(signal_number, nullptr, &old_action) != 0) {
        continue;
      }
      // A signal the run was started with ignored (nohup) stays ignored.
      if (old_action.sa_handler == SIG_IGN) {
        continue;
      }
      const struct sigaction action = handler_action();
      if (sigaction(signal_number, &action, &g_old_actions[i]) == 0) {
        g_installed[i] = true;
      }
    } else if (restore == nullptr && g_installed[i]) {
      sigaction(signal_number, &g_old_actions[i], nullptr);
      g_installed[i] = false;
    }
  }
}

}  // namespace veldrix
