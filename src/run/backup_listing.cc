/*
 * Prints a header and a table of backups for one FileDir or for each entry of a list, reading
 * every backup found to count its lines and compare it with the FileDir. Control runs from
 * list_backups, directly or through walk_list, to list_filedir, which finds the history, and on to
 * print_history, which builds the whole text before writing it. The Listed value travels back:
 * not_all lets a list go on but spoils the exit status, while output_lost ends the walk.
 */
#include "run/backup_listing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/backup_history.h"
#include "files/channels.h"
#include "lists/list_walk.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "run/filedir_pass.h"
#include "run/history.h"
#include "run/read_only_list.h"
#include "values/failures.h"

namespace veldrix {

namespace {

std::string padded_right(std::string text, std::size_t width) {
  // The larger of the two sizes is taken because resize would otherwise cut a text longer than the
  // column.
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

std::string padded_left(const std::string& text, std::size_t width) {
  // Compared before subtracting, since an unsigned difference would wrap to a huge count. "42" at
  // width 5 gets three spaces.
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
  const std::string filedir = history_shown(run.os, history.name);
  for (const Backup& backup : history.backups) {
    Row row;
    const std::string name = history.name_of(backup);
    row.name = history_shown(run.os, name);
    row.saved = saved_text(run.os, backup.status);
    row.size = std::to_string(backup.status.size);
    BackupRead read;
    // For a missing FileDir the path passed is empty, and read.same is not looked at below.
    const Status status = read_backup(
        run.os, backup.host_path, name,
        history.filedir_exists ? history.filedir_path : std::string(),
        history.name, &read);
    // An unreadable backup keeps its row, as name, time and size are already known, and the
    // remaining backups are still read.
    if (!status.ok()) {
      note(run.os, "cannot read " + quoted(name) + ": " + status.report());
      all_read = false;
      row.lines = "?";
      row.state = "unreadable";
    } else {
      row.lines = std::to_string(read.lines);
      row.state = !history.filedir_exists ? "FileDir missing"
                  : read.same             ? "same as " + filedir
                                          : "differs from " + filedir;
    }
    rows.push_back(row);
  }
  const std::string_view end = history_line_end(run.os);
  std::string header = history.name;
  if (!history.filedir_exists) {
    header += " (missing)";
  }
  header += ": ";
  header += history.backups.empty()
                ? std::string("no backups")
                : count_of(history.backups.size(), "backup") + ", newest first";
  if (!history.sharing.empty()) {
    header += "; shared with " + names_list(history.sharing) +
              ", so each may hold either file";
  }
  std::string out = history_shown(run.os, header);
  out += end;
  std::size_t name_width = 0;
  std::size_t size_width = 0;
  std::size_t lines_width = 0;
  // Widths are taken from the names as shown, not as stored, and need all rows, so nothing is laid
  // out before this.
  for (const Row& row : rows) {
    name_width = std::max(name_width, row.name.size());
    size_width = std::max(size_width, row.size.size());
    lines_width = std::max(lines_width, row.lines.size());
  }
  for (const Row& row : rows) {
    // " line   " and " lines  " are both eight characters long, which keeps the state column
    // straight.
    out += "  " + padded_right(row.name, name_width) + "  " + row.saved + "  " +
           padded_left(row.size, size_width) + " bytes  " +
           padded_left(row.lines, lines_width) +
           (row.lines == "1" ? " line   " : " lines  ") + row.state;
    out += end;
  }
  // The listing is what was asked for: one that cannot be written is none.
  const SysError error = run.os.write_output(out);
  // Lost output outranks an unreadable backup, because the caller has to stop the list for it.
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
    // Still prints the header, which says "(missing)" and "no backups". Lost output is passed on;
    // any other result becomes not_all.
    const Listed listed = print_history(run, history);
    return listed == Listed::output_lost ? listed : Listed::not_all;
  }
  // The note alone does not spoil the result: if all its backups can be read, a missing FileDir
  // still counts as listed.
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

}  // namespace

ExitStatus list_backups(RunContext& run, const RunOptions& options) {
  // As `ls | head` ends when head has read enough.
  run.os.end_on_broken_pipe();
  if (!options.list_mode) {
    // Both not_all and output_lost end in the same exit status.
    return list_filedir(run, options.filedir_path.view(),
                        options.typed.filedir_path) == Listed::all
               ? ExitStatus::done
               : ExitStatus::not_all_cleaned;
  }
  if (!open_list_read_only(run, options)) {
    return ExitStatus::not_all_cleaned;
  }
  const std::string_view list = options.list_path.view();
  bool all_listed = true;
  const ListWalk walk = walk_list(
      run.os, run.channels, k_list_channels, list, [&](const Text& entry) {
        const Listed listed = list_filedir(run, entry.view(), {});
        // Once false it stays false, so a later good entry cannot hide an earlier failure.
        all_listed = all_listed && listed == Listed::all;
        // Returning false stops the walk, as further entries would have nowhere to be written.
        return listed != Listed::output_lost;
      });
  run.channels.close_channel(k_list_channel);
  // A walk stopped by lost output needs no test here, since all_listed is already false by then.
  if (walk.end == ListWalk::End::refused || walk.entries_refused) {
    return ExitStatus::not_all_cleaned;
  }
  return all_listed ? ExitStatus::done : ExitStatus::not_all_cleaned;
}

}  // namespace veldrix
