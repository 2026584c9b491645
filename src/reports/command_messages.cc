/*
 * Makes the interpreter's report lines out of a fixed phrase and the name it concerns. The phrase
 * for a system error comes from system_error_text and with_name joins the two, which is how
 * refused() builds "Access denied - DIR01.BAK".
 */
#include "reports/command_messages.h"

namespace veldrix {

std::string with_name(std::string_view what, std::string_view name) {
  std::string message(what);
  message += " - ";
  message += name;
  return message;
}

// For word DIR01.BAK, owner 0, run 1000 and filedir_owner 1000 the line starts "Access denied -
// DIR01.BAK belongs to uid 0, this run is uid 1000" and advises "chown 1000 DIR01.BAK".
std::string foreign_backup_report(std::string_view word, std::uint32_t owner,
                                  std::uint32_t run,
                                  std::uint32_t filedir_owner) {
  const std::string given = std::to_string(filedir_owner);
  return with_name(k_access_denied, word) + " belongs to uid " +
         std::to_string(owner) + ", this run is uid " + std::to_string(run) +
         ": give it to the FileDir's owner (as root: chown " + given + " " +
         std::string(word) + "), or run once as root, which does";
}

// The views returned refer to constants and literals, so they stay valid after the call. The
// errors without a phrase of their own, none included, leave the switch and become "System error".
std::string_view system_error_text(SysError error) {
  switch (error) {
    case SysError::none:
      break;
    case SysError::not_found:
      return k_file_not_found;
    case SysError::path_not_found:
      return "Path not found";
    case SysError::access_denied:
    case SysError::is_directory:
    case SysError::is_link:
    case SysError::not_a_file:
      return k_access_denied;
    // Neither is a matter of permissions: another program has the file
    // open without sharing it, or another file has taken the name.
    case SysError::locked:
      return "Sharing violation";
    case SysError::exists:
      return "File exists";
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
