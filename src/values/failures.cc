/*
 * Turns failure kinds into their fixed message texts and throws failures as exceptions. Both
 * raising functions end in the same throw of a Failure that wraps a failed Status, so a handler
 * finds kind, step, cause and report in one place.
 */
#include "values/failures.h"

#include <utility>

namespace veldrix {

// The views point at string literals, so they stay valid for the whole run and callers may keep
// them.
std::string_view failure_message(FailureKind kind) {
  switch (kind) {
    case FailureKind::illegal_function_call:
      return "Illegal function call";
    case FailureKind::overflow:
      return "Overflow";
    case FailureKind::out_of_memory:
      return "Out of memory";
    case FailureKind::out_of_string_space:
      return "Out of string space";
    case FailureKind::bad_file_name_or_number:
      return "Bad file name or number";
    case FailureKind::file_not_found:
      return "File not found";
    case FailureKind::file_already_open:
      return "File already open";
    case FailureKind::device_io_error:
      return "Device I/O error";
    case FailureKind::disk_full:
      return "Disk full";
    case FailureKind::input_past_end_of_file:
      return "Input past end of file";
    case FailureKind::bad_file_name:
      return "Bad file name";
    case FailureKind::too_many_files:
      return "Too many files";
    case FailureKind::device_unavailable:
      return "Device unavailable";
    case FailureKind::permission_denied:
      return "Permission denied";
    case FailureKind::disk_not_ready:
      return "Disk not ready";
    case FailureKind::disk_media_error:
      return "Disk-media error";
    case FailureKind::device_fault:
      return "Device fault";
    case FailureKind::advanced_feature_unavailable:
      return "Advanced feature unavailable";
    case FailureKind::path_file_access_error:
      return "Path/File access error";
    case FailureKind::path_not_found:
      return "Path not found";
  }
  // Reached only by a value outside the enumerators, which run from 0 to 19: a cast 20 matches no
  // case and ends here.
  return "Illegal function call";
}

// The report stays empty on this path; a failure with a report goes through the overload that
// takes a Status.
void raise_failure(FailureKind kind, StepCode step, FailureCause cause) {
  throw Failure(Status::failed(kind, step, cause));
}

void raise_failure(Status failed) { throw Failure(std::move(failed)); }

}  // namespace veldrix
