#include "files/numbered_backups.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/new_file.h"
#include "files/replacing_copy.h"

namespace veldrix {

namespace {

// Numbers above this are not read as numbers: no name a run makes comes
// near it, and the next number stays within an int.
constexpr std::size_t k_max_number_digits = 9;
// How many taken numbered names a kept copy tries past the highest before
// it gives up: another run may keep its copy at the same moment.
constexpr int k_numbered_name_tries = 100;

bool same_name(std::string_view a, std::string_view b, bool any_case) {
  if (!any_case) {
    return a == b;
  }
  auto capital = [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return capital(x) == capital(y); });
}

// The N of `entry` when it is `name` + ".~N~"; 0 when it is no such name.
// Where letter case makes no difference to names (`any_case`), neither
// does it here: another run may have spelt the name otherwise, and its
// numbered names are this file's all the same.
int numbered_suffix(std::string_view entry, std::string_view name,
                    bool any_case) {
  if (entry.size() < name.size() + 4 ||
      !same_name(entry.substr(0, name.size()), name, any_case) ||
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

}  // namespace

Status keep_numbered(Os& os, const std::string& path, std::string_view word,
                     KeepReplaced keep, bool replaced_by_rename,
                     std::string* kept_as) {
  FileStatus status;
  if (keep == KeepReplaced::no ||
      os.link_status(path, &status) != SysError::none || !status.is_regular) {
    return {};
  }
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  std::vector<std::string> entries;
  SysError error =
      os.list_directory(directory.empty() ? "." : directory, &entries);
  if (error != SysError::none) {
    return Status::refused(error, word);
  }
  const bool any_case = !os.names_are_case_sensitive();
  int highest = 0;
  for (const std::string& entry : entries) {
    highest = std::max(highest, numbered_suffix(entry, name, any_case));
  }
  if (keep == KeepReplaced::existing && highest == 0) {
    return {};
  }
  for (int tries = 1; tries <= k_numbered_name_tries; ++tries) {
    const std::string suffix = ".~" + std::to_string(highest + tries) + "~";
    const std::string kept = path + suffix;
    const std::string kept_word = std::string(word) + suffix;
    // A second name costs no bytes and nothing to flush but the directory,
    // which the rename that follows flushes too.
    if (replaced_by_rename) {
      error = os.link_file(path, kept);
      if (error == SysError::exists) {
        continue;
      }
      if (error == SysError::none) {
        if (kept_as != nullptr) {
          *kept_as = kept;
        }
        return {};
      }
    }
    // A file system without hard links gets a copy, which takes the name
    // only while nothing else has it.
    CopyTerms terms;
    terms.new_only = true;
    const CopyNames names{path, kept, word, kept_word};
    const Status copied = copy_file(os, names, terms);
    if (copied.ok()) {
      if (kept_as != nullptr) {
        *kept_as = kept;
      }
      return {};
    }
    FileStatus taken;
    if (os.link_status(kept, &taken) == SysError::not_found) {
      return copied;
    }
  }
  return Status::refused(SysError::exists, word);
}

}  // namespace veldrix
