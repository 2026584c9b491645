#include "run/earlier_backups.h"

#include <string>

#include "files/channels.h"
#include "files/file_names.h"
#include "reports/notes.h"
#include "run/filedir_pass.h"
#include "values/failures.h"

namespace veldrix {

EarlierBackup look_for_earlier_backup(RunContext& run,
                                      const ResolvedName* backup,
                                      const std::string& filedir_path,
                                      const FileStatus& filedir) {
  EarlierBackup earlier;
  if (backup == nullptr) {
    // A name no backup can have: the backup's COPY says so.
    return earlier;
  }
  earlier.backup_path = backup->host_path;
  // A name found missing just now needs no second look.
  earlier.existed = backup->exists &&
                    run.os.file_status(earlier.backup_path, &earlier.before) ==
                        SysError::none;
  for (const MadeBackup& made : run.backups_made) {
    // By its path, and by the file: two spellings of a name on a system
    // that finds names in any letter case are one file.
    if (made.backup_path != earlier.backup_path &&
        !(earlier.existed && same_file(made.backup, earlier.before))) {
      continue;
    }
    earlier.made = made;
    earlier.kind =
        made.filedir_path == filedir_path || same_file(made.filedir, filedir)
            ? EarlierBackup::Kind::same_filedir
            : EarlierBackup::Kind::other_filedir;
    return earlier;
  }
  return earlier;
}

void remember_backup(RunContext& run, const EarlierBackup& earlier,
                     const std::string& filedir_path,
                     std::string_view filedir_name) {
  if (earlier.backup_path.empty()) {
    return;
  }
  MadeBackup made;
  if (run.os.file_status(earlier.backup_path, &made.backup) != SysError::none) {
    return;
  }
  // A backup left as it was, by a pass that changed nothing or stopped, is
  // none this run made.
  if (earlier.existed && same_file_unchanged(earlier.before, made.backup)) {
    return;
  }
  made.backup_path = earlier.backup_path;
  made.filedir_path = filedir_path;
  // A FileDir that cannot be looked at now is known by its path alone.
  if (run.os.file_status(filedir_path, &made.filedir) != SysError::none) {
    made.filedir = FileStatus{};
  }
  made.filedir_name = std::string(filedir_name);
  run.backups_made.push_back(made);
}

bool ListRepeats::look(RunContext& run, std::string_view name, bool backups) {
  Seen seen;
  seen.name = std::string(name);
  ResolvedName filedir;
  ResolvedName backup;
  if (!resolve_name(run.os, run.channels.drives(), name, &filedir).ok() ||
      !resolve_name(run.os, run.channels.drives(),
                    std::string(derive_base_path(Text(name)).view()) + ".BAK",
                    &backup)
           .ok()) {
    return false;  // the preview says why it cannot read it
  }
  seen.filedir_path = filedir.host_path;
  seen.backup_path = backup.host_path;
  for (const Seen& before : m_seen) {
    if (before.filedir_path == seen.filedir_path) {
      note(run.os, quoted(name) +
                       " is named again in the list: a run's pass "
                       "over it cleans what its earlier pass "
                       "wrote, which this diff of the FileDir as "
                       "it is does not show");
      return false;
    }
    if (backups && before.backup_path == seen.backup_path) {
      note(run.os, quoted(name) + " shares its backup " +
                       quoted(std::string(derive_base_path(Text(name)).view()) +
                              ".BAK") +
                       " with " + quoted(before.name) +
                       ", named before it in the list: a run that makes that "
                       "backup for " +
                       quoted(before.name) + " does not clean " + quoted(name));
      m_seen.push_back(seen);
      return true;
    }
  }
  m_seen.push_back(seen);
  return false;
}

}  // namespace veldrix
