#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace veldrix {

class Os;

// The operator's screen, or standard output when that is redirected.
// Decided once, when the console is made at the start of the run.
//
// Every item goes through the fit rule: an item that does not fit on the
// rest of the line starts on a new one. On a terminal the bottom row is
// kept free for the whole run, the column is tracked here so that exactly
// the line ends of the fit rule appear, and control bytes other than BEL,
// CR and LF are shown as '?'. Redirected output gets the bytes as they
// are, line ends as CR LF, NUL left out, and a width of 80 columns
// whatever terminal the run was started from. One console at a time may
// write to a terminal: the signal action restores that one (asserted).
class Console {
 public:
  explicit Console(Os& os);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool input_is_console() const { return m_input_is_console; }
  bool output_is_console() const { return m_output_is_console; }
  int width() const { return m_width; }
  int rows() const { return m_rows; }
  // 1 plus the characters written since the last line end.
  int column() const { return m_column; }

  // Writes `item` and stays on the line.
  void print_text(std::string_view item);
  // Writes `item`, then a line end.
  void print_line(std::string_view item);
  // The bell: the byte 07h; it does not move the column.
  void beep();
  // Bytes as the system's character output writes them, past the fit rule
  // (the fatal error report). CR LF inside them return the column to 1.
  void write_raw(std::string_view bytes);

  // The terminal as it was before the run, while a child program runs;
  // and the run's own state again afterwards.
  void suspend();
  void resume();
  // Puts the terminal back as it was before the run. Safe to call twice,
  // and from a terminating signal's handler.
  void restore();

  // While one lives, what the console writes is kept, and goes out in one
  // write when the last one ends: the same bytes as without it, handed to
  // the system at once (a pass's announcement of several lines). Nothing
  // that waits may come while one lives.
  class OneWrite {
   public:
    explicit OneWrite(Console& console) : m_console(console) {
      ++m_console.m_held;
    }
    ~OneWrite() {
      if (--m_console.m_held == 0) {
        m_console.flush();
      }
    }
    OneWrite(const OneWrite&) = delete;
    OneWrite& operator=(const OneWrite&) = delete;

   private:
    Console& m_console;
  };

 private:
  void write_item(std::string_view item);
  void line_end();
  void put_terminal_byte(char byte);
  void put_redirected_byte(char byte);
  void set_up_terminal();
  void flush();
  void put_through(std::string_view bytes);
  // Hands `bytes` to standard output.
  void emit(std::string_view bytes);

  Os& m_os;
  bool m_input_is_console = false;
  bool m_output_is_console = false;
  int m_width = 80;
  int m_rows = 25;
  int m_column = 1;
  // Our scroll region is in force; the signal handler reads it.
  std::atomic<bool> m_terminal_set_up{false};
  bool m_suspended = false;
  bool m_handles_signals = false;
  std::string m_out;  // one item's bytes, written in one go
  int m_held = 0;     // the `OneWrite`s alive
};

}  // namespace veldrix
