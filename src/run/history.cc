/*
 * Finds where a FileDir's backups are and makes the words in which a listing or a restore speaks
 * of them. find_history opens the FileDir on its channel, takes path and status from it, closes
 * the channel again, and then fills one History with the backups and with the files whose backups
 * share their names. A FileDir that is missing is no failure here, since its backups may still be
 * there. The text functions keep no state and write nothing themselves.
 */
#include "run/history.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/backup_history.h"
#include "files/channels.h"
#include "files/file_names.h"
#include "files/new_file.h"
#include "os/os.h"
#include "reports/failure_kinds.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "reports/terminal_text.h"
#include "run/filedir_pass.h"
#include "values/ascii.h"
#include "values/failures.h"

namespace veldrix {

namespace {

// A value below 10 gets a leading zero, so 9:05 is made of `09` and `05`.
std::string two_digits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string date_text(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

// Seconds are dropped, so two backups saved within one minute get the same text.
std::string saved_text(Os& os, const FileStatus& status) {
  const LocalTime saved = os.local_time_of(status.mtime_ns);
  return date_text(saved.year, saved.month, saved.day) + " " +
         two_digits(saved.hour) + ":" + two_digits(saved.minute);
}

std::string_view history_line_end(Os& os) {
  return os.is_terminal(1) ? "\r\n" : "\n";
}

std::string history_shown(Os& os, std::string_view text) {
  std::string shown;
  append_stream_text(os, 1, shown, text);
  return shown;
}

bool find_history(RunContext& run, std::string_view name,
                  std::string_view typed, LookOpen how, FileLock* lock,
                  History* history) {
  history->name = std::string(name);
  const std::string letters(typed.empty() ? name : typed);
  Status opened = run.channels.open_input(
      name, k_filedir_channel,
      how == LookOpen::locked ? Channels::SideFile::put_back
                              : Channels::SideFile::read_in_place);
  // `lock` is used in this branch alone; a read_only look does not touch it.
  if (opened.ok() && how == LookOpen::locked) {
    // A FileDir the restore could not replace is refused before anything
    // is made, as a pass refuses it.
    opened = run.channels.refuse_if_unreplaceable(k_filedir_channel);
    if (opened.ok()) {
      opened = run.channels.lock(k_filedir_channel, lock);
    }
    // A lock that is not whole earns a note but no refusal: `opened` stays ok and the look goes
    // on.
    if (opened.ok() && !lock->whole()) {
      note(run.os, read_lock_only_note(name));
    }
  }
  const bool missing =
      !opened.ok() && opened.kind() == FailureKind::file_not_found;
  // The refusal or the lock may have failed after a good open, so the channel is closed for every
  // failure. Only a missing FileDir goes on from here, with `filedir_exists` left as it was.
  if (!opened.ok()) {
    run.channels.close_channel(k_filedir_channel);
    if (!missing) {
      explain_open_failure(
          run.os, opened, name,
          in_typed_letters(run, run.channels.last_open(), letters));
      return false;
    }
  }
  // `backup_name` comes from `name` and is for printing; `typed_backup` keeps the letters typed
  // and is the one resolved to a host path. For `DIR6.TXT` the base is `DIR6` and the backup
  // `DIR6.BAK`.
  const Text base = derive_base_path(Text(name));
  history->backup_name = std::string(base.view()) + ".BAK";
  const std::string typed_backup =
      std::string(derive_base_path(Text(letters)).view()) + ".BAK";
  // Path and status are those of the open channel, so they are taken before it is closed.
  if (opened.ok()) {
    history->filedir_path = run.channels.opened_path(k_filedir_channel);
    history->filedir_status = run.channels.opened_status(k_filedir_channel);
    history->filedir_exists = true;
    run.channels.close_channel(k_filedir_channel);
  }
  ResolvedName resolved;
  Status named;
  // A missing FileDir has no opened path, so its name is resolved instead. For one that was
  // opened, `named` keeps its default value, and the test below goes straight on to the backup's
  // name.
  if (!opened.ok()) {
    named = resolve_name(run.os, run.channels.drives(), letters, &resolved);
    history->filedir_path = resolved.host_path;
  }
  if (named.ok()) {
    named =
        resolve_name(run.os, run.channels.drives(), typed_backup, &resolved);
    history->backup_path = spelt_as_listed(run.os, resolved.host_path);
  }
  if (!named.ok()) {
    explain_open_failure(run.os, named, history->backup_name,
                         refused_name_attempt(run.os, run.channels.drives(),
                                              typed_backup, named));
    return false;
  }
  const SysError error =
      find_backups(run.os, history->backup_path, &history->backups);
  // Each return of false leaves `history` partly filled, so a caller may rely on it only after
  // true.
  if (error != SysError::none) {
    note(run.os, "the backups of " + quoted(name) + " cannot be looked for: " +
                     refused(error, history->backup_name).report());
    return false;
  }
  history->sharing = files_sharing_backup(run.os, history->filedir_path);
  return true;
}

std::string names_list(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names, i = 1 puts in a comma since 2 < 3, and i = 2 puts in `and`. No names give
    // an empty text.
    text += i == 0 ? "" : i + 1 < names.size() ? ", " : " and ";
    text += names[i];
  }
  return text;
}

// Needs at least one name in `sharing`, or nothing stands after `with`.
std::string sharing_reason(const History& history) {
  return quoted(history.name) + " shares the names of its backups (" +
         quoted(history.backup_name) + " and " +
         quoted(history.backup_name + ".~N~") + ") with " +
         names_list(history.sharing) +
         " in its folder, so each of them may hold either file";
}

// Every count but 1 takes the `s`, so none is `0 backups`; `one` must be a word that forms its
// plural that way.
std::string count_of(std::size_t count, std::string_view one) {
  return std::to_string(count) + " " + std::string(one) +
         (count == 1 ? "" : "s");
}

std::vector<std::string> files_sharing_backup(Os& os,
                                              const std::string& filedir_path) {
  const std::string directory = directory_of(filedir_path);
  const std::string own = last_name_of(filedir_path);
  const std::string base(derive_base_path(Text(own)).view());
  std::vector<std::string> entries;
  std::vector<std::string> sharing;
  // A folder that cannot be listed gives the same empty result as one where nothing shares.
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
    // `directory` is joined to the entry as it stands, so it must be empty or end in its
    // separator. An entry whose status cannot be read is left out, as a folder is.
    if (os.file_status(directory + entry, &status) == SysError::none &&
        status.is_regular) {
      sharing.push_back(entry);
    }
  }
  // Sorting by byte value frees the result from the order in which the system lists the folder;
  // capitals come before small letters.
  std::sort(sharing.begin(), sharing.end());
  return sharing;
}

}  // namespace veldrix
