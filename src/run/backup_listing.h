#pragma once

#include "run/command_line.h"
#include "run/end_of_run.h"
#include "run/run_context.h"

namespace veldrix {

// `--backups`: for the FileDir of the command line, or each one of its
// list, a line that names it and says how many backups it has, then one
// line per backup, newest first: its name as the run prints names, the
// local time it was saved, its size and lines, and whether its bytes are
// the FileDir's now. A missing FileDir has its backups listed, with a
// note. Reads no key and changes nothing. Gives `not_all_cleaned` when a
// FileDir could not be opened for another reason, a backup could not be
// read, or the list could not be opened; else `done`.
ExitStatus list_backups(RunContext& run, const RunOptions& options);

}  // namespace veldrix
