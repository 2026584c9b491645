#include "terminal/keyboard.h"

#include <cassert>

#include "os/os.h"
#include "terminal/console.h"
#include "os/signal_actions.h"

namespace veldrix {

namespace {

// A poll that finds no queued key looks at the clock only every this many
// polls, and at the terminal only when this many milliseconds have passed
// since it last looked: a run over a million lines then spends next to
// nothing on polling, and a key still arrives within a few milliseconds.
constexpr unsigned k_polls_per_clock_look = 64;
constexpr std::uint64_t k_look_interval_ms = 5;

constexpr int k_escape = 27;

// The terminating-signal action puts the keyboard back through this: the
// one keyboard of the run that reads a terminal. A second one at the same
// time would take the first one's place here.
std::atomic<Keyboard*> g_keyboard{nullptr};

}  // namespace

Keyboard::Keyboard(Os& os, bool input_is_console, bool children_may_read_input)
    : m_os(os), m_input_is_console(input_is_console) {
  if (!m_input_is_console) {
    const InputKind kind = m_os.input_kind();
    m_input_from_file = kind == InputKind::file;
    if (m_input_from_file ||
        (kind == InputKind::pipe && !children_may_read_input)) {
      m_input_block = sizeof m_input;
    }
  }
  if (m_input_is_console) {
    m_os.set_raw_keyboard(true);
    m_raw.store(true);
    [[maybe_unused]] const Keyboard* before = g_keyboard.exchange(this);
    assert(before == nullptr);
    m_handles_signals = true;
    signal_actions::add(m_os, &restore_on_signal);
  }
}

Keyboard::~Keyboard() {
  restore();
  if (m_handles_signals) {
    signal_actions::remove(m_os, &restore_on_signal);
    g_keyboard.store(nullptr);
  }
}

void Keyboard::restore_on_signal() {
  // Only the terminal's modes: with input from the terminal nothing was
  // read ahead that could be given back.
  Keyboard* keyboard = g_keyboard.load();
  if (keyboard != nullptr && keyboard->m_raw.exchange(false)) {
    keyboard->m_os.set_raw_keyboard(false);
  }
}

KeyPoll Keyboard::poll_key() {
  if (!m_input_is_console) {
    if (m_input_next == m_input_fill) {
      std::size_t got = 0;
      SysError error = m_os.read_input(m_input, m_input_block, &got);
      // A read error on standard input ends it just as its end does: the
      // key poll never fails.
      if (error != SysError::none || got == 0) {
        return KeyPoll{0, true};
      }
      m_input_fill = got;
      m_input_next = 0;
    }
    ++m_keys_taken;
    return KeyPoll{static_cast<unsigned char>(m_input[m_input_next++])};
  }
  if (!m_keys.empty()) {
    return KeyPoll{take_queued_key()};
  }
  if (m_looked) {
    if (++m_polls_since_clock < k_polls_per_clock_look) {
      return KeyPoll{};
    }
    m_polls_since_clock = 0;
    std::uint64_t now = m_os.monotonic_ms();
    if (now - m_last_look_ms < k_look_interval_ms) {
      return KeyPoll{};
    }
    m_last_look_ms = now;
  } else {
    m_looked = true;
    m_last_look_ms = m_os.monotonic_ms();
  }
  look_at_terminal();
  return KeyPoll{m_keys.empty() ? 0 : take_queued_key()};
}

int Keyboard::take_queued_key() {
  int key = m_keys.front();
  m_keys.pop_front();
  ++m_keys_taken;
  return key;
}

void Keyboard::look_at_terminal() {
  // One read: what it returns is what has arrived so far, so a key's
  // escape sequence, which the terminal sends as one burst, is in it whole.
  char bytes[256];
  std::size_t got = m_os.read_waiting_keys(bytes, sizeof bytes);
  parse_key_bytes(bytes, got);
}

void Keyboard::parse_key_bytes(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    parse_key_byte(static_cast<unsigned char>(bytes[i]));
  }
  if (m_parse == ParseState::escape) {
    // Nothing followed the ESC in this burst: the Escape key itself.
    m_keys.push_back(k_escape);
    m_parse = ParseState::ground;
  }
}

void Keyboard::parse_key_byte(unsigned char byte) {
  switch (m_parse) {
    case ParseState::ground:
      if (byte == k_escape) {
        m_parse = ParseState::escape;
      } else {
        m_keys.push_back(byte);
      }
      return;
    case ParseState::escape:
      // A key without a character of its own gives 0 and is taken out
      // whole: it is queued as one key when its sequence starts, and the
      // rest of the sequence is passed over.
      if (byte == '[') {
        m_keys.push_back(0);
        m_parse = ParseState::csi_start;
      } else if (byte == 'O') {
        m_keys.push_back(0);
        m_parse = ParseState::last_byte;
      } else {
        // Only ESC [ and ESC O open a key's sequence. Anything else after
        // an ESC in the same burst (keys typed ahead while a copy ran, or
        // what a terminal sends for Alt and a key) leaves the ESC as the
        // Escape key itself, so an abort the operator asked for is never
        // lost.
        m_keys.push_back(k_escape);
        m_parse = ParseState::ground;
        parse_key_byte(byte);
      }
      return;
    case ParseState::csi_start:
      if (byte == '[') {
        // The Linux console's function keys: ESC [ [ and one letter.
        m_parse = ParseState::last_byte;
        return;
      }
      m_parse = ParseState::csi;
      [[fallthrough]];
    case ParseState::csi:
      if (byte >= 0x40 && byte <= 0x7E) {
        m_parse = ParseState::ground;  // the final byte
      } else if (byte < 0x20 || byte > 0x7E) {
        // No part of a sequence: it was cut short, and this byte is a key
        // of its own.
        m_parse = ParseState::ground;
        parse_key_byte(byte);
      }
      return;
    case ParseState::last_byte:
      m_parse = ParseState::ground;
      if (byte < 0x20 || byte > 0x7E) {
        parse_key_byte(byte);
      }
      return;
  }
}

void Keyboard::discard_waiting_and_wait() {
  if (!m_input_is_console) {
    return;
  }
  char bytes[256];
  // Bounded, so that a terminal that never stops sending cannot hold the
  // stop here; what is left then is taken by the wait.
  for (int reads = 0; reads < 1024; ++reads) {
    if (m_os.read_waiting_keys(bytes, sizeof bytes) == 0) {
      break;
    }
  }
  m_keys.clear();
  m_parse = ParseState::ground;
  m_os.wait_for_key();
}

void Keyboard::pause(int milliseconds) { m_os.sleep_ms(milliseconds); }

void Keyboard::give_back_input() {
  // A pipe cannot take bytes back: they stay here for the next polls.
  if (!m_input_from_file) {
    return;
  }
  if (m_input_next < m_input_fill) {
    m_os.give_back_input(m_input_fill - m_input_next);
  }
  m_input_fill = 0;
  m_input_next = 0;
}

void Keyboard::suspend() {
  give_back_input();
  if (m_raw.exchange(false)) {
    m_os.set_raw_keyboard(false);
    m_suspended = true;
  }
}

void Keyboard::resume() {
  if (m_suspended) {
    m_suspended = false;
    m_os.set_raw_keyboard(true);
    m_raw.store(true);
  }
}

void Keyboard::restore() {
  give_back_input();
  m_suspended = false;
  if (m_raw.exchange(false)) {
    m_os.set_raw_keyboard(false);
  }
}

}  // namespace veldrix
