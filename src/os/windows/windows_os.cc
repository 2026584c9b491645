/*
 * Folds the many Win32 error codes into the few portable errors, and hands out the one system
 * object that callers share.
 */
#include "os/windows/windows_os.h"

namespace veldrix {

// Reads only its argument, so a caller must fetch GetLastError before another system call
// overwrites it.
SysError sys_error_from_win32(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return SysError::none;
    case ERROR_FILE_NOT_FOUND:
      return SysError::not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    // A name ending in a separator given for a file.
    case ERROR_INVALID_NAME:
      return SysError::path_not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING:
      return SysError::access_denied;
    case ERROR_WRITE_PROTECT:
      return SysError::write_protected;
    // Covers both a clash of share modes at open and a byte range locked through another handle:
    // open_write gives locked while another program shares reading only.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_LOCK_FAILED:
    case ERROR_USER_MAPPED_FILE:
      return SysError::locked;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return SysError::is_link;
    // CreateFileW with CREATE_NEW reports the first code, MoveFileExW without replacing the
    // second.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return SysError::exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return SysError::no_space;
    case ERROR_TOO_MANY_OPEN_FILES:
      return SysError::too_many_files;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return SysError::name_too_long;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return SysError::out_of_memory;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return SysError::unsupported;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_IO_DEVICE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NETNAME_DELETED:
      return SysError::io_error;
    default:
      // A code not listed still counts as a failure, never as none.
      return SysError::other;
  }
}

Os& system_os() {
  // Built on the first call, so other static initializers may use it; callers must not delete it.
  static WindowsOs os;
  return os;
}

}  // namespace veldrix
