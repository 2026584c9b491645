/*
 * Moves the process's three standard descriptors with dup2 and puts them back. The constructor
 * keeps copies of those that are open, the input and output calls hand a new descriptor to place,
 * and the destructor flushes and restores from the copies. A pseudo-terminal takes all three at
 * once, while its other side stays in the state for typing keys and reading what is shown. So
 * on_terminal must have succeeded before type is called.
 */
#include "testing/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace veldrix {

struct StandardStreams::State {
  int saved[3] = {-1, -1, -1};
  int terminal = -1;  // the terminal's other side: its keyboard and screen
};

namespace {

void check(bool done, const char* what) {
  if (!done) {
    throw std::runtime_error(std::string(what) + " failed");
  }
}

// Puts `fd` in the place of `stream` and lets go of `fd` itself.
void place(int fd, int stream) {
  check(fd >= 0, "open");
  // With `stream` closed before, the new descriptor may already have its number; closing it then
  // would undo the redirection.
  if (fd != stream) {
    check(::dup2(fd, stream) == stream, "dup2");
    ::close(fd);
  }
}

void write_all(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the loop goes on with the rest; one interrupted by
  // a signal is repeated.
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    check(put > 0, "write");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

StandardStreams::StandardStreams() : m_state(std::make_unique<State>()) {
  // Text still buffered belongs to the old streams and would otherwise come out on the redirected
  // ones.
  std::fflush(stdout);
  std::fflush(stderr);
  for (int stream = 0; stream < 3; ++stream) {
    // Kept above the standard three, and out of any child's reach.
    m_state->saved[stream] = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
  }
}

StandardStreams::~StandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int stream = 0; stream < 3; ++stream) {
    // A stream that was closed at the start has -1 here, as fcntl failed on it, and is closed
    // again.
    if (m_state->saved[stream] >= 0) {
      ::dup2(m_state->saved[stream], stream);
      ::close(m_state->saved[stream]);
    } else {
      ::close(stream);
    }
  }
  if (m_state->terminal >= 0) {
    ::close(m_state->terminal);
  }
}

void StandardStreams::input_from_file(const std::string& path) {
  place(::open(path.c_str(), O_RDONLY), 0);
}

void StandardStreams::input_from_pipe(std::string_view bytes) {
  int ends[2];
  check(::pipe(ends) == 0, "pipe");
  // Nobody reads yet, so the bytes must fit in the pipe's buffer, or the write would block. The
  // writing end is closed next, as the reader would otherwise never meet the end.
  write_all(ends[1], bytes);
  ::close(ends[1]);
  place(ends[0], 0);
}

bool StandardStreams::input_from_socket(std::string_view bytes) {
  int ends[2];
  check(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0, "socketpair");
  write_all(ends[1], bytes);
  ::close(ends[1]);
  place(ends[0], 0);
  return true;
}

void StandardStreams::input_from_null() {
  place(::open("/dev/null", O_RDONLY), 0);
}

void StandardStreams::output_to_file(int stream, const std::string& path) {
  place(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), stream);
}

// A write to such a pipe fails with EPIPE and raises SIGPIPE, which by default ends the process.
void StandardStreams::output_to_broken_pipe(int stream) {
  int ends[2];
  check(::pipe(ends) == 0, "pipe");
  ::close(ends[0]);
  place(ends[1], stream);
}

void StandardStreams::close(int stream) { ::close(stream); }

bool StandardStreams::on_terminal(int columns, int rows) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    return false;
  }
  const char* name = nullptr;
  if (::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0 ||
      (name = ::ptsname(terminal)) == nullptr) {
    ::close(terminal);
    return false;
  }
  // Not made the test's controlling terminal: its keys send no signals to
  // the test.
  const int side = ::open(name, O_RDWR | O_NOCTTY);
  if (side < 0) {
    ::close(terminal);
    return false;
  }
  struct winsize size = {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(terminal, TIOCSWINSZ, &size);
  for (int stream = 0; stream < 3; ++stream) {
    check(::dup2(side, stream) == stream, "dup2");
  }
  ::close(side);
  m_state->terminal = terminal;
  return true;
}

void StandardStreams::type(std::string_view keys) {
  write_all(m_state->terminal, keys);
}

bool StandardStreams::input_waiting(int milliseconds) {
  pollfd waiting = {0, POLLIN, 0};
  return ::poll(&waiting, 1, milliseconds) > 0 &&
         (waiting.revents & POLLIN) != 0;
}

std::string StandardStreams::shown() {
  std::string bytes;
  // Echoes come a moment after the keys: what has come by the time
  // nothing more comes for a while.
  for (;;) {
    // After hang_up the descriptor is -1, which poll passes over, so the call times out and the
    // result is empty.
    pollfd waiting = {m_state->terminal, POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0 || (waiting.revents & POLLIN) == 0) {
      return bytes;
    }
    char block[4096];
    const ssize_t got = ::read(m_state->terminal, block, sizeof block);
    if (got <= 0) {
      return bytes;
    }
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

std::string StandardStreams::terminal_modes() {
  struct termios modes;
  if (::tcgetattr(0, &modes) != 0) {
    return std::string();
  }
  std::string value =
      std::to_string(modes.c_iflag) + " " + std::to_string(modes.c_oflag) +
      " " + std::to_string(modes.c_cflag) + " " + std::to_string(modes.c_lflag);
  // The control characters belong to the value, since raw modes also set VMIN and VTIME there.
  for (cc_t c : modes.c_cc) {
    value += " " + std::to_string(c);
  }
  return value;
}

bool StandardStreams::interrupt_is_a_key() { return true; }

bool StandardStreams::hang_up() {
  ::close(m_state->terminal);
  // Keeps the destructor from closing the number a second time, when something else may hold it.
  m_state->terminal = -1;
  return true;
}

}  // namespace veldrix
