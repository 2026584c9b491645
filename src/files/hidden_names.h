#pragma once

#include <string>
#include <string_view>

namespace veldrix {

// The names of the hidden files the program makes beside a file, all of one
// form that no file of anybody else's has (see `k_hidden_tag` in os.h):
//   "." + the file's name + ".veldrix-" + kind + a number + ".tmp"
// (".DIR01.veldrix-copy12.tmp"). Only files of that exact form, in exact
// letter case but for the file's name where the file system finds names in
// any case, are ever taken for the program's own.
enum class HiddenKind {
  // A copy's new file, written beside its destination and renamed over it;
  // one that nobody holds locked is the leftover of a run that was killed,
  // and its source still has its bytes.
  copy,
  // The old file of a replace in two steps that has not finished (Windows
  // only): it may hold a file's only copy, and goes back under the name
  // where that is missing.
  old,
  // An old file set aside: a `.BAK` that waits until the FileDir it backs
  // up is replaced, or the old file of a replace in two steps that did
  // finish. It is never put back by a later run; it goes only where its
  // bytes are kept elsewhere.
  aside,
};

// The hidden name of kind `kind` and number `number` for a file named
// `name` (the last name only).
std::string hidden_name(std::string_view name, HiddenKind kind,
                        unsigned number);

// What every hidden name of kind `kind` for a file named `name` begins
// with: all of it but the number and ".tmp".
std::string hidden_name_start(std::string_view name, HiddenKind kind);

// Whether `entry` (a name in a folder) is a hidden name of kind `kind` for
// a file named `name`. `any_case`: the file's name may be spelt in other
// letters (the file system finds names in any case); the rest of the form
// is matched exactly. `*spelt` (when given) gets the file's name as
// `entry` spells it.
bool is_hidden_name(std::string_view entry, std::string_view name,
                    HiddenKind kind, bool any_case,
                    std::string* spelt = nullptr);

}  // namespace veldrix
