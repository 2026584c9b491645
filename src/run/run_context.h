#pragma once

#include <string>
#include <vector>

#include "os/os.h"
#include "values/numbers.h"

namespace veldrix {

class Os;
class Console;
class Keyboard;
class Channels;
class CommandInterpreter;
class FolderFlushes;
class FolderListings;
class RunLog;

// The run's totals, cumulative over every FileDir of the run.
struct RunTotals {
  Counter records_processed = 0;
  Counter comments_removed = 0;
};

// What the last pass did beyond its result, for the run's log: the pass
// fills it as it goes, starting afresh.
struct PassReport {
  // The FileDir was replaced by its cleaned lines.
  bool replaced = false;
  // The host path under which the backup that this pass's backup replaced
  // was kept (a numbered backup); empty where none was kept.
  std::string kept_as;
  // Why the pass failed or stopped, in a few words; empty when it did not.
  std::string reason;
};

// A `.BAK` that a pass of the run made, so that no later pass of the run
// replaces it: a FileDir named twice, or two FileDirs that share the name
// of their backup (`DIR6` and `DIR6.TXT`), would otherwise put the lines a
// pass wrote, or another FileDir, in place of the only copy of the
// original.
struct MadeBackup {
  std::string backup_path;  // the host path
  FileStatus backup;        // as the pass left it
  // The FileDir it was made of, as the pass left it, and as the run
  // prints its name.
  std::string filedir_path;
  FileStatus filedir;
  std::string filedir_name;
};

// The services one run works with, made once at its start, and what the
// run has come to so far.
struct RunContext {
  Os& os;
  Console& console;
  Keyboard& keyboard;
  Channels& channels;
  CommandInterpreter& interpreter;
  RunTotals totals;
  PassReport last_pass = {};
  // The log that each pass adds its line to (`--log=FILE`); none: no log.
  RunLog* log = nullptr;
  // Some FileDir of the run was not cleaned: the run ends with exit
  // status 1 even when it prints its totals.
  bool some_not_cleaned = false;
  // Every `.BAK` the run's passes made; one per FileDir of a list at most.
  std::vector<MadeBackup> backups_made = {};
  // The folder listings the run keeps, whose steps a pass marks; none:
  // every listing is looked at anew.
  FolderListings* listings = nullptr;
  // Where the FileDir's folder waits for its flush after the copy back put
  // it in place; none: it is flushed at once.
  FolderFlushes* folder_flushes = nullptr;
};

}  // namespace veldrix
