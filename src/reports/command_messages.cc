/*
 * Words the failure reports: system_error_text picks a fixed phrase and with_name joins it to a
 * name, so not_found with A.TXT gives "File not found - A.TXT".
 */
#include "reports/command_messages.h"

namespace veldrix {

std::string with_name(std::string_view what, std::string_view name) {
  std::string message(what);
  message += " - ";
  message += name;
  return message;
}

// Each result views static text, so a caller may keep it without copying.
std::string_view system_error_text(SysError error) {
  switch (error) {
    case SysError::none:
      break;
    case SysError::not_found:
      return k_file_not_found;
    case SysError::path_not_found:
      return "Path not found";
    // Five causes share this text; the failure kind, not the report, tells locked from
    // access_denied.
    case SysError::access_denied:
    case SysError::locked:
    case SysError::is_directory:
    case SysError::is_link:
    case SysError::exists:
      return k_access_denied;
    case SysError::no_space:
      return "Insufficient disk space";
    case SysError::too_many_files:
      return "Too many open files";
    case SysError::name_too_long:
      return "File name too long";
    case SysError::out_of_memory:
      return "Insufficient memory";
    case SysError::io_error:
      return "Device I/O error";
    case SysError::write_protected:
      return "Write protect error";
    case SysError::unsupported:
    case SysError::other:
      break;
  }
  return "System error";
}

}  // namespace veldrix
