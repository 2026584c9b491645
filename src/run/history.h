#pragma once

// A FileDir's history: its backups, where they are and what they are, as
// `--backups` lists them and `--restore=WHICH` chooses among them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "files/backup_history.h"
#include "files/channels.h"
#include "os/os.h"
#include "run/run_context.h"

namespace veldrix {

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
                  History* history);

// The other plain files in the folder of the FileDir at host path
// `filedir_path` whose backup would have the same name as its own: the
// same name before an extension of up to three characters, in any letter
// case (`DIR6` and `DIR6.TXT` share `DIR6.BAK`). The FileDir's own `.BAK`
// and `.TMP` are none of them. Their folder entries' names.
std::vector<std::string> files_sharing_backup(Os& os,
                                              const std::string& filedir_path);

// `YYYY-MM-DD HH:MM` on the local clock.
std::string saved_text(Os& os, const FileStatus& status);
// `YYYY-MM-DD`.
std::string date_text(int year, int month, int day);

// The line end of what the history prints: LF, as scripts read it, and CR
// LF on a terminal, as the preview's lines end there.
std::string_view history_line_end(Os& os);

// `text` (one line, its end aside) as standard output may be given it:
// on a terminal no byte of a name acts on it (`terminal_text`).
std::string history_shown(Os& os, std::string_view text);

// "DIR6.TXT", "DIR6.TXT and DIR6.X", "A, B and C".
std::string names_list(const std::vector<std::string>& names);
// That `history`'s backups share their names with other files.
std::string sharing_reason(const History& history);
// "1 backup", "3 backups".
std::string count_of(std::size_t count, std::string_view one);

}  // namespace veldrix
