#pragma once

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

// A system error as the operator reads it.
std::string_view system_error_text(SysError error);

}  // namespace veldrix
