#include "os/windows/windows_os.h"

#include <climits>

namespace veldrix {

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
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_LOCK_FAILED:
    case ERROR_USER_MAPPED_FILE:
      return SysError::locked;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return SysError::is_link;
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
      return SysError::other;
  }
}

std::wstring wide_text(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::wstring();
  }
  const int size = static_cast<int>(bytes.size());
  // Every byte of the code page is a character, so the text never grows
  // beyond one UTF-16 unit a byte.
  std::wstring text(bytes.size(), L'\0');
  const int made = MultiByteToWideChar(k_oem_code_page, 0, bytes.data(), size,
                                       text.data(), size);
  text.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
  return text;
}

std::string narrow_text(std::wstring_view text, bool* lossless, char missing) {
  if (lossless != nullptr) {
    *lossless = true;
  }
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX) / 2) {
    return std::string();
  }
  const int size = static_cast<int>(text.size());
  // A surrogate pair is two units and becomes one '?': never more bytes
  // than units.
  std::string bytes(text.size(), '\0');
  BOOL defaulted = FALSE;
  const char default_char[] = {missing, '\0'};
  const int made =
      WideCharToMultiByte(k_oem_code_page, WC_NO_BEST_FIT_CHARS, text.data(),
                          size, bytes.data(), size, default_char, &defaulted);
  bytes.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
  if (lossless != nullptr && (defaulted || made <= 0)) {
    *lossless = false;
  }
  return bytes;
}

std::wstring wide_path(std::string_view path) {
  std::wstring wide = wide_text(path);
  for (wchar_t& unit : wide) {
    if (unit == L'/') {
      unit = L'\\';
    }
  }
  // "X:" alone is the current directory of that drive to the system; as a
  // host path it only ever means the drive's root (the parent of "X:/A").
  if (wide.size() == 2 && wide[1] == L':') {
    wide += L'\\';
  }
  return wide;
}

std::string seam_path(std::wstring_view path, bool* lossless) {
  std::string bytes = narrow_text(path, lossless);
  for (char& byte : bytes) {
    if (byte == '\\') {
      byte = '/';
    }
  }
  return bytes;
}

Os& system_os() {
  static WindowsOs os;
  return os;
}

}  // namespace veldrix
