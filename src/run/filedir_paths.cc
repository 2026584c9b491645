#include "run/filedir_paths.h"

#include <string>
#include <string_view>

#include "files/channels.h"
#include "files/file_names.h"
#include "lists/list_walk.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "run/filedir_pass.h"
#include "run/read_only_list.h"
#include "values/failures.h"

namespace veldrix {

namespace {

enum class Named { named, not_named, output_lost };

// Prints the host path `name` stands for; `not_named`, with the reason on
// standard error, when it stands for none. `typed` is the name in the
// letters typed, where it is not `name` itself: a missing file keeps them.
// The paths are what was asked for, and what the prune of the night reads:
// a line that standard output does not take stops the listing, with a
// reason, so that a short list is never taken for the whole one.
Named print_host_path(RunContext& run, std::string_view name,
                      std::string_view typed = {}) {
  const std::string_view spelt = typed.empty() ? name : typed;
  ResolvedName resolved;
  const Status named =
      resolve_name(run.os, run.channels.drives(), spelt, &resolved);
  if (!named.ok()) {
    explain_open_failure(
        run.os, named, name,
        refused_name_attempt(run.os, run.channels.drives(), spelt, named));
    return Named::not_named;
  }
  const SysError error = run.os.write_output(resolved.host_path + "\n");
  if (error != SysError::none) {
    note(run.os, output_failure_reason(error) + "; the listing stopped there");
    return Named::output_lost;
  }
  return Named::named;
}

}  // namespace

ExitStatus print_filedir_paths(RunContext& run, const RunOptions& options) {
  // A reader that is gone ends the listing as it ends any other.
  run.os.end_on_broken_pipe();
  if (!options.list_mode) {
    return print_host_path(run, options.filedir_path.view(),
                           options.typed.filedir_path) == Named::named
               ? ExitStatus::done
               : ExitStatus::not_all_cleaned;
  }
  if (!open_list_read_only(run, options)) {
    return ExitStatus::not_all_cleaned;
  }
  const std::string_view list = options.list_path.view();
  bool all_named = true;
  const ListWalk walk = walk_list(
      run.os, run.channels, k_list_channels, list, [&](const Text& entry) {
        const Named named = print_host_path(run, entry.view());
        all_named = all_named && named == Named::named;
        return named != Named::output_lost;
      });
  run.channels.close_channel(k_list_channel);
  if (walk.end == ListWalk::End::refused || walk.entries_refused) {
    return ExitStatus::not_all_cleaned;
  }
  return all_named ? ExitStatus::done : ExitStatus::not_all_cleaned;
}

}  // namespace veldrix
