#include "reports/failure_kinds.h"

#include "reports/command_messages.h"

namespace veldrix {

std::optional<FailureKind> common_failure_kind(SysError error) {
  switch (error) {
    case SysError::io_error:
      return FailureKind::device_io_error;
    case SysError::out_of_memory:
      return FailureKind::out_of_memory;
    case SysError::write_protected:
    case SysError::locked:
      return FailureKind::permission_denied;
    case SysError::access_denied:
    case SysError::is_directory:
    case SysError::is_link:
    case SysError::not_a_file:
      return FailureKind::path_file_access_error;
    default:
      return std::nullopt;
  }
}

FailureKind failure_kind_of(SysError error) {
  if (std::optional<FailureKind> kind = common_failure_kind(error)) {
    return *kind;
  }
  return error == SysError::no_space ? FailureKind::disk_full
                                     : FailureKind::path_file_access_error;
}

FailureKind input_open_failure_kind(SysError error) {
  if (std::optional<FailureKind> kind = common_failure_kind(error)) {
    return *kind;
  }
  switch (error) {
    case SysError::path_not_found:
      return FailureKind::path_not_found;
    case SysError::not_found:
      // The seam tells a missing folder on the way (`path_not_found`) from
      // a missing file.
      return FailureKind::file_not_found;
    default:
      // A missing file, no free handle, a name the system will not take.
      return FailureKind::file_not_found;
  }
}

FailureKind output_open_failure_kind(SysError error) {
  if (std::optional<FailureKind> kind = common_failure_kind(error)) {
    return *kind;
  }
  switch (error) {
    case SysError::path_not_found:
    case SysError::not_found:
      // Creating a file reports a missing name only for a directory on
      // the way.
      return FailureKind::path_not_found;
    default:
      // No free handle, no room for a directory entry, anything else.
      return FailureKind::too_many_files;
  }
}

Status refused(SysError error, std::string_view word) {
  return Status::failed(failure_kind_of(error),
                        with_name(system_error_text(error), word));
}

}  // namespace veldrix
