#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "files/file_names.h"
#include "os/os.h"
#include "run/run_context.h"

namespace veldrix {

// What the backups that earlier passes of the run made mean for a pass
// about to make its own.
struct EarlierBackup {
  enum class Kind {
    none,           // no earlier pass made this pass's backup
    same_filedir,   // one did, of this FileDir: it is kept, no new one made
    other_filedir,  // one did, of another FileDir: this pass is refused
  };
  Kind kind = Kind::none;
  // The backup made, where one was.
  MadeBackup made;
  // The pass's backup before the pass: its host path, and whether it was
  // there, and as what.
  std::string backup_path;
  bool existed = false;
  FileStatus before;
};

// Looks for the backup `backup`, its name as resolved in the letters
// typed (null: a name no backup can have), of the FileDir open at host
// path `filedir_path` as `filedir` among the backups the run's earlier
// passes made.
EarlierBackup look_for_earlier_backup(RunContext& run,
                                      const ResolvedName* backup,
                                      const std::string& filedir_path,
                                      const FileStatus& filedir);

// After a pass that may have made its backup: remembers it when the pass
// put a new file in its place (`earlier` as the look before the pass gave
// it).
void remember_backup(RunContext& run, const EarlierBackup& earlier,
                     const std::string& filedir_path,
                     std::string_view filedir_name);

// What a preview of a list cannot show in its diffs, which read each
// FileDir as it is: that a run's pass over a FileDir named again cleans
// what its first pass wrote, and that a run does not clean a FileDir
// whose backup is the one it made for another FileDir before.
class ListRepeats {
 public:
  // Says it in a note when list entry `name` is such a FileDir. True where
  // a run would refuse it: its backup is another FileDir's, named before.
  [[nodiscard]] bool look(RunContext& run, std::string_view name,
                          bool backups);

 private:
  struct Seen {
    std::string name;
    std::string filedir_path;
    std::string backup_path;
  };
  std::vector<Seen> m_seen;
};

}  // namespace veldrix
