#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace veldrix {

class Os;

// What one key poll gave: the code of the key taken (0 when none was
// waiting), or the end of redirected standard input, which ends the run.
struct [[nodiscard]] KeyPoll {
  int key = 0;
  bool input_ran_out = false;
};

// The key poll. On a terminal the keyboard is raw for the run (no echo,
// no signal keys: Ctrl-C arrives as 3) and a poll never waits. With
// standard input redirected, each poll takes one byte of it, and its end
// ends the run. One keyboard at a time may read a terminal: the signal
// action puts that one back (asserted).
class Keyboard {
 public:
  // `children_may_read_input`: a child program may read standard input
  // after us (an external command interpreter), so a pipe, which cannot
  // be given back what was read ahead, is read a byte at a time.
  Keyboard(Os& os, bool input_is_console, bool children_may_read_input = true);
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // The code of the key taken, 0 when none is waiting. A key that sends an
  // escape sequence is taken whole and gives 0; a lone Escape gives 27.
  // Redirected input exhausted, or failing to read: `input_ran_out`, and
  // the caller ends the run.
  // Performance-critical: called once for every FileDir line.
  KeyPoll poll_key();

  // For the fatal error stop on a terminal: throws away every key that is
  // waiting, then waits for one more.
  void discard_waiting_and_wait();
  // The short pause of the fatal error stop before that wait.
  void pause(int milliseconds);

  // How many keystrokes the polls have taken so far, those giving 0
  // included (a probe can tell an arrow key from no key by it).
  std::uint64_t keys_taken() const { return m_keys_taken; }

  // The keyboard as it was before the run while a child runs; and back.
  void suspend();
  void resume();
  // Puts the keyboard back as it was before the run. Safe to call twice.
  void restore();

 private:
  void look_at_terminal();
  void parse_key_bytes(const char* bytes, std::size_t size);
  void parse_key_byte(unsigned char byte);
  int take_queued_key();

  // Where the parse of the terminal's bytes stands; a sequence cut by the
  // end of one read goes on in the next.
  // `last_byte`: one byte more ends the sequence (ESC O x, ESC [ [ x).
  enum class ParseState { ground, escape, csi_start, csi, last_byte };

  static void restore_on_signal();

  Os& m_os;
  bool m_input_is_console;
  // Raw mode is in force; the signal action reads it.
  std::atomic<bool> m_raw{false};
  bool m_handles_signals = false;
  std::deque<int> m_keys;  // keys seen on the terminal, handed out one a poll
  std::uint64_t m_last_look_ms = 0;
  unsigned m_polls_since_clock = 0;
  bool m_looked = false;
  bool m_suspended = false;
  ParseState m_parse = ParseState::ground;
  std::uint64_t m_keys_taken = 0;
  // Redirected input that is a plain file is read a block at a time and
  // handed out a byte a poll; what was read but not used is given back to
  // the file whenever someone else may read it (a child, the end of the
  // run). A pipe is read a block at a time too when no child reads it
  // after us. Any other input is read a byte at a time.
  void give_back_input();
  bool m_input_from_file = false;
  char m_input[4096];
  std::size_t m_input_block = 1;
  std::size_t m_input_fill = 0;
  std::size_t m_input_next = 0;
};

}  // namespace veldrix
