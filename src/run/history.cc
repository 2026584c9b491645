#include "run/history.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "files/backup_history.h"
#include "files/channels.h"
#include "files/file_names.h"
#include "files/new_file.h"
#include "files/replacing_copy.h"
#include "lists/list_walk.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "run/filedir_pass.h"
#include "run/preview.h"
#include "values/ascii.h"
#include "values/failures.h"

namespace veldrix {

namespace {

// The channels a look at the history reads on: the FileDir, and the
// backup it is compared with or the list.
constexpr int k_backup_channel = 2;

// A restore's diff waits for lines that come again on both sides for at
// most this many lines, or this many bytes, of each; past that it shows
// what it holds as removed and added, so memory stays bounded.
constexpr std::size_t k_window_lines = 256;
constexpr std::size_t k_window_bytes = 1024 * 1024;

std::string two_digits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string date_text(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// `YYYY-MM-DD HH:MM` on the local clock.
std::string saved_text(Os& os, const FileStatus& status) {
  const LocalTime saved = os.local_time_of(status.mtime_ns);
  return date_text(saved.year, saved.month, saved.day) + " " +
         two_digits(saved.hour) + ":" + two_digits(saved.minute);
}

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

// The line end of what the history prints: LF, as scripts read it, and CR
// LF on a terminal, as the preview's lines end there.
std::string_view line_end(Os& os) { return os.is_terminal(1) ? "\r\n" : "\n"; }

// Where a FileDir's backups are, and what they are.
struct History {
  // The FileDir and its `.BAK`, as the run prints them.
  std::string name;
  std::string backup_name;
  // The host files they stand for.
  std::string filedir_path;
  bool filedir_exists = false;
  FileStatus filedir_status;
  std::string backup_path;
  std::vector<Backup> backups;
  // Other files whose backups share the names of these.
  std::vector<std::string> sharing;

  // The name the run prints for `backup`.
  std::string name_of(const Backup& backup) const {
    return backup.number == 0
               ? backup_name
               : backup_name + ".~" + std::to_string(backup.number) + "~";
  }
};

// How a look opens the FileDir.
enum class LookOpen {
  read_only,  // read in place, locked by nobody: a look changes nothing
  locked,     // as a pass opens it, and locked until the lock goes
};

// Opens FileDir `name` (`typed`: the letters typed, empty where `name` is
// them) and finds its backups. False, with the reasons on standard error,
// when it cannot be opened for any cause but being missing, or its
// backups cannot be looked for.
bool find_history(RunContext& run, std::string_view name,
                  std::string_view typed, LookOpen how, FileLock* lock,
                  History* history) {
  history->name = std::string(name);
  const std::string letters(typed.empty() ? name : typed);
  bool missing = false;
  const bool opened = guarded(
      [&] {
        run.channels.open_input(name, k_filedir_channel,
                                how == LookOpen::locked
                                    ? Channels::SideFile::put_back
                                    : Channels::SideFile::read_in_place);
        if (how == LookOpen::locked) {
          // A FileDir the restore could not replace is refused before
          // anything is made, as a pass refuses it.
          run.channels.refuse_if_unreplaceable(k_filedir_channel);
          *lock = run.channels.lock(k_filedir_channel);
          if (!lock->whole()) {
            note(run.os, read_lock_only_note(name));
          }
        }
      },
      [&](const Failure& failure) {
        run.channels.close_channel(k_filedir_channel);
        if (failure.kind == FailureKind::file_not_found) {
          missing = true;
          return;
        }
        explain_open_failure(
            run.os, failure, name,
            in_typed_letters(run, run.channels.last_open(), letters));
      });
  if (!opened && !missing) {
    return false;
  }
  const Text base = derive_base_path(Text(name));
  history->backup_name = std::string(base.view()) + ".BAK";
  const std::string typed_backup =
      std::string(derive_base_path(Text(letters)).view()) + ".BAK";
  try {
    if (opened) {
      history->filedir_path = run.channels.opened_path(k_filedir_channel);
      history->filedir_status = run.channels.opened_status(k_filedir_channel);
      history->filedir_exists = true;
      run.channels.close_channel(k_filedir_channel);
    } else {
      history->filedir_path =
          resolve_name(run.os, run.channels.drives(), letters).host_path;
    }
    history->backup_path = spelt_as_listed(
        run.os,
        resolve_name(run.os, run.channels.drives(), typed_backup).host_path);
  } catch (const Failure& failure) {
    run.channels.close_channel(k_filedir_channel);
    explain_open_failure(run.os, failure, history->backup_name, OpenAttempt{});
    return false;
  }
  const SysError error =
      find_backups(run.os, history->backup_path, &history->backups);
  if (error != SysError::none) {
    note(run.os, "the backups of " + quoted(name) + " cannot be looked for: " +
                     Status::refused(error, history->backup_name).report());
    return false;
  }
  history->sharing = files_sharing_backup(run.os, history->filedir_path);
  return true;
}

// "DIR6.TXT", "DIR6.TXT and DIR6.X", "A, B and C".
std::string names_list(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += i == 0 ? "" : i + 1 < names.size() ? ", " : " and ";
    text += names[i];
  }
  return text;
}

std::string sharing_reason(const History& history) {
  return quoted(history.name) + " shares the names of its backups (" +
         quoted(history.backup_name) + " and " +
         quoted(history.backup_name + ".~N~") + ") with " +
         names_list(history.sharing) +
         " in its folder, so each of them may hold either file";
}

std::string plural(std::size_t count, std::string_view one) {
  return std::to_string(count) + " " + std::string(one) +
         (count == 1 ? "" : "s");
}

std::string padded_right(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

std::string padded_left(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// How one FileDir's lines of `--backups` went.
enum class Listed { all, not_all, output_lost };

// One FileDir's lines of `--backups`.
Listed print_history(RunContext& run, const History& history) {
  bool all_read = true;
  struct Row {
    std::string name;
    std::string saved;
    std::string size;
    std::string lines;
    std::string state;
  };
  std::vector<Row> rows;
  for (const Backup& backup : history.backups) {
    Row row;
    row.name = history.name_of(backup);
    row.saved = saved_text(run.os, backup.status);
    row.size = std::to_string(backup.status.size);
    BackupRead read;
    const Status status = read_backup(
        run.os, backup.host_path, row.name,
        history.filedir_exists ? history.filedir_path : std::string(),
        history.name, &read);
    if (!status.ok()) {
      note(run.os, "cannot read " + quoted(row.name) + ": " + status.report());
      all_read = false;
      row.lines = "?";
      row.state = "unreadable";
    } else {
      row.lines = std::to_string(read.lines);
      row.state = !history.filedir_exists ? "FileDir missing"
                  : read.same             ? "same as " + history.name
                                          : "differs from " + history.name;
    }
    rows.push_back(row);
  }
  const std::string_view end = line_end(run.os);
  std::string out = history.name;
  if (!history.filedir_exists) {
    out += " (missing)";
  }
  out += ": ";
  out += history.backups.empty()
             ? std::string("no backups")
             : plural(history.backups.size(), "backup") + ", newest first";
  if (!history.sharing.empty()) {
    out += "; shared with " + names_list(history.sharing) +
           ", so each may hold either file";
  }
  out += end;
  std::size_t name_width = 0;
  std::size_t size_width = 0;
  std::size_t lines_width = 0;
  for (const Row& row : rows) {
    name_width = std::max(name_width, row.name.size());
    size_width = std::max(size_width, row.size.size());
    lines_width = std::max(lines_width, row.lines.size());
  }
  for (const Row& row : rows) {
    out += "  " + padded_right(row.name, name_width) + "  " + row.saved + "  " +
           padded_left(row.size, size_width) + " bytes  " +
           padded_left(row.lines, lines_width) +
           (row.lines == "1" ? " line   " : " lines  ") + row.state;
    out += end;
  }
  // The listing is what was asked for: one that cannot be written is none.
  const SysError error = run.os.write_output(out);
  if (error != SysError::none) {
    note(run.os, output_failure_reason(error) + "; the listing stopped there");
    return Listed::output_lost;
  }
  return all_read ? Listed::all : Listed::not_all;
}

// One FileDir of `--backups`.
Listed list_filedir(RunContext& run, std::string_view name,
                    std::string_view typed) {
  History history;
  FileLock no_lock;
  if (!find_history(run, name, typed, LookOpen::read_only, &no_lock,
                    &history)) {
    return Listed::not_all;
  }
  // A missing FileDir can be put back from its backups; without any, the
  // name is most likely mistyped.
  if (!history.filedir_exists && history.backups.empty()) {
    note(run.os, quoted(name) + " is missing, and has no backups");
    const Listed listed = print_history(run, history);
    return listed == Listed::output_lost ? listed : Listed::not_all;
  }
  if (!history.filedir_exists) {
    note(run.os, quoted(name) +
                     " is missing; its backups are listed all the "
                     "same, and --restore=WHICH puts one back");
  }
  if (!history.sharing.empty()) {
    note(run.os, sharing_reason(history));
  }
  return print_history(run, history);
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
  return reason + "; it has " + plural(history.backups.size(), "backup") +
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
  bool opened = true;
  bool changed = false;
  SysError output = SysError::none;
  const bool shown = guarded(
      [&] {
        if (history.filedir_exists) {
          run.channels.open_input(history.name, k_filedir_channel,
                                  Channels::SideFile::read_in_place);
        }
        run.channels.open_input(typed_backup, k_backup_channel,
                                Channels::SideFile::read_in_place);
        UnifiedDiff diff(run.os, history.name,
                         history.name + " (restored from " + chosen_name + ")",
                         preview_style(run.os));
        LineWindow from(run.channels,
                        history.filedir_exists ? k_filedir_channel : 0);
        LineWindow to(run.channels, k_backup_channel);
        changed = diff_lines(from, to, diff);
        diff.finish();
        output = diff.output_error();
      },
      [&](const Failure& failure) {
        opened = false;
        const std::string reason =
            channel_fault_reason(failure, run.channels.last_fault());
        note(run.os,
             "cannot show the change: " +
                 (reason.empty() ? std::string(failure_message(failure.kind))
                                 : reason));
      });
  run.channels.close_channel(k_filedir_channel);
  run.channels.close_channel(k_backup_channel);
  if (!shown || !opened) {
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
  const std::string_view end = line_end(os);
  if (history.filedir_exists &&
      same_bytes(os, chosen.host_path, history.filedir_path)) {
    os.write_output(quoted(history.name) + " holds the bytes of " +
                    quoted(chosen_name) + " (saved " + saved +
                    ") already; nothing was changed" + std::string(end));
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
        os.remove_file(kept_path);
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
  os.write_output(line + std::string(end));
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

std::vector<std::string> files_sharing_backup(Os& os,
                                              const std::string& filedir_path) {
  const std::string directory = directory_of(filedir_path);
  const std::string own = last_name_of(filedir_path);
  const std::string base(derive_base_path(Text(own)).view());
  std::vector<std::string> entries;
  std::vector<std::string> sharing;
  if (os.list_directory(directory.empty() ? "." : directory, &entries) !=
      SysError::none) {
    return sharing;
  }
  for (const std::string& entry : entries) {
    if (entry == own ||
        !equal_ignoring_case(derive_base_path(Text(entry)).view(), base)) {
      continue;
    }
    // The backup and the temporary file are the FileDir's own.
    const std::string_view rest = std::string_view(entry).substr(base.size());
    if (equal_ignoring_case(rest, ".BAK") ||
        equal_ignoring_case(rest, ".TMP")) {
      continue;
    }
    // On a system that finds names in any letter case, another spelling
    // is the same file.
    if (!os.names_are_case_sensitive() && equal_ignoring_case(entry, own)) {
      continue;
    }
    FileStatus status;
    if (os.file_status(directory + entry, &status) == SysError::none &&
        status.is_regular) {
      sharing.push_back(entry);
    }
  }
  std::sort(sharing.begin(), sharing.end());
  return sharing;
}

ExitStatus list_backups(RunContext& run, const RunOptions& options) {
  // As `ls | head` ends when head has read enough.
  run.os.end_on_broken_pipe();
  if (!options.list_mode) {
    return list_filedir(run, options.filedir_path.view(),
                        options.typed.filedir_path) == Listed::all
               ? ExitStatus::done
               : ExitStatus::not_all_cleaned;
  }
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
  bool all_listed = true;
  const ListWalk walk = walk_list(
      run.os, run.channels, k_list_channels, list, [&](const Text& entry) {
        const Listed listed = list_filedir(run, entry.view(), {});
        all_listed = all_listed && listed == Listed::all;
        return listed != Listed::output_lost;
      });
  run.channels.close_channel(k_list_channel);
  if (walk.end == ListWalk::End::refused || walk.entries_refused) {
    return ExitStatus::not_all_cleaned;
  }
  return all_listed ? ExitStatus::done : ExitStatus::not_all_cleaned;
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
