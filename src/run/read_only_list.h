#pragma once

#include "run/command_line.h"
#include "run/run_context.h"

namespace veldrix {

// Opens the list file of `options` on the list channel for a reader that
// changes nothing (`--backups`, `--filedirs`, a preview): the old file a
// stopped replace left beside a missing list is read where it stands, not
// put back. False where it cannot be opened, with the failure's message and
// why on standard error, the host path in the letters typed.
bool open_list_read_only(RunContext& run, const RunOptions& options);

}  // namespace veldrix
