#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/os.h"

namespace veldrix {

// The reports of the built-in command interpreter, as the operator reads
// them on standard error, one line each.
inline constexpr std::string_view k_bad_command = "Bad command or file name";
inline constexpr std::string_view k_file_not_found = "File not found";
inline constexpr std::string_view k_onto_itself =
    "File cannot be copied onto itself";
inline constexpr std::string_view k_access_denied = "Access denied";
inline constexpr std::string_view k_changed = "Changed by another program";
inline constexpr std::string_view k_owner_not_kept = "Owner cannot be kept";
inline constexpr std::string_view k_directory_not_flushed =
    "Copied, but its directory could not be flushed to disk";

// "what - name".
std::string with_name(std::string_view what, std::string_view name);

// A FileDir's backup `word` that this run may not write: it belongs to
// uid `owner`, the run is uid `run`, the FileDir's owner is uid
// `filedir_owner`; what to do about it.
std::string foreign_backup_report(std::string_view word, std::uint32_t owner,
                                  std::uint32_t run,
                                  std::uint32_t filedir_owner);

// A system error as the operator reads it.
std::string_view system_error_text(SysError error);

}  // namespace veldrix
