#pragma once

#include <cstdint>
#include <string_view>

namespace veldrix {

// Every failure a service can raise, known by its message.
enum class FailureKind {
  illegal_function_call,
  overflow,
  out_of_memory,
  out_of_string_space,
  bad_file_name_or_number,
  file_not_found,
  file_already_open,
  device_io_error,
  disk_full,
  input_past_end_of_file,
  bad_file_name,
  too_many_files,
  device_unavailable,
  permission_denied,
  disk_not_ready,
  disk_media_error,
  device_fault,
  advanced_feature_unavailable,
  path_file_access_error,
  path_not_found,
};

// The message shown for `kind`, exactly as the fatal error report prints it.
std::string_view failure_message(FailureKind kind);

// Where a failure was raised: printed as four hex digits, a colon and four
// hex digits. Each module owns one segment; its offsets are listed next to
// the code that raises them, so a report points at one step of the code.
struct StepCode {
  std::uint16_t segment;
  std::uint16_t offset;
};

// What stands behind a failure where its message alone cannot tell the
// operator what to do: the notes on standard error say it. Callers decide
// by the kind and the cause, never by the step code, which is only the
// fatal report's address and may be renumbered freely.
enum class FailureCause {
  unspecified,
  held_by_another_run,  // another run holds the file locked
  held_by_another_program,  // a write lock of another program (or run) on
                            // a part of the file
  replaced,             // the name named another file by the time of the lock
  read_only,            // the file has no write permission bit
  not_writable,         // this process may not write the file
  not_owner,  // another owner, whom this process cannot give a file to
  folder_not_writable,  // this process may not make files in its folder
  linked,               // the file has other names (hard links)
  drive_missing,        // the name's drive stands for no folder
  name_empty,
  name_bad_character,  // a character no name may hold
  name_too_long,       // longer than a resolved DOS name may be
  no_working_directory,
  outside_drives,  // a relative name while the working directory lies in no
                   // mapped drive's folder and the current drive is mapped
  line_too_long,     // a line longer than a text may hold
  channel_transfer,  // a read, write or close of a channel: see `last_fault`
};

// The one exception type: a raised failure on its way to a guard's handler
// or to the top of the run, where it becomes the fatal error stop.
struct Failure {
  FailureKind kind;
  StepCode step;
  FailureCause cause = FailureCause::unspecified;
};

// Raises `kind` at `step`. Services never print a failure themselves.
[[noreturn]] void raise_failure(FailureKind kind, StepCode step,
                                FailureCause cause = FailureCause::unspecified);

// The guard around one open. `open` runs with the guard armed; a failure it
// raises is caught, the guard is disarmed and `handler` runs with it.
// A failure inside `handler` is not caught: it goes to the top and is fatal.
// Returns true when `open` succeeded; false when the handler ran, and the
// caller then resumes at its own resume point.
template <typename Open, typename Handler>
bool guarded(Open&& open, Handler&& handler) {
  try {
    open();
  } catch (const Failure& failure) {
    handler(failure);
    return false;
  }
  return true;
}

}  // namespace veldrix
