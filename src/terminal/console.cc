#include "terminal/console.h"

#include <cassert>
#include <string>

#include "os/os.h"
#include "os/signal_actions.h"

namespace veldrix {

namespace {

// Redirected output is 80 columns wide whatever window the run started
// from, so that its bytes do not depend on the terminal; a terminal that
// does not tell its size is taken as the usual 80 x 25.
constexpr int k_default_width = 80;
constexpr int k_default_rows = 25;

constexpr char k_bel = '\x07';
constexpr std::string_view k_line_end = "\r\n";
// ESC 7 / ESC 8 save and restore the cursor around setting the scroll
// region, because setting it (DECSTBM) also homes the cursor.
constexpr std::string_view k_save_cursor = "\0337";
constexpr std::string_view k_restore_cursor = "\0338";
// Resets the scroll region to the whole screen, leaving the cursor put.
constexpr std::string_view k_reset_region = "\0337\033[r\0338";

// What the terminating-signal action restores, as the action is a plain
// function: the one console of the run whose output is a terminal. A
// second one at the same time would take the first one's place here.
std::atomic<Console*> g_console{nullptr};

void restore_on_signal() {
  if (Console* console = g_console.load()) {
    console->restore();
  }
}

}  // namespace

Console::Console(Os& os) : m_os(os) {
  m_input_is_console = os.is_terminal(0);
  m_output_is_console = os.is_terminal(1);
  if (m_output_is_console) {
    int columns = 0;
    int rows = 0;
    if (os.window_size(&columns, &rows) && columns >= 1 && rows >= 1) {
      m_width = columns;
      m_rows = rows;
    } else {
      m_width = k_default_width;
      m_rows = k_default_rows;
    }
    set_up_terminal();
  }
  if (m_output_is_console) {
    [[maybe_unused]] const Console* before = g_console.exchange(this);
    assert(before == nullptr);
    m_handles_signals = true;
    signal_actions::add(os, &restore_on_signal);
  }
}

Console::~Console() {
  restore();
  if (m_handles_signals) {
    signal_actions::remove(m_os, &restore_on_signal);
    g_console.store(nullptr);
  }
}

void Console::set_up_terminal() {
  // The output begins at column 1 of the cursor's row: the shell has just
  // ended the command's line. The cursor is not asked for where it stands,
  // since a terminal that does not answer would hold up every start.
  m_column = 1;
  if (m_rows < 2) {
    // A one-row window has no text area apart from its bottom row: the
    // output simply uses it.
    return;
  }
  // The bottom row stays free for the run, so the cursor must stand above
  // it. Index (ESC D) moves it down a row, scrolling the whole screen up
  // by one when it stood on the bottom row; cursor up then brings it back.
  // On any other row the two cancel out, so the cursor's row need not be
  // known.
  m_out.clear();
  m_out += "\r\033D\033[A";
  m_out += k_save_cursor;
  m_out += "\033[1;";
  m_out += std::to_string(m_rows - 1);
  m_out += 'r';
  m_out += k_restore_cursor;
  flush();
  m_terminal_set_up = true;
}

void Console::emit(std::string_view bytes) {
  // A write error on standard output is ignored: the bytes are lost, and
  // the run goes on as if they had been written.
  (void)m_os.write_output(bytes);
}

// Bytes that take no item's way: kept behind what waits for a `OneWrite`,
// else handed over as they are, with nothing to allocate (the fatal stop
// may write with no memory left).
void Console::put_through(std::string_view bytes) {
  if (m_held > 0) {
    m_out += bytes;
    return;
  }
  emit(bytes);
}

void Console::flush() {
  if (!m_out.empty() && m_held == 0) {
    emit(m_out);
    m_out.clear();
  }
}

void Console::print_text(std::string_view item) {
  write_item(item);
  flush();
}

void Console::print_line(std::string_view item) {
  write_item(item);
  line_end();
  flush();
}

void Console::beep() {
  // The bell takes no column on the screen; redirected, its byte is in the
  // output all the same but is not counted either, so the messages that
  // follow a beep break their lines at the same places on both.
  put_through(std::string_view(&k_bel, 1));
}

void Console::write_raw(std::string_view bytes) {
  put_through(bytes);
  for (char byte : bytes) {
    if (byte == '\r') {
      m_column = 1;
    } else if (byte == '\n' || byte == k_bel) {
      // LF keeps the column; BEL takes none.
    } else {
      // The terminal wraps raw bytes by itself.
      if (m_output_is_console && m_column > m_width) {
        m_column = 1;
      }
      ++m_column;
    }
  }
}

void Console::write_item(std::string_view item) {
  // The fit rule. With the width clamped at 1 and the column never past
  // W + 1 on a terminal, an empty item only breaks the line when more than
  // W characters already stand on it, which happens only redirected.
  long long left = static_cast<long long>(m_width) - (m_column - 1);
  if (m_column > 1 && static_cast<long long>(item.size()) > left) {
    line_end();
  }
  if (m_output_is_console) {
    for (char byte : item) {
      put_terminal_byte(byte);
    }
  } else {
    for (char byte : item) {
      put_redirected_byte(byte);
    }
  }
}

void Console::line_end() {
  m_out += k_line_end;
  m_column = 1;
}

void Console::put_terminal_byte(char byte) {
  auto code = static_cast<unsigned char>(byte);
  if (byte == '\r' || byte == '\n') {
    line_end();
    return;
  }
  if (byte == k_bel) {
    m_out += byte;
    return;
  }
  if (m_column > m_width) {
    // The row is full: go on at column 1 of the next one. Doing it only
    // when a character arrives means a row of exactly W characters is not
    // followed by an empty row.
    line_end();
  }
  // Our decision for the operator's terminal: every other control byte,
  // and every byte from 7Fh on, is shown as '?'. A file name or a line
  // taken from a file then cannot send an escape sequence to the
  // terminal, and one byte always takes exactly one column, which the
  // column count relies on. Redirected output keeps the bytes as they are.
  m_out += (code < 0x20 || code >= 0x7F) ? '?' : byte;
  ++m_column;
}

void Console::put_redirected_byte(char byte) {
  if (byte == '\r' || byte == '\n') {
    line_end();
  } else if (byte == '\0') {
    // NUL is left out, and so not counted.
  } else {
    // A BEL inside a text is a character written like any other; only
    // the bell of `beep` is left out of the count.
    m_out += byte;
    ++m_column;
  }
}

void Console::suspend() {
  if (!m_output_is_console) {
    return;
  }
  m_suspended = true;
  restore();
}

void Console::resume() {
  if (!m_output_is_console || !m_suspended) {
    return;
  }
  m_suspended = false;
  // The child may have left the cursor anywhere, the bottom row included.
  set_up_terminal();
}

void Console::restore() {
  // Also called from the signal handler: no allocation, one write.
  if (m_terminal_set_up.exchange(false)) {
    emit(k_reset_region);
  }
}

}  // namespace veldrix
