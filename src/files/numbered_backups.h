#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// What becomes of a file that a copy replaces.
enum class KeepReplaced {
  no,        // it is gone
  numbered,  // it is first kept as `NAME.~N~`, N one more than the highest
  existing,  // numbered where numbered ones of NAME exist, else gone
};

// The N of the folder entry `entry` when it is `name` + ".~N~", N of one to
// nine digits and not 0; 0 when it is no such name. With `any_case`, `name`
// matches in any letter case (another run may have spelt it otherwise, and
// its numbered names are this file's all the same).
int numbered_suffix(std::string_view entry, std::string_view name,
                    bool any_case);

// The numbered names of the host path `path` that stand beside it:
// `path.~N~` for N of one to nine digits, in the letters of the folder's
// entries, matched in any letter case on every system, as the backup's own
// name is found (another run may have spelt them otherwise). Whatever each
// name holds; `highest` (when given) gets the highest N, 0 when none.
std::vector<std::string> numbered_names_of(Os& os, const std::string& path,
                                           int* highest = nullptr);

// Gives the file at host path `file`, a hidden file of the program's own
// beside `path`, the next numbered name of `path` (`path.~N~`, N one more
// than the highest there) by a move that never replaces anything: a name
// another program takes meanwhile is passed over for the next one. No
// bytes are copied, so nothing can be left half made. `*kept_as` (when
// given) gets the host path it was kept under. Failed, with a report
// naming `word` (the command line's word for `path`) with the number, when
// it was not moved. With `owner`, the kept file takes that file's owner
// and group where the process may give them (a FileDir's backups follow
// the FileDir), else it keeps its own.
Status keep_as_numbered(Os& os, const std::string& file,
                        const std::string& path, std::string_view word,
                        std::string* kept_as = nullptr,
                        const FileStatus* owner = nullptr);

// What becomes of the old file of `path`, set aside at `aside` while the
// caller's work could still fail (`set_aside_replaced`, see replacing
// copy): `work_done` false, it takes its name again, in place of the file
// that replaced it, as it does where no file took the name; true, it is
// kept as the next numbered backup where `keep` asks for one (`existing`:
// where numbered ones are there), and else removed; `*kept_as` (when
// given) then gets the numbered backup's host path, and is left as it was
// when none was made. Failed, with its report, when it is still aside.
// A numbered backup it becomes takes the owner and group of `owner`, as
// `keep_as_numbered` gives them.
Status end_set_aside(Os& os, const std::string& aside, const std::string& path,
                     std::string_view word, KeepReplaced keep, bool work_done,
                     std::string* kept_as = nullptr,
                     const FileStatus* owner = nullptr);

}  // namespace veldrix
