#pragma once

#include <string>
#include <string_view>

#include "os/os.h"

namespace veldrix {

// The side files that a replace in two steps leaves beside a name
// (".DIR01.old1.tmp", see `rename_file` in os.h): the old file, whole,
// which a crash between the steps leaves there while the name is missing.
// One that a running replace still holds locked is never touched.

// Whether `entry` is a side file of `name`, whose letters it may spell in
// any case; `*spelt` (when given) gets the name as the side file spells it.
bool is_side_file_of(std::string_view entry, std::string_view name,
                     std::string* spelt = nullptr);

// When nothing has the host path `path` but a side file of its name stands
// beside it, the side file takes the name again (the newest, when there
// are several), without ever taking the name from a file that has it, and
// a note says so, naming the file by `word`. Gives the host path put back,
// spelt as the side file spelt it; empty when nothing was put back. With
// `move` false nothing is moved: the side file that would take the name is
// given where it stands, for a reader that must change nothing.
std::string put_back_replaced_file(Os& os, const std::string& path,
                                   std::string_view word, bool move = true);

// The host path of a side file of `path`'s name that a replace still
// holds locked: it is under way, and the name is missing only until it
// puts the new file there. Empty when there is none.
std::string side_file_in_use(Os& os, const std::string& path);

// After a replace of the host path `path` failed: the side file that is
// still `old` (the file being replaced) goes back under its name if the
// name is free; else a note names the side file, which then holds the old
// file's only copy. Nothing when no side file is that file.
void recover_replaced_file(Os& os, const std::string& path,
                           const FileStatus& old, std::string_view word);

// Removes the side files of `name` in `directory` (with its final "/", or
// empty for the working directory) that nobody holds locked: leftovers of
// a replace that a crash stopped after its new file had taken the name.
// REQUIRES: a file has the name, so that no side file is its only copy.
void sweep_side_files(Os& os, const std::string& directory,
                      const std::string& name);

}  // namespace veldrix
