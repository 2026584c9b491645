#pragma once

#include <string>
#include <string_view>

#include "os/os.h"

namespace veldrix {

// Old files beside a name. Two kinds stand there (see hidden_names.h):
// - side files (".DIR01.veldrix-old1.tmp"): the old file of a replace in
//   two steps (`rename_file` in os.h, Windows only) that did not finish,
//   whole, which a crash between the steps leaves there while the name is
//   missing;
// - old files set aside (".DIR01.BAK.veldrix-aside1.tmp"): a `.BAK` that a
//   stopped run set aside while it could still fail, or the old file of a
//   replace in two steps that did finish but whose delete did not take.
// One that a running replace or pass holds locked is never touched. Only a
// side file ever takes its name again, and only in the build that makes
// side files; anything else is kept, or goes only where its bytes are kept
// elsewhere.

// Whether `entry` is a side file of `name`, in exact form; the name may be
// spelt in other letters where the file system finds names in any case
// (`any_case`). `*spelt` (when given) gets the name as the side file
// spells it.
bool is_side_file_of(std::string_view entry, std::string_view name,
                     bool any_case, std::string* spelt = nullptr);

// When nothing has the host path `path` but a side file of its name stands
// beside it, the newest of them takes the name again, without ever taking
// the name from a file that has it, and a note says so, naming the file by
// `word`. An older side file never does: where the newest is still held
// by its replace, or cannot be held, nothing is put back. Gives the host
// path put back, spelt as the side file spelt it; empty when nothing was
// put back, and always where the system makes no side files. With `move`
// false nothing is moved, nor opened for writing or locked: the side file
// that would take the name is given where it stands, for a reader that
// must change nothing.
std::string put_back_replaced_file(Os& os, const std::string& path,
                                   std::string_view word, bool move = true);

// The host path of a side file of `path`'s name that a replace still
// holds locked: it is under way, and the name is missing only until it
// puts the new file there. Empty when there is none, and always where the
// system makes no side files. Takes and lets go of a lock on each side
// file it looks at.
std::string side_file_in_use(Os& os, const std::string& path);

// After a replace of the host path `path` failed: the side file that is
// still `old` (the file being replaced) goes back under its name if the
// name is free; else a note names the side file, which then holds the old
// file's only copy. Nothing when no side file is that file.
void recover_replaced_file(Os& os, const std::string& path,
                           const FileStatus& old, std::string_view word);

// The old files that earlier runs left beside a FileDir (host path
// `filedir_path`) and beside its backup (`backup_path`), neither held by
// anyone: old files set aside, and, where the system makes side files,
// side files of a name that a file has again (a missing name's side file
// is left to be put back). One whose bytes the backup or a numbered backup
// holds goes; any other is kept as the backup's next numbered backup
// (`backup_path.~N~`), with a note. The words are the command line's for
// the two names, for the notes.
void keep_old_files(Os& os, const std::string& filedir_path,
                    std::string_view filedir_word,
                    const std::string& backup_path,
                    std::string_view backup_word);

}  // namespace veldrix
