#include "run/unified_diff.h"

#include <string>
#include <utility>

#include "os/os.h"
#include "reports/terminal_text.h"

namespace veldrix {

namespace {

// Bytes of diff collected before they are written in one go.
constexpr std::size_t k_output_block = 64 * 1024;

constexpr std::string_view k_red = "\033[31m";
constexpr std::string_view k_green = "\033[32m";
constexpr std::string_view k_plain = "\033[m";

// A hunk's range as `diff -u` writes it: a range of one line is its
// number alone, and an empty range names the line before it.
std::string range_text(std::uint64_t start, std::uint64_t count) {
  if (count == 0) {
    return std::to_string(start - 1) + ",0";
  }
  if (count == 1) {
    return std::to_string(start);
  }
  return std::to_string(start) + "," + std::to_string(count);
}

}  // namespace

UnifiedDiff::UnifiedDiff(Os& os, std::string_view old_name,
                         std::string_view new_name, const DiffStyle& style)
    : m_os(os), m_style(style) {
  const auto add_name = [&](std::string_view name) {
    if (m_style.terminal) {
      append_terminal_text(m_header, name, m_style.charset);
    } else {
      m_header += name;
    }
    m_header += m_style.line_end();
  };
  m_header = "--- ";
  add_name(old_name);
  m_header += "+++ ";
  add_name(new_name);
}

void UnifiedDiff::add_line(std::string& to, char mark, std::string_view line) {
  if (!m_style.terminal) {
    add_shown(to, mark, line);
    return;
  }
  m_shown.clear();
  append_terminal_text(m_shown, line, m_style.charset);
  add_shown(to, mark, m_shown);
}

void UnifiedDiff::add_shown(std::string& to, char mark,
                            std::string_view shown) {
  const bool coloured = m_style.colour && mark != ' ';
  if (coloured) {
    to += mark == '-' ? k_red : k_green;
  }
  to += mark;
  to += shown;
  if (coloured) {
    to += k_plain;
  }
  to += m_style.line_end();
}

void UnifiedDiff::add_context(std::string_view line) {
  add_line(m_hunk, ' ', line);
  ++m_old_count;
  ++m_new_count;
}

// The lines before the first change: what the ring holds.
void UnifiedDiff::start_hunk() {
  m_in_hunk = true;
  m_old_start = m_old_line + 1 - static_cast<std::uint64_t>(m_ring_count);
  m_new_start = m_new_line + 1 - static_cast<std::uint64_t>(m_ring_count);
  m_old_count = 0;
  m_new_count = 0;
  for (int i = 0; i < m_ring_count; ++i) {
    add_context(
        m_ring[static_cast<std::size_t>((m_ring_start + i) % k_context)]);
  }
  m_leading_bytes = m_hunk.size();
  m_ring_start = 0;
  m_ring_count = 0;
}

// A run of changed lines shows its removed lines, then its added ones.
void UnifiedDiff::close_change_block() {
  m_hunk += m_added;
  m_added.clear();
}

void UnifiedDiff::emit_hunk(bool cut) {
  close_change_block();
  if (!m_header.empty()) {
    m_out += m_header;
    m_header.clear();
  }
  m_out += "@@ -";
  m_out += range_text(m_old_start, m_old_count);
  m_out += " +";
  m_out += range_text(m_new_start, m_new_count);
  m_out += " @@";
  m_out += m_style.line_end();
  std::string_view body = m_hunk;
  if (cut) {
    // A hunk with less context after its changes than before them is
    // taken by `patch` to end the file. One cut short has none after, so
    // its leading context is shown as lines removed and added again:
    // the same lines, matched as strictly, with no context either side.
    std::string_view leading = body.substr(0, m_leading_bytes);
    body.remove_prefix(m_leading_bytes);
    while (!leading.empty()) {
      const std::size_t end = leading.find('\n');
      // Shown already: the terminal's form is not made again.
      const std::string_view line =
          leading.substr(1, end + 1 - m_style.line_end().size() - 1);
      add_shown(m_out, '-', line);
      add_shown(m_out, '+', line);
      leading.remove_prefix(end + 1);
    }
  }
  if (m_out.size() + body.size() > k_output_block) {
    flush_output();
    write(body);
  } else {
    m_out += body;
  }
  m_hunk.clear();
  m_leading_bytes = 0;
  m_in_hunk = false;
}

void UnifiedDiff::flush_output() {
  if (!m_out.empty()) {
    write(m_out);
    m_out.clear();
  }
}

void UnifiedDiff::write(std::string_view bytes) {
  if (m_output_error == SysError::none) {
    m_output_error = m_os.write_output(bytes);
  }
}

void UnifiedDiff::unchanged(std::string_view line) {
  ++m_old_line;
  ++m_new_line;
  if (!m_in_hunk) {
    if (m_ring_count < k_context) {
      m_ring[static_cast<std::size_t>((m_ring_start + m_ring_count) %
                                      k_context)]
          .assign(line);
      ++m_ring_count;
    } else {
      m_ring[static_cast<std::size_t>(m_ring_start)].assign(line);
      m_ring_start = (m_ring_start + 1) % k_context;
    }
    return;
  }
  close_change_block();
  m_after[static_cast<std::size_t>(m_after_count)].assign(line);
  ++m_after_count;
  if (m_after_count < k_gap) {
    return;
  }
  // Too far from the next change to share a hunk with it: this hunk takes
  // its trailing context, and the last lines wait for the next one.
  for (int i = 0; i < k_context; ++i) {
    add_context(m_after[static_cast<std::size_t>(i)]);
  }
  emit_hunk();
  for (int i = 0; i < k_context; ++i) {
    std::swap(m_ring[static_cast<std::size_t>(i)],
              m_after[static_cast<std::size_t>(k_gap - k_context + i)]);
  }
  m_ring_start = 0;
  m_ring_count = k_context;
  m_after_count = 0;
}

void UnifiedDiff::begin_change() {
  if (!m_in_hunk) {
    start_hunk();
    return;
  }
  for (int i = 0; i < m_after_count; ++i) {
    add_context(m_after[static_cast<std::size_t>(i)]);
  }
  m_after_count = 0;
}

void UnifiedDiff::add_new_line(std::string_view new_line) {
  ++m_new_line;
  add_line(m_added, '+', new_line);
  ++m_new_count;
}

// A hunk closed here has no trailing context and the next one no leading
// context: they touch without sharing a line.
void UnifiedDiff::end_change() {
  if (m_hunk.size() + m_added.size() >= m_style.hunk_limit) {
    emit_hunk(true);
  }
}

void UnifiedDiff::changed(std::string_view old_line,
                          const std::string_view* new_line) {
  begin_change();
  ++m_old_line;
  add_line(m_hunk, '-', old_line);
  ++m_old_count;
  if (new_line != nullptr) {
    add_new_line(*new_line);
  }
  end_change();
}

void UnifiedDiff::added(std::string_view new_line) {
  begin_change();
  add_new_line(new_line);
  end_change();
}

void UnifiedDiff::finish() {
  if (m_in_hunk) {
    close_change_block();
    for (int i = 0; i < m_after_count && i < k_context; ++i) {
      add_context(m_after[static_cast<std::size_t>(i)]);
    }
    m_after_count = 0;
    emit_hunk();
  }
  flush_output();
}

}  // namespace veldrix
