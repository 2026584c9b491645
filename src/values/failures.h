#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

// Where a failure happened: printed as four hex digits, a colon and four
// hex digits. Each module owns one segment; its offsets are listed next to
// the code that fails with them, so a report points at one step of the
// code. 0000:0000 for a failure that never reaches the fatal error stop
// (its caller always handles it).
struct StepCode {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// What stands behind a failure where its message alone cannot tell the
// operator what to do: the notes on standard error say it. Callers decide
// by the kind and the cause, never by the step code, which is only the
// fatal report's address and may be renumbered freely.
enum class FailureCause {
  unspecified,
  held_by_another_run,      // another run holds the file locked
  held_by_another_program,  // a write lock of another program (or run) on
                            // a part of the file
  replaced,      // the name named another file by the time of the lock
  read_only,     // the file has no write permission bit
  not_writable,  // this process may not write the file
  not_owner,     // another owner, whom this process cannot give a file to
  folder_not_writable,  // this process may not make files in its folder
  linked,               // the file has other names (hard links)
  drive_missing,        // the name's drive stands for no folder
  name_empty,
  name_bad_character,  // a character no name may hold
  name_too_long,       // longer than a resolved DOS name may be
  no_working_directory,
  outside_drives,    // a relative name while the working directory lies in no
                     // mapped drive's folder and the current drive is mapped
  line_too_long,     // a line longer than a text may hold
  channel_transfer,  // a read, write or close of a channel
  command_too_long,  // a command line the interpreter does not take
  interpreter_not_started,  // the command interpreter could not be started
};

// What a service gives back: done, or failed with the kind of failure
// (which its caller decides by), its cause where the kind alone cannot
// tell the operator what to do, and its step, which only the fatal error
// stop prints. A report goes with it where the service has one to give:
// a line for standard error ("Access denied - DIR01.BAK"), or the few words
// a note gives as its reason ("the name holds the character ';', ...").
// A done result may carry one too: a copy whose directory could not be
// flushed is done, and says so.
class [[nodiscard]] Status {
 public:
  // Done, with nothing to report.
  Status() = default;
  static Status done(std::string report) {
    Status status;
    status.m_report = std::move(report);
    return status;
  }
  static Status failed(FailureKind kind, StepCode step,
                       FailureCause cause = FailureCause::unspecified,
                       std::string report = {}) {
    Status status;
    status.m_failed = true;
    status.m_kind = kind;
    status.m_step = step;
    status.m_cause = cause;
    status.m_report = std::move(report);
    return status;
  }
  // A failure its caller always handles, with its report: it has no step.
  static Status failed(FailureKind kind, std::string report) {
    return failed(kind, StepCode{}, FailureCause::unspecified,
                  std::move(report));
  }

  bool ok() const { return !m_failed; }
  // REQUIRES: !ok()
  FailureKind kind() const { return m_kind; }
  // `unspecified` when done.
  FailureCause cause() const { return m_cause; }
  StepCode step() const { return m_step; }
  // Empty when there is nothing to say.
  const std::string& report() const { return m_report; }

 private:
  bool m_failed = false;
  FailureKind m_kind = FailureKind::illegal_function_call;
  StepCode m_step;
  FailureCause m_cause = FailureCause::unspecified;
  std::string m_report;
};

// The one exception type: a failure in the middle of a pass that must
// unwind the whole run (a read or a write of a channel, a text out of
// range), on its way to the top of the run, where it becomes the fatal
// error stop. Only the run's own code catches it.
class Failure {
 public:
  // REQUIRES: !failed.ok()
  explicit Failure(Status failed) : m_status(std::move(failed)) {}
  const Status& status() const { return m_status; }

 private:
  Status m_status;
};

// Raises `kind` at `step`. Services never print a failure themselves.
[[noreturn]] void raise_failure(FailureKind kind, StepCode step,
                                FailureCause cause = FailureCause::unspecified);
// Raises `failed`, its report and all.
// REQUIRES: !failed.ok()
[[noreturn]] void raise_failure(Status failed);

}  // namespace veldrix
