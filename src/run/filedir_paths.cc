#include "run/filedir_paths.h"

#include <string>
#include <string_view>

#include "files/channels.h"
#include "files/file_names.h"
#include "lists/list_walk.h"
#include "os/os.h"
#include "reports/notes.h"
#include "run/filedir_pass.h"
#include "values/failures.h"

namespace veldrix {

namespace {

// Prints the host path `name` stands for; false, with the reason on
// standard error, when it stands for none. `typed` is the name in the
// letters typed, where it is not `name` itself: a missing file keeps them.
bool print_host_path(RunContext& run, std::string_view name,
                     std::string_view typed = {}) {
  try {
    const ResolvedName resolved = resolve_name(run.os, run.channels.drives(),
                                               typed.empty() ? name : typed);
    run.os.write_output(resolved.host_path + "\n");
    return true;
  } catch (const Failure& failure) {
    explain_open_failure(run.os, failure, name, OpenAttempt{});
    return false;
  }
}

}  // namespace

ExitStatus print_filedir_paths(RunContext& run, const RunOptions& options) {
  if (!options.list_mode) {
    return print_host_path(run, options.filedir_path.view(),
                           options.typed.filedir_path)
               ? ExitStatus::done
               : ExitStatus::not_all_cleaned;
  }
  const std::string_view list = options.list_path.view();
  const bool opened = guarded(
      [&] {
        run.channels.open_input(list, k_list_channel,
                                Channels::SideFile::read_in_place);
      },
      [&](const Failure& failure) {
        run.channels.close_channel(k_list_channel);
        note(run.os, "could not open Input List file " + quoted(list) + ": " +
                         std::string(failure_message(failure.kind)));
        explain_open_failure(run.os, failure, list,
                             in_typed_letters(run, run.channels.last_open(),
                                              options.typed.list_path));
      });
  if (!opened) {
    return ExitStatus::not_all_cleaned;
  }
  bool all_named = true;
  const ListWalk walk = walk_list(
      run.os, run.channels, k_list_channels, list, [&](const Text& entry) {
        all_named = print_host_path(run, entry.view()) && all_named;
        return true;
      });
  run.channels.close_channel(k_list_channel);
  if (walk.end == ListWalk::End::refused || walk.entries_refused) {
    return ExitStatus::not_all_cleaned;
  }
  return all_named ? ExitStatus::done : ExitStatus::not_all_cleaned;
}

}  // namespace veldrix
