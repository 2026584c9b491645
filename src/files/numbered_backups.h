#pragma once

#include <string>
#include <string_view>

#include "os/os.h"
#include "reports/status.h"

namespace veldrix {

// What becomes of a file that a copy replaces.
enum class KeepReplaced {
  no,        // it is gone
  numbered,  // it is first kept as `NAME.~N~`, N one more than the highest
  existing,  // numbered where numbered ones of NAME exist, else gone
};

// Keeps the file at host path `path` under its next numbered name
// `path.~N~`, N one more than the highest number of a name there (whatever
// that name holds: a directory or a link takes its number too), as a hard
// link where the file system has them and as a copy (`new_only`)
// otherwise. Nothing is kept when `path` is no plain file, or, for
// `existing`, when no numbered name of it is there. Never replaces
// anything. Failed, with a report naming `word` (the command line's word
// for `path`), when the file was not kept. `replaced_by_rename` false:
// what replaces the file will overwrite it in place (an external COPY),
// which would overwrite a second name of it as well, so it is kept as a
// copy. `kept_as`, where given, gets the host path of the numbered name
// the file was kept under, and is left as it was when none was made.
Status keep_numbered(Os& os, const std::string& path, std::string_view word,
                     KeepReplaced keep, bool replaced_by_rename = true,
                     std::string* kept_as = nullptr);

}  // namespace veldrix
