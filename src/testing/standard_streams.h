#pragma once

// Test builds only: the process's standard input, output and error pointed
// at a file, a pipe, the null device or a new terminal, or closed, for as
// long as the object lives, and put back as they were when it goes; so
// that the seam's console calls are tried on the real system. One object
// at a time. While it lives the test's own messages may go where standard
// output goes, so a test keeps its checks after it where it can.

#include <memory>
#include <string>
#include <string_view>

namespace veldrix {

class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

  // Standard input reads the file `path` from its start.
  void input_from_file(const std::string& path);
  // Standard input reads a pipe that holds `bytes` and whose writer has
  // gone: the bytes, then its end.
  void input_from_pipe(std::string_view bytes);
  // As `input_from_pipe`, through a socket; false where the system's
  // standard input cannot be one.
  bool input_from_socket(std::string_view bytes);
  void input_from_null();
  // Standard output (1) or error (2) writes the file `path`, made anew.
  void output_to_file(int stream, const std::string& path);
  // Standard output (1) or error (2) is a pipe that nobody reads any more.
  void output_to_broken_pipe(int stream);
  // Standard input (0), output (1) or error (2) is not open at all.
  void close(int stream);

  // All three on one new terminal of `columns` by `rows`; 0 by 0 is a
  // terminal that does not say its size. False where this system gives
  // the test no terminal of that size.
  bool on_terminal(int columns, int rows);
  // Bytes typed at the terminal, as its keyboard sends them.
  void type(std::string_view keys);
  // Whether standard input has something to read within `milliseconds`
  // (typed keys reach it a moment after they are typed).
  bool input_waiting(int milliseconds);
  // What the terminal has shown since the last call: echoed keys and
  // output, as the terminal sends them on (a console repaints its screen
  // with sequences of its own around them).
  std::string shown();
  // The terminal's modes, as a value to compare.
  std::string terminal_modes();
  // Whether Ctrl-C typed at a raw keyboard arrives as a key. Wine's
  // console turns it into a control event whatever the mode, which ends
  // the test.
  bool interrupt_is_a_key();
  // The terminal goes away, as when its window is closed; false where that
  // would end the test itself, as closing a console ends the programs on
  // it on Windows.
  bool hang_up();

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace veldrix
