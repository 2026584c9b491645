#include "run/restore.h"

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "files/backup_history.h"
#include "files/channels.h"
#include "files/replacing_copy.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "run/filedir_pass.h"
#include "run/history.h"
#include "run/preview.h"
#include "run/unified_diff.h"
#include "values/ascii.h"
#include "values/failures.h"

namespace veldrix {

namespace {

// The channel of the backup a restore's diff compares the FileDir with.
constexpr int k_backup_channel = 2;

// A restore's diff waits for lines that come again on both sides for at
// most this many lines, or this many bytes, of each; past that it shows
// what it holds as removed and added, so memory stays bounded.
constexpr std::size_t k_window_lines = 256;
constexpr std::size_t k_window_bytes = 1024 * 1024;

bool leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  constexpr int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : k_days[month - 1];
}

// The digits of `word` as a number; -1 when it holds anything else.
int digits_value(std::string_view word) {
  if (word.empty()) {
    return -1;
  }
  int value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') {
      return -1;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// The backup `which` names, or null.
const Backup* chosen_backup(Os& os, const RestoreWhich& which,
                            const std::vector<Backup>& backups) {
  for (const Backup& backup : backups) {
    switch (which.kind) {
      case RestoreWhich::Kind::bak:
        if (backup.number == 0) {
          return &backup;
        }
        break;
      case RestoreWhich::Kind::number:
        if (backup.number == which.number) {
          return &backup;
        }
        break;
      case RestoreWhich::Kind::date: {
        // Newest first: the first saved on that day or before is it.
        const LocalTime saved = os.local_time_of(backup.status.mtime_ns);
        if (std::tie(saved.year, saved.month, saved.day) <=
            std::tie(which.year, which.month, which.day)) {
          return &backup;
        }
        break;
      }
    }
  }
  return nullptr;
}

// Why `which` names no backup of `history`.
std::string no_such_backup(const History& history, const RestoreWhich& which) {
  std::string reason;
  switch (which.kind) {
    case RestoreWhich::Kind::bak:
      reason = quoted(history.name) + " has no backup " +
               quoted(history.backup_name);
      break;
    case RestoreWhich::Kind::number:
      reason = quoted(history.name) + " has no backup " +
               quoted(history.backup_name + ".~" +
                      std::to_string(which.number) + "~");
      break;
    case RestoreWhich::Kind::date:
      reason = "no backup of " + quoted(history.name) +
               " was saved on or before " +
               date_text(which.year, which.month, which.day);
      break;
  }
  if (history.backups.empty()) {
    return reason + "; it has no backups";
  }
  return reason + "; it has " + count_of(history.backups.size(), "backup") +
         " (--backups " + history.name + " lists them)";
}

// Lines of one side of a restore's diff, read ahead.
class LineWindow {
 public:
  // `channel` 0: a side without lines (a missing FileDir).
  LineWindow(Channels& channels, int channel)
      : m_channels(channels), m_channel(channel) {}

  void fill() {
    while (m_channel != 0 && m_lines.size() < k_window_lines &&
           m_bytes < k_window_bytes && !m_channels.at_end(m_channel)) {
      m_channels.read_line(m_channel, m_line);
      m_lines.emplace_back(m_line.view());
      m_bytes += m_lines.back().size();
    }
  }
  std::size_t size() const { return m_lines.size(); }
  const std::string& operator[](std::size_t i) const { return m_lines[i]; }
  void pop() {
    m_bytes -= m_lines.front().size();
    m_lines.pop_front();
  }

 private:
  Channels& m_channels;
  int m_channel;
  Text m_line;
  std::deque<std::string> m_lines;
  std::size_t m_bytes = 0;
};

// The diff of the lines of `from` into those of `to`: lines that are the
// same on both sides are found within the windows, the nearest first, and
// what lies before them is removed and added. Every diff it writes turns
// `from` into `to`; it may not be the shortest. True when it showed any
// change.
bool diff_lines(LineWindow& from, LineWindow& to, UnifiedDiff& diff) {
  bool changed = false;
  for (;;) {
    from.fill();
    to.fill();
    if (from.size() == 0 && to.size() == 0) {
      return changed;
    }
    if (from.size() > 0 && to.size() > 0 && from[0] == to[0]) {
      diff.unchanged(from[0]);
      from.pop();
      to.pop();
      continue;
    }
    changed = true;
    // The pair of equal lines with the fewest lines before them.
    std::size_t removed = from.size();
    std::size_t added = to.size();
    bool found = false;
    const std::size_t last = from.size() + to.size();
    for (std::size_t distance = 1; !found && distance + 2 <= last; ++distance) {
      for (std::size_t i = 0; i <= distance && i < from.size(); ++i) {
        const std::size_t j = distance - i;
        if (j < to.size() && from[i] == to[j]) {
          removed = i;
          added = j;
          found = true;
          break;
        }
      }
    }
    for (std::size_t i = 0; i < removed; ++i) {
      diff.changed(from[0], nullptr);
      from.pop();
    }
    for (std::size_t j = 0; j < added; ++j) {
      diff.added(to[0]);
      to.pop();
    }
  }
}

// `--dry-run --restore`: the diff of the FileDir into `chosen`, and what a
// restore would do; false when it could not be shown.
bool show_restore(RunContext& run, const History& history, const Backup& chosen,
                  std::string_view typed) {
  const std::string chosen_name = history.name_of(chosen);
  const std::string letters(typed.empty() ? history.name : typed);
  // The backup by its name in the letters typed: found as every name is.
  const std::string typed_backup =
      std::string(derive_base_path(Text(letters)).view()) +
      chosen_name.substr(history.backup_name.size() - 4);
  // As `diff | head` ends when head has read enough.
  run.os.end_on_broken_pipe();
  Status opened;
  if (history.filedir_exists) {
    opened = run.channels.open_input(history.name, k_filedir_channel,
                                     Channels::SideFile::read_in_place);
  }
  if (opened.ok()) {
    opened = run.channels.open_input(typed_backup, k_backup_channel,
                                     Channels::SideFile::read_in_place);
  }
  bool changed = false;
  SysError output = SysError::none;
  if (opened.ok()) {
    // A read that fails ends the diff, not the run: nothing has been
    // changed, and nothing will be.
    try {
      UnifiedDiff diff(run.os, history.name,
                       history.name + " (restored from " + chosen_name + ")",
                       preview_style(run.os));
      LineWindow from(run.channels,
                      history.filedir_exists ? k_filedir_channel : 0);
      LineWindow to(run.channels, k_backup_channel);
      changed = diff_lines(from, to, diff);
      diff.finish();
      output = diff.output_error();
    } catch (const Failure& failure) {
      opened = failure.status();
    }
  }
  run.channels.close_channel(k_filedir_channel);
  run.channels.close_channel(k_backup_channel);
  if (!opened.ok()) {
    note(run.os, "cannot show the change: " +
                     (opened.report().empty()
                          ? std::string(failure_message(opened.kind()))
                          : opened.report()));
    return false;
  }
  if (output != SysError::none) {
    note(run.os, output_failure_reason(output) + "; nothing was changed");
    return false;
  }
  if (!history.filedir_exists) {
    note(run.os, "a restore would put " + quoted(chosen_name) + " (saved " +
                     saved_text(run.os, chosen.status) + ") in place of " +
                     quoted(history.name) +
                     ", which is missing; nothing was changed");
    return true;
  }
  if (same_bytes(run.os, chosen.host_path, history.filedir_path)) {
    note(run.os, quoted(history.name) + " holds the bytes of " +
                     quoted(chosen_name) +
                     " already: a restore would change nothing");
    return true;
  }
  if (!changed) {
    note(run.os, quoted(history.name) + " and " + quoted(chosen_name) +
                     " differ only where no line shows it: in line ends, "
                     "NUL bytes or text after a Ctrl-Z");
  }
  const int next = highest_backup_number(run.os, history.backup_path) + 1;
  note(run.os,
       "a restore would put " + quoted(chosen_name) + " (saved " +
           saved_text(run.os, chosen.status) + ") in place of " +
           quoted(history.name) + " and keep " + quoted(history.name) +
           " as it is as " +
           quoted(history.backup_name + ".~" + std::to_string(next) + "~") +
           "; nothing was changed");
  return true;
}

// Puts `chosen` in place of the FileDir, which `lock` holds; false, with
// the reasons on standard error, when nothing was put back.
bool put_back(RunContext& run, const History& history, const Backup& chosen) {
  Os& os = run.os;
  const std::string chosen_name = history.name_of(chosen);
  const std::string saved = saved_text(os, chosen.status);
  const std::string_view end = history_line_end(os);
  if (history.filedir_exists &&
      same_bytes(os, chosen.host_path, history.filedir_path)) {
    // Nothing was to be done; a line that standard output does not take
    // is lost, as the console's lines are.
    (void)os.write_output(
        history_shown(os, quoted(history.name) + " holds the bytes of " +
                              quoted(chosen_name) + " (saved " + saved +
                              ") already; nothing was changed") +
        std::string(end));
    return true;
  }
  // The FileDir as it is becomes the next numbered backup just before the
  // chosen one's bytes take its name, after the last look that it is
  // still the file that was opened: so a restore can itself be undone.
  std::string kept_path;
  std::string kept_word;
  FileStatus kept_status;
  bool kept = false;
  Status keep_status;
  CopyTerms terms;
  if (history.filedir_exists) {
    terms.destination_must_be = &history.filedir_status;
    terms.before_rename = [&] {
      keep_status = keep_as_next_backup(
          os, history.filedir_path, history.name, history.backup_path,
          history.backup_name, &kept_path, &kept_word);
      kept = keep_status.ok() &&
             os.link_status(kept_path, &kept_status) == SysError::none;
      return kept;
    };
  }
  const CopyNames names{chosen.host_path, history.filedir_path, chosen_name,
                        history.name};
  // Nothing to keep of a missing FileDir; and one that appears meanwhile is
  // another program's, which is not replaced.
  const Status copied = history.filedir_exists ? copy_file(os, names, terms)
                                               : copy_as_new(os, names);
  if (!copied.ok()) {
    if (kept) {
      // The numbered name made for the restore goes with it.
      FileStatus now;
      if (os.link_status(kept_path, &now) == SysError::none &&
          same_file(now, kept_status)) {
        // One that stays holds what the FileDir, left as it was, holds.
        (void)os.remove_file(kept_path);
      }
    }
    std::string reason =
        !keep_status.ok() ? keep_status.report() : copied.report();
    if (reason.empty()) {
      reason = "the copy failed";
    }
    note(os, quoted(chosen_name) + " was not put in place of " +
                 quoted(history.name) + ": " + reason +
                 "; nothing was changed");
    return false;
  }
  if (!copied.report().empty()) {
    note(os, copied.report());
  }
  std::string line = "Restored " + quoted(history.name) + " from " +
                     quoted(chosen_name) + " (saved " + saved + "); ";
  if (history.filedir_exists) {
    line += "the state it replaced is kept as " + quoted(kept_word);
  } else {
    line += quoted(history.name) + " was missing, so no state was kept";
  }
  // The restore is done; a line that standard output does not take is
  // lost, as the console's lines are.
  (void)os.write_output(history_shown(os, line) + std::string(end));
  return true;
}

}  // namespace

std::optional<RestoreWhich> read_restore_which(std::string_view word,
                                               std::string* fault) {
  RestoreWhich which;
  const std::string words =
      "; WHICH is bak (the .BAK), a number N (.BAK.~N~) or a date "
      "YYYY-MM-DD (the newest backup saved on that day or before)";
  if (equal_ignoring_case(word, "bak")) {
    which.kind = RestoreWhich::Kind::bak;
    return which;
  }
  if (word.size() <= 9 && digits_value(word) >= 0) {
    which.kind = RestoreWhich::Kind::number;
    which.number = digits_value(word);
    if (which.number == 0) {
      *fault = quoted(word) + " names no backup: their numbers start at 1";
      return std::nullopt;
    }
    return which;
  }
  if (word.size() == 10 && word[4] == '-' && word[7] == '-') {
    which.kind = RestoreWhich::Kind::date;
    which.year = digits_value(word.substr(0, 4));
    which.month = digits_value(word.substr(5, 2));
    which.day = digits_value(word.substr(8, 2));
    if (which.year > 0 && which.month >= 1 && which.month <= 12 &&
        which.day >= 1 && which.day <= days_in_month(which.year, which.month)) {
      return which;
    }
    *fault = quoted(word) + " is no date";
    return std::nullopt;
  }
  *fault = quoted(word) + " is not a backup to restore" + words;
  return std::nullopt;
}

ExitStatus restore_backup(RunContext& run, const RunOptions& options) {
  if (options.list_backups) {
    note(run.os,
         "--restore=WHICH and --backups: give one of them; nothing "
         "was done");
    return ExitStatus::bad_command_line;
  }
  if (options.list_mode) {
    note(run.os,
         "--restore=WHICH puts back the backup of one FileDir: name "
         "it, not a list; nothing was done");
    return ExitStatus::bad_command_line;
  }
  std::string fault;
  const std::optional<RestoreWhich> which =
      read_restore_which(options.restore_which, &fault);
  if (!which) {
    note(run.os, "--restore=" + options.restore_which + ": " + fault +
                     "; nothing was done");
    return ExitStatus::bad_command_line;
  }
  const std::string_view name = options.filedir_path.view();
  const std::string_view typed = options.typed.filedir_path;
  History history;
  FileLock lock;
  // A preview locks nothing, as it changes nothing.
  if (!find_history(run, name, typed,
                    options.dry_run ? LookOpen::read_only : LookOpen::locked,
                    &lock, &history)) {
    note(run.os, "nothing was restored");
    return ExitStatus::not_all_cleaned;
  }
  if (!history.sharing.empty()) {
    note(run.os, sharing_reason(history) +
                     "; none is put back: copy the one you want by hand, "
                     "after a look at each (--backups " +
                     history.name + ")");
    return ExitStatus::not_all_cleaned;
  }
  const Backup* chosen = chosen_backup(run.os, *which, history.backups);
  if (chosen == nullptr) {
    note(run.os, no_such_backup(history, *which) + "; nothing was restored");
    return ExitStatus::not_all_cleaned;
  }
  const bool done = options.dry_run ? show_restore(run, history, *chosen, typed)
                                    : put_back(run, history, *chosen);
  return done ? ExitStatus::done : ExitStatus::not_all_cleaned;
}

}  // namespace veldrix
