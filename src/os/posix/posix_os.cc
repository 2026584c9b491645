/*
 * Translates errno values into the system-neutral SysError and hands out the one PosixOs object
 * that callers use through the Os interface.
 */
#include "os/posix/posix_os.h"

namespace veldrix {

// Takes the code as an argument instead of reading errno, since posix_spawn, used in run_child,
// returns its error directly.
SysError sys_error_from_errno(int error) {
  switch (error) {
    case 0:
      return SysError::none;
    case ENOENT:
      return SysError::not_found;
    case ENOTDIR:
      return SysError::path_not_found;
    case EACCES:
    case EPERM:
      return SysError::access_denied;
    case EROFS:
      return SysError::write_protected;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, because equal case labels in one switch are an
    // error.
    case EWOULDBLOCK:
#endif
    case ETXTBSY:
      return SysError::locked;
    case EISDIR:
      return SysError::is_directory;
    case ELOOP:
      return SysError::is_link;
    case EEXIST:
      return SysError::exists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return SysError::no_space;
    case EMFILE:
    case ENFILE:
      return SysError::too_many_files;
    case ENAMETOOLONG:
      return SysError::name_too_long;
    case ENOMEM:
      return SysError::out_of_memory;
    case EIO:
      return SysError::io_error;
    default:
      return SysError::other;
  }
}

Os& system_os() {
  // Built on the first call; later calls return the same object.
  static PosixOs os;
  return os;
}

}  // namespace veldrix
