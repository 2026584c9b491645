#include "run/preview.h"

#include <optional>
#include <string>
#include <utility>

#include "files/channels.h"
#include "interp/command_interpreter.h"
#include "lists/list_walk.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "reports/read_facts.h"
#include "reports/terminal_text.h"
#include "run/earlier_backups.h"
#include "run/filedir_pass.h"
#include "run/pass_loop.h"
#include "run/read_only_list.h"
#include "run/unified_diff.h"
#include "values/numbers.h"

namespace veldrix {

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

// The preview's standard output. It is the preview's result, so a write
// that fails ends the preview (a run's console output ignores such a
// failure, as DOS did); the first error is kept.
class PreviewOutput {
 public:
  PreviewOutput(Os& os, const DiffStyle& style) : m_os(os), m_style(style) {}

  const DiffStyle& style() const { return m_style; }
  bool lost() const { return m_error != SysError::none; }
  SysError error() const { return m_error; }
  void lose(SysError error) {
    if (m_error == SysError::none) {
      m_error = error;
    }
  }

  // `text` (which may hold a file's name) and the line end.
  void write_line(std::string_view text) {
    std::string line;
    if (m_style.terminal) {
      append_terminal_text(line, text, m_style.charset);
    } else {
      line = text;
    }
    line += m_style.line_end();
    if (!lost()) {
      lose(m_os.write_output(line));
    }
  }

 private:
  Os& m_os;
  DiffStyle m_style;
  SysError m_error = SysError::none;
};

void write_count(PreviewOutput& out, std::string_view label,
                 std::string_view name, Counter count) {
  std::string line(label);
  if (!name.empty()) {
    line += " in '";
    line += name;
    line += '\'';
  }
  line += ':';
  line += count_text(count);
  out.write_line(line);
}

// The preview's end of the run's line loop: every line into the diff. The
// loop goes on as long as the diff can be written.
class DiffSink {
 public:
  // `current_line`: where the loop cleans a line that changes.
  DiffSink(UnifiedDiff& diff, const Text& current_line)
      : m_diff(diff), m_current_line(current_line) {
    m_copy.reserve(Text::k_max_length);
  }

  bool go_on() const { return m_diff.output_error() == SysError::none; }
  // A line read into the line that is cleaned is copied before the
  // cleaning changes it, outside the text pool: beside it there, it would
  // take the room of two, which a long line does not leave. A line that
  // stands in the channel's block stays there until the next read.
  void read(std::string_view line) {
    if (line.data() == m_current_line.view().data()) {
      m_copy.assign(line);
      m_read = m_copy;
    } else {
      m_read = line;
    }
  }
  void kept(std::string_view written, bool as_read) {
    if (as_read) {
      m_diff.unchanged(m_read);
    } else {
      m_diff.changed(m_read, &written);
    }
  }
  void dropped() { m_diff.changed(m_read, nullptr); }

 private:
  UnifiedDiff& m_diff;
  const Text& m_current_line;
  std::string m_copy;
  std::string_view m_read;
};

// What the preview of one FileDir came to.
enum class Previewed {
  read,
  // Not read, or read and refused as a run would refuse it: said in a
  // note.
  not_read,
  // Standard output could not be written; the preview ends.
  output_lost,
};

Previewed preview_filedir(RunContext& run, const RunOptions& options,
                          const Text& filedir_path, PreviewOutput& out,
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
    return Previewed::not_read;
  }
  // Read only, and no lock: a board that is writing the FileDir, or a run
  // that is cleaning it, goes on undisturbed.
  const Status opened = run.channels.open_input(
      name, k_filedir_channel, Channels::SideFile::read_in_place);
  if (!opened.ok()) {
    note(run.os, "could not open PCBoard FileDir " + quoted(name) + ": " +
                     std::string(failure_message(opened.kind())));
    explain_open_failure(
        run.os, opened, name,
        in_typed_letters(run, run.channels.last_open(), typed));
    return Previewed::not_read;
  }
  // A FileDir that a run would refuse to replace is not shown as if it
  // would be cleaned. Only looked at: nothing is opened for writing.
  const Status replaceable = run.channels.refuse_if_unreplaceable(
      k_filedir_channel, run.interpreter.external().has_value());
  if (!replaceable.ok()) {
    run.channels.close_channel(k_filedir_channel);
    const OpenAttempt attempt =
        in_typed_letters(run, run.channels.last_open(), typed);
    note(run.os, "a run would not clean " + quoted(name) + " (" +
                     attempt.host_path +
                     "): " + open_failure_reason(replaceable, attempt));
    return Previewed::not_read;
  }

  // The run's own pass, its lines going to the diff in place of the
  // temporary file.
  FilePass pass;
  pass.filedir_path = filedir_path;
  pass.skip_next_continuation = false;
  pass.current_line.reserve(Text::k_max_length);
  UnifiedDiff diff(run.os, name, std::string(name) + " (cleaned)",
                   out.style());
  DiffSink sink(diff, pass.current_line);
  RunTotals counts;
  const LoopEnd end =
      run_line_loop(run.channels, options, pass, counts, sink);
  std::string refusal;
  std::string beyond;
  if (!end.stopped) {
    diff.finish();
    const ReadFacts& facts = run.channels.look_past_end(k_filedir_channel);
    if (facts.text_past_end) {
      refusal = text_past_end_reason(facts);
    } else {
      beyond = beyond_the_lines(facts);
    }
  }
  run.channels.close_channel(k_filedir_channel);
  out.lose(diff.output_error());
  if (out.lost()) {
    return Previewed::output_lost;
  }

  write_count(out, "Records processed", name, counts.records_processed);
  write_count(out, "Comments removed", name, counts.comments_removed);
  run.totals.records_processed += counts.records_processed;
  run.totals.comments_removed += counts.comments_removed;
  if (!refusal.empty()) {
    note(run.os, "a run would not replace " + quoted(name) + ": " + refusal);
  } else if (!beyond.empty()) {
    note(run.os, "beyond the diff, a run over " + quoted(name) + " " + beyond);
  }
  if (out.lost()) {
    return Previewed::output_lost;
  }
  return refusal.empty() ? Previewed::read : Previewed::not_read;
}

ExitStatus output_lost(RunContext& run, const PreviewOutput& out) {
  note(run.os, output_failure_reason(out.error()) +
                   "; the preview stopped there");
  return ExitStatus::not_all_cleaned;
}

}  // namespace

DiffStyle preview_style(Os& os) {
  DiffStyle style;
  style.terminal = os.is_terminal(1);
  style.colour = style.terminal && !colour_refused(os);
  if (style.terminal) {
    style.charset = terminal_charset(os);
  }
  return style;
}

ExitStatus preview_filedirs(RunContext& run, const RunOptions& options) {
  // As `diff | head` ends when head has read enough.
  run.os.end_on_broken_pipe();
  const DiffStyle style = preview_style(run.os);
  PreviewOutput out(run.os, style);

  bool all_read = true;
  if (!options.list_mode) {
    // As in a run, a single FileDir that cannot be read has no totals.
    switch (preview_filedir(run, options, options.filedir_path, out,
                            options.typed.filedir_path)) {
      case Previewed::read:
        break;
      case Previewed::not_read:
        return ExitStatus::not_all_cleaned;
      case Previewed::output_lost:
        return output_lost(run, out);
    }
  } else {
    if (!open_list_read_only(run, options)) {
      return ExitStatus::not_all_cleaned;
    }
    const std::string_view list = options.list_path.view();
    ListRepeats repeats;
    const ListWalk walk = walk_list(
        run.os, run.channels, k_list_channels, list, [&](const Text& entry) {
          // A FileDir a run would refuse is not all a run would clean.
          const bool refused =
              repeats.look(run, entry.view(), options.create_backup);
          const Previewed previewed = preview_filedir(run, options, entry, out);
          if (refused || previewed != Previewed::read) {
            all_read = false;
          }
          return previewed != Previewed::output_lost;
        });
    if (out.lost()) {
      return output_lost(run, out);
    }
    if (walk.end == ListWalk::End::refused) {
      return ExitStatus::not_all_cleaned;
    }
    if (walk.entries_refused) {
      all_read = false;
    }
  }
  write_count(out, "Total records processed", "",
              run.totals.records_processed);
  write_count(out, "Total comments removed", "", run.totals.comments_removed);
  if (out.lost()) {
    return output_lost(run, out);
  }
  return all_read ? ExitStatus::done : ExitStatus::not_all_cleaned;
}

}  // namespace veldrix
