#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/command_line.h"
#include "run/end_of_run.h"
#include "run/run_context.h"

namespace veldrix {

class Os;

// The backup `--restore=WHICH` puts back: the `.BAK`, the numbered one
// `.BAK.~N~`, or the newest one saved on or before the end of a local day.
struct RestoreWhich {
  enum class Kind { bak, number, date };
  Kind kind = Kind::bak;
  int number = 0;
  int year = 0;
  int month = 0;
  int day = 0;
};

// WHICH as typed: `bak` in any letter case, a number of one to nine digits
// that is not 0, or a date `YYYY-MM-DD` that is one. None for any other
// word, with `fault` saying what the words are.
std::optional<RestoreWhich> read_restore_which(std::string_view word,
                                               std::string* fault);

// The other plain files in the folder of the FileDir at host path
// `filedir_path` whose backup would have the same name as its own: the
// same name before an extension of up to three characters, in any letter
// case (`DIR6` and `DIR6.TXT` share `DIR6.BAK`). The FileDir's own `.BAK`
// and `.TMP` are none of them. Their folder entries' names.
std::vector<std::string> files_sharing_backup(Os& os,
                                              const std::string& filedir_path);

// `--backups`: for the FileDir of the command line, or each one of its
// list, a line that names it and says how many backups it has, then one
// line per backup, newest first: its name as the run prints names, the
// local time it was saved, its size and lines, and whether its bytes are
// the FileDir's now. A missing FileDir has its backups listed, with a
// note. Reads no key and changes nothing. Gives `not_all_cleaned` when a
// FileDir could not be opened for another reason, a backup could not be
// read, or the list could not be opened; else `done`.
ExitStatus list_backups(RunContext& run, const RunOptions& options);

// `--restore=WHICH`: puts the chosen backup's bytes in place of the
// FileDir of the command line, opened and locked as a pass opens it (or
// missing), after keeping the FileDir as it is as the next numbered
// backup; says in one line what it put in place and where the replaced
// state is kept. With `--dry-run`, shows the change as a diff instead and
// changes nothing. Gives `bad_command_line` for a list or a WHICH that is
// no word of it, `not_all_cleaned` when nothing was put back (no such
// backup, the FileDir held or refused, backups shared with another
// FileDir, a failed copy), else `done`.
ExitStatus restore_backup(RunContext& run, const RunOptions& options);

}  // namespace veldrix
