#pragma once

#include <string>
#include <string_view>

#include "services/os.h"

namespace veldrix {

// A name as the channel opens resolve it.
struct ResolvedName {
  // The name from the root of drive C:, in capitals with "\" separators,
  // "." and ".." resolved: what the already-open test compares.
  std::string dos_name;
  // The POSIX path to use. Each name on the way is looked up as spelt,
  // then without regard to letter case; a last name that does not exist
  // keeps the spelling it was given.
  std::string posix_path;
  // The last name was found (and `posix_path` names that entry).
  bool exists = false;
};

// Resolves `name`. Drive C: is the root of the file system and the current
// drive; its current directory is the process's working directory; no
// other drive is present. Both "\" and "/" separate names.
// Raises "Bad file name or number" (empty name), "Device unavailable"
// (another drive), "Bad file name" (a control character, a character that
// has a meaning of its own to a command interpreter, a wildcard, more than
// 129 characters resolved).
ResolvedName resolve_name(Os& os, std::string_view name);

}  // namespace veldrix
