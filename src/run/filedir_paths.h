#pragma once

#include "run/command_line.h"
#include "run/end_of_run.h"
#include "run/run_context.h"

namespace veldrix {

// `--filedirs`: prints the host path of each FileDir a run with `options`
// would clean, one a line ending in LF, in the run's order: the FileDir of
// the command line, or each entry of the list, of whatever kind the run
// reads. Each name is resolved exactly as the run's open resolves it; one
// that does not exist is printed all the same, as the path it would have,
// so that a script can look beside it. Nothing else goes to standard
// output; a name that cannot be resolved (a drive that is not present, a
// character no name may hold) is said on standard error and left out.
// Reads no key, changes and locks nothing. Exit status 1 when a name was
// left out or the list could not be opened or is no list, else 0.
ExitStatus print_filedir_paths(RunContext& run, const RunOptions& options);

}  // namespace veldrix
