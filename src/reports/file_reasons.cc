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
  switch (attempt.error) {
    case SysError::none:
      break;
    case SysError::not_found:
    case SysError::path_not_found:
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
