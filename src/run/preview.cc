#include "run/preview.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clean/record_rules.h"
#include "files/channels.h"
#include "interp/command_interpreter.h"
#include "lists/list_walk.h"
#include "os/os.h"
#include "reports/notes.h"
#include "run/earlier_backups.h"
#include "run/filedir_pass.h"
#include "values/numbers.h"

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
  m_header = "--- ";
  m_header += old_name;
  m_header += m_style.line_end();
  m_header += "+++ ";
  m_header += new_name;
  m_header += m_style.line_end();
}

void UnifiedDiff::add_line(std::string& to, char mark, std::string_view line) {
  const bool coloured = m_style.colour && mark != ' ';
  if (coloured) {
    to += mark == '-' ? k_red : k_green;
  }
  to += mark;
  if (m_style.terminal) {
    for (char byte : line) {
      const auto code = static_cast<unsigned char>(byte);
      to += (code < 32 && byte != '\t') || code == 127 ? '?' : byte;
    }
  } else {
    to += line;
  }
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
      const std::string_view line =
          leading.substr(1, end + 1 - m_style.line_end().size() - 1);
      add_line(m_out, '-', line);
      add_line(m_out, '+', line);
      leading.remove_prefix(end + 1);
    }
  }
  if (m_out.size() + body.size() > k_output_block) {
    flush_output();
    m_os.write_output(body);
  } else {
    m_out += body;
  }
  m_hunk.clear();
  m_leading_bytes = 0;
  m_in_hunk = false;
}

void UnifiedDiff::flush_output() {
  if (!m_out.empty()) {
    m_os.write_output(m_out);
    m_out.clear();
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

void UnifiedDiff::changed(std::string_view old_line,
                          const std::string_view* new_line) {
  if (!m_in_hunk) {
    start_hunk();
  } else {
    for (int i = 0; i < m_after_count; ++i) {
      add_context(m_after[static_cast<std::size_t>(i)]);
    }
    m_after_count = 0;
  }
  ++m_old_line;
  add_line(m_hunk, '-', old_line);
  ++m_old_count;
  if (new_line != nullptr) {
    ++m_new_line;
    add_line(m_added, '+', *new_line);
    ++m_new_count;
  }
  // A hunk closed here has no trailing context and the next one no
  // leading context: they touch without sharing a line.
  if (m_hunk.size() + m_added.size() >= m_style.hunk_limit) {
    emit_hunk(true);
  }
}

void UnifiedDiff::added(std::string_view new_line) {
  if (!m_in_hunk) {
    start_hunk();
  } else {
    for (int i = 0; i < m_after_count; ++i) {
      add_context(m_after[static_cast<std::size_t>(i)]);
    }
    m_after_count = 0;
  }
  ++m_new_line;
  add_line(m_added, '+', new_line);
  ++m_new_count;
  if (m_hunk.size() + m_added.size() >= m_style.hunk_limit) {
    emit_hunk(true);
  }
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

namespace {

// NO_COLOR set to anything but the empty text turns the colours off.
bool colour_refused(Os& os) {
  constexpr std::string_view k_entry = "NO_COLOR=";
  for (const std::string& entry : os.environment()) {
    if (entry.size() > k_entry.size() && entry.starts_with(k_entry)) {
      return true;
    }
  }
  return false;
}

void write_count(Os& os, const DiffStyle& style, std::string_view label,
                 std::string_view name, Counter count) {
  std::string line(label);
  if (!name.empty()) {
    line += " in '";
    line += name;
    line += '\'';
  }
  line += ':';
  line += count_text(count);
  line += style.line_end();
  os.write_output(line);
}

// One FileDir: its diff and its counts; false when it could not be read.
bool preview_filedir(RunContext& run, const RunOptions& options,
                     const Text& filedir_path, const DiffStyle& style,
                     std::string_view typed = {}) {
  const std::string_view name = filedir_path.view();
  if (const std::optional<std::string> command =
          command_too_long(filedir_path)) {
    note(run.os, "a run would not clean " + quoted(name) +
                     ": the command line " + quoted(*command) + " has " +
                     std::to_string(command->size()) +
                     " characters, and the command interpreter takes at "
                     "most " +
                     std::to_string(k_max_command_line));
    return false;
  }
  // Read only, and no lock: a board that is writing the FileDir, or a run
  // that is cleaning it, goes on undisturbed.
  const bool opened = guarded(
      [&] {
        run.channels.open_input(name, k_filedir_channel,
                                Channels::SideFile::read_in_place);
      },
      [&](const Failure& failure) {
        run.channels.close_channel(k_filedir_channel);
        note(run.os, "could not open PCBoard FileDir " + quoted(name) + ": " +
                         std::string(failure_message(failure.kind)));
        explain_open_failure(
            run.os, failure, name,
            in_typed_letters(run, run.channels.last_open(), typed));
      });
  if (!opened) {
    return false;
  }

  // The run's own line loop, with its writes turned into the diff.
  UnifiedDiff diff(run.os, name, std::string(name) + " (cleaned)", style);
  Counter records = 0;
  Counter comments = 0;
  bool skip_next_continuation = false;
  // The line as read must outlive its cleaning, so it never spills into
  // the text that is cleaned.
  Text spill;
  Text current_line;
  current_line.reserve(Text::k_max_length);
  while (!run.channels.at_end(k_filedir_channel)) {
    add_one(records);
    const std::string_view read =
        run.channels.next_line(k_filedir_channel, spill);
    std::string_view written;
    const bool kept =
        clean_read_line(read, current_line, options, skip_next_continuation,
                        comments, &written) == RecordVerdict::write;
    if (kept && written == read) {
      diff.unchanged(read);
    } else {
      diff.changed(read, kept ? &written : nullptr);
    }
  }
  diff.finish();
  run.channels.close_channel(k_filedir_channel);

  write_count(run.os, style, "Records processed", name, records);
  write_count(run.os, style, "Comments removed", name, comments);
  run.totals.records_processed += records;
  run.totals.comments_removed += comments;
  return true;
}

}  // namespace

DiffStyle preview_style(Os& os) {
  DiffStyle style;
  style.terminal = os.is_terminal(1);
  style.colour = style.terminal && !colour_refused(os);
  return style;
}

ExitStatus preview_filedirs(RunContext& run, const RunOptions& options) {
  const DiffStyle style = preview_style(run.os);

  bool all_read = true;
  if (!options.list_mode) {
    // As in a run, a single FileDir that cannot be read has no totals.
    if (!preview_filedir(run, options, options.filedir_path, style,
                         options.typed.filedir_path)) {
      return ExitStatus::not_all_cleaned;
    }
  } else {
    const std::string_view list = options.list_path.view();
    const bool opened = guarded(
        [&] {
          run.channels.open_input(list, k_list_channel,
                                  Channels::SideFile::read_in_place);
        },
        [&](const Failure& failure) {
          run.channels.close_channel(k_list_channel);
          note(run.os, "could not open Input List file " + quoted(list) + ": " +
                           std::string(failure_message(failure.kind)));
          explain_open_failure(run.os, failure, list,
                               in_typed_letters(run, run.channels.last_open(),
                                                options.typed.list_path));
        });
    if (!opened) {
      return ExitStatus::not_all_cleaned;
    }
    ListRepeats repeats;
    const ListWalk walk = walk_list(
        run.os, run.channels, k_list_channels, list, [&](const Text& entry) {
          repeats.look(run, entry.view(), options.create_backup);
          if (!preview_filedir(run, options, entry, style)) {
            all_read = false;
          }
          return true;
        });
    if (walk.end == ListWalk::End::refused) {
      return ExitStatus::not_all_cleaned;
    }
    if (walk.entries_refused) {
      all_read = false;
    }
  }
  write_count(run.os, style, "Total records processed", "",
              run.totals.records_processed);
  write_count(run.os, style, "Total comments removed", "",
              run.totals.comments_removed);
  return all_read ? ExitStatus::done : ExitStatus::not_all_cleaned;
}

}  // namespace veldrix
