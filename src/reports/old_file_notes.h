#pragma once

// The sentences of the notes on the old files that stopped runs and
// replaces leave beside a name (a side file, a file set aside), and on
// what became of them.

#include <string>
#include <string_view>

#include "os/os.h"

namespace veldrix {

// An old file of `word`, found as `path`, whose bytes no backup holds,
// was kept as the numbered backup `kept`: "the old file of 'DIR01' found
// as '...' holds bytes that no backup holds: it is kept as
// 'DIR01.BAK.~3~'".
std::string old_file_kept_note(std::string_view word, std::string_view path,
                               std::string_view kept);
// The same old file could not be kept so (`report`, what the move met),
// and stays where it was found.
std::string old_file_stays_note(std::string_view word, std::string_view path,
                                std::string_view report);

// `word` is missing, and its old file stands aside as `side`, where a
// stopped replace left it: read where it stands (`put_back` false), put
// back under its name (`put_back`, `error` none), or not put back,
// having met `error`.
std::string side_file_note(std::string_view word, std::string_view side,
                           bool put_back, SysError error = SysError::none);

// The old file of `word` stays as `side`, the name it stood aside under,
// for `error`: another file took its name meanwhile (`exists`), or it
// could not take its name again. `while_aside` says the first "while it
// stood aside" and the second as what the system said in parentheses, as
// a replace in two steps says them; else as a copy's own set-aside says
// them.
std::string old_file_not_back_note(std::string_view word, std::string_view side,
                                   SysError error, bool while_aside);

// A drive entry `entry` (VELDRIX_DRIVE_D) of `value` names no folder, so
// drive `letter` is not present.
std::string unusable_drive_entry_note(std::string_view entry,
                                      std::string_view value, char letter);

}  // namespace veldrix
