/*
 * Sorts system errors into failure kinds in two layers: a shared mapping that may give none, and a
 * fallback that then settles on a kind, from which a refused step's Status is built.
 */
#include "reports/status.h"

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
    // A missing name or a full disk ends here, which leaves the choice to the caller.
    default:
      return std::nullopt;
  }
}

FailureKind failure_kind_of(SysError error) {
  if (std::optional<FailureKind> kind = common_failure_kind(error)) {
    return *kind;
  }
  // Turns none into a definite kind: no_space is a full disk, not_found a path or file access
  // error.
  return error == SysError::no_space ? FailureKind::disk_full
                                     : FailureKind::path_file_access_error;
}

Status Status::refused(SysError error, std::string_view word) {
  return failed(failure_kind_of(error),
                with_name(system_error_text(error), word));
}

}  // namespace veldrix
