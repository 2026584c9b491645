#include "files/numbered_backups.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/new_file.h"
#include "reports/failure_kinds.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

// Numbers above this are not read as numbers: no name a run makes comes
// near it, and the next number stays within an int.
constexpr std::size_t k_max_number_digits = 9;
// How many taken numbered names a kept backup tries past the highest before
// it gives up: another program may take one at the same moment.
constexpr int k_numbered_name_tries = 100;

}  // namespace

int numbered_suffix(std::string_view entry, std::string_view name,
                    bool any_case) {
  if (entry.size() < name.size() + 4 ||
      !(any_case ? equal_ignoring_case(entry.substr(0, name.size()), name)
                 : entry.substr(0, name.size()) == name) ||
      entry.substr(name.size(), 2) != ".~" || entry.back() != '~') {
    return 0;
  }
  const std::string_view digits =
      entry.substr(name.size() + 2, entry.size() - name.size() - 3);
  if (digits.empty() || digits.size() > k_max_number_digits) {
    return 0;
  }
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return 0;
    }
    number = number * 10 + (c - '0');
  }
  return number;
}

std::vector<std::string> numbered_names_of(Os& os, const std::string& path,
                                           int* highest) {
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  std::vector<std::string> entries;
  std::vector<std::string> numbered;
  int top = 0;
  if (os.list_directory(directory.empty() ? "." : directory, &entries) ==
      SysError::none) {
    // In any letter case on every system: the backup is found by its DOS
    // name in any case, so another run's spelling of the series is its
    // own, and a number in it is never taken twice nor missed.
    for (const std::string& entry : entries) {
      const int number = numbered_suffix(entry, name, true);
      if (number > 0) {
        numbered.push_back(directory + entry);
        top = std::max(top, number);
      }
    }
  }
  if (highest != nullptr) {
    *highest = top;
  }
  return numbered;
}

namespace {

// A numbered backup is the old backup itself: it takes the FileDir's owner
// and group, where they may be given, like every other file beside the
// FileDir. Where they may not, it stays as it was, and is kept all the
// same.
void give_owner(Os& os, const std::string& kept, const FileStatus* owner) {
  if (owner == nullptr) {
    return;
  }
  int handle = -1;
  if (os.open_read(kept, &handle) != SysError::none) {
    return;
  }
  FileStatus held;
  if (os.handle_status(handle, &held) == SysError::none &&
      (held.uid != owner->uid || held.gid != owner->gid)) {
    // Where they cannot be given, it keeps its own, as it would anyway.
    (void)os.set_owner_and_mode(handle, owner->uid, owner->gid, held.mode);
  }
  // A read handle loses nothing at its close.
  (void)os.close_file(handle);
}

}  // namespace

Status keep_as_numbered(Os& os, const std::string& file,
                        const std::string& path, std::string_view word,
                        std::string* kept_as, const FileStatus* owner) {
  int highest = 0;
  numbered_names_of(os, path, &highest);
  SysError error = SysError::exists;
  std::string suffix;
  for (int tries = 1;
       tries <= k_numbered_name_tries && error == SysError::exists; ++tries) {
    suffix = ".~" + std::to_string(highest + tries) + "~";
    error = os.move_file(file, path + suffix);
  }
  if (error != SysError::none) {
    return refused(error, std::string(word) + suffix);
  }
  give_owner(os, path + suffix, owner);
  if (kept_as != nullptr) {
    *kept_as = path + suffix;
  }
  return {};
}

Status end_set_aside(Os& os, const std::string& aside, const std::string& path,
                     std::string_view word, KeepReplaced keep, bool work_done,
                     std::string* kept_as, const FileStatus* owner) {
  // Only a file that took the name replaces the old one: an external COPY
  // that said it succeeded may have made none.
  FileStatus status;
  if (!work_done || os.link_status(path, &status) == SysError::not_found) {
    const SysError error = os.rename_file(aside, path);
    return error == SysError::none ? Status() : refused(error, word);
  }
  int highest = 0;
  if (keep == KeepReplaced::existing) {
    numbered_names_of(os, path, &highest);
  }
  if (keep == KeepReplaced::numbered ||
      (keep == KeepReplaced::existing && highest > 0)) {
    return keep_as_numbered(os, aside, path, word, kept_as, owner);
  }
  const SysError error = os.remove_file(aside);
  return error == SysError::none ? Status() : refused(error, word);
}

}  // namespace veldrix
