#include "reports/file_reasons.h"

#include <string>

namespace veldrix {

std::string open_failure_reason(const Failure& failure,
                                const OpenAttempt& attempt) {
  if (failure.cause == FailureCause::held_by_another_run) {
    return {};
  }
  if (failure.cause == FailureCause::read_only) {
    return "read-only: the file has no write permission bit";
  }
  if (failure.cause == FailureCause::linked) {
    return "the file has other names (hard links), which emptying it would "
           "empty too";
  }
  if (failure.kind == FailureKind::file_already_open) {
    return "the same file is open already in this run";
  }
  if (failure.cause == FailureCause::outside_drives) {
    return outside_drives_reason(attempt);
  }
  if (failure.cause == FailureCause::not_owner) {
    return "it belongs to uid " + std::to_string(attempt.owner) +
           ", this run is uid " + std::to_string(attempt.run_owner) +
           ", and the cleaned file would not be that user's: run as that "
           "user, or as root";
  }
  if (failure.cause == FailureCause::not_writable) {
    return "this run may not write it (" +
           std::string(attempt.error == SysError::write_protected
                           ? "its file system takes no writes"
                           : "permission denied") +
           "), so it would not be replaced";
  }
  if (failure.cause == FailureCause::folder_not_writable) {
    return "this run may not make files in its folder '" + attempt.folder +
           "' (" +
           std::string(attempt.error == SysError::write_protected
                           ? "its file system takes no writes"
                           : "permission denied") +
           "), where the cleaned file is made before it takes the name";
  }
  switch (attempt.error) {
    case SysError::none:
      break;
    case SysError::not_found:
    case SysError::path_not_found:
      if (failure.kind == FailureKind::file_not_found &&
          !attempt.side_file.empty()) {
        return "no such file at this moment: another run is replacing it, "
               "and its old file stands aside, locked, as '" +
               attempt.side_file + "'; run again once that run is done";
      }
      return failure.kind == FailureKind::file_not_found
                 ? "no such file"
                 : "no such folder on the way to it";
    case SysError::access_denied:
      return "permission denied";
    case SysError::locked:
      return "locked by another program";
    case SysError::write_protected:
      return "read-only: its medium or file system takes no writes";
    case SysError::is_directory:
      return "is a directory";
    case SysError::is_link:
      return "is a symbolic link, which is never written through";
    case SysError::not_a_file:
      return "not a regular file (a device, a FIFO or a socket), which a run "
             "never reads or writes";
    case SysError::exists:
      return "the name was taken while it was opened";
    case SysError::no_space:
      return "the disk is full";
    case SysError::too_many_files:
      return "no free file handle";
    case SysError::name_too_long:
      return "the name is too long for the file system";
    case SysError::out_of_memory:
      return "out of memory";
    case SysError::io_error:
      return "device I/O error";
    case SysError::unsupported:
    case SysError::other:
      return "the system refused it";
  }
  return {};
}

std::string outside_drives_reason(const OpenAttempt& attempt) {
  const std::string drive(1, attempt.drive == 0 ? 'C' : attempt.drive);
  std::string reason = "the working directory";
  if (!attempt.working_directory.empty()) {
    reason += " '" + attempt.working_directory + "'";
  }
  reason += " lies in no mapped drive's folder, so a name without a drive "
            "letter would be taken from the root of " +
            drive + ":";
  if (!attempt.drive_folder.empty()) {
    reason += " ('" + attempt.drive_folder + "')";
  }
  return reason + ", not from there: give it with its drive and folder, as " +
         drive + ":\\PCB\\DIR01, or run from inside the board's folder";
}

std::string read_lock_only_note(std::string_view name) {
  return "'" + std::string(name) +
         "' holds only a read lock of this run: the system would not open "
         "it a second time for writing (on Linux through /proc, which may "
         "not be mounted), and a run of veldrix.exe under wine does not see "
         "a read lock";
}

std::string foreign_write_lock_note(std::string_view name,
                                    std::uint64_t start) {
  return "another program or run holds a write lock on '" +
         std::string(name) + "' (from byte " + std::to_string(start) +
         "), and may be writing it; it is left as it is";
}

std::string channel_fault_reason(const Failure& failure,
                                 const ChannelFault& fault) {
  const bool from_channel = failure.cause == FailureCause::line_too_long ||
                            failure.cause == FailureCause::channel_transfer;
  if (fault.name.empty() || !from_channel ||
      failure.kind != fault.failure.kind ||
      failure.cause != fault.failure.cause) {
    return {};
  }
  const std::string name = "'" + fault.name + "'";
  const std::string line = "line " + std::to_string(fault.line) + " of " + name;
  if (failure.cause == FailureCause::line_too_long) {
    return line +
           " is longer than 32,766 bytes, the longest line a FileDir "
           "may hold";
  }
  if (failure.kind == FailureKind::disk_full) {
    return "the disk of " + name + " is full";
  }
  const std::string what =
      fault.line == 0 ? "closing " + name
                      : (fault.output ? "writing " : "reading ") + line;
  switch (failure.kind) {
    case FailureKind::device_io_error:
      return "the device failed while " + what;
    case FailureKind::permission_denied:
      return "another program holds a lock on a part of " + name + " (while " +
             what + ")";
    default:
      return "the system refused " + what;
  }
}

std::string output_failure_reason(SysError error) {
  std::string reason = "standard output could not be written: ";
  switch (error) {
    case SysError::no_space:
      return reason + "the disk is full";
    case SysError::io_error:
      return reason + "device I/O error";
    case SysError::access_denied:
    case SysError::write_protected:
      return reason + "permission denied";
    default:
      return reason + "the system refused it";
  }
}

}  // namespace veldrix
