/*
 * Tries the open once and turns a failed status into two messages on standard error, the general
 * one first, then the detailed reason.
 */
#include "run/read_only_list.h"

#include <string>
#include <string_view>

#include "files/channels.h"
#include "reports/notes.h"
#include "run/filedir_pass.h"
#include "values/failures.h"

namespace veldrix {

bool open_list_read_only(RunContext& run, const RunOptions& options) {
  const std::string_view list = options.list_path.view();
  const Status opened = run.channels.open_input(
      list, k_list_channel, Channels::SideFile::read_in_place);
  // The list channel stays open on success, so reading it and closing it are left to the caller.
  if (opened.ok()) {
    return true;
  }
  note(run.os, "could not open Input List file " + quoted(list) + ": " +
                   std::string(failure_message(opened.kind())));
  explain_open_failure(
      run.os, opened, list,
      in_typed_letters(run, run.channels.last_open(), options.typed.list_path));
  return false;
}

}  // namespace veldrix
