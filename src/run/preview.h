#pragma once

#include "run/command_line.h"
#include "run/end_of_run.h"
#include "run/run_context.h"
#include "run/unified_diff.h"

namespace veldrix {

// How a diff on standard output of `os` is shown: as a terminal of its
// character set takes it, in colour unless NO_COLOR says otherwise, or as
// the files' own bytes.
DiffStyle preview_style(Os& os);

// `--dry-run`: for each FileDir of the command line (or of its list), the
// diff of what a run with `options` would write, made by the run's own
// line loop, then its records processed and comments removed; then the
// totals. What a run changes beyond the lines (line ends, NULs, a Ctrl-Z)
// is said in a note. Opens every file for reading only, locks nothing and
// takes no keys. Gives `done` when every FileDir was read,
// `not_all_cleaned` when one (or the list) could not be opened or is no
// list, a run would refuse a FileDir (its name too long for the command
// interpreter, text after its Ctrl-Z), or standard output could not be
// written, which ends the preview there. A reader of the output that goes
// away ends it at once (`Os::end_on_broken_pipe`).
ExitStatus preview_filedirs(RunContext& run, const RunOptions& options);

}  // namespace veldrix
