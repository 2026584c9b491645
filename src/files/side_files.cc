#include "files/side_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/hidden_names.h"
#include "files/new_file.h"
#include "files/numbered_backups.h"
#include "reports/command_messages.h"
#include "reports/notes.h"
#include "reports/old_file_notes.h"

namespace veldrix {

namespace {

// Old files are compared a block at a time: constant memory whatever
// their size.
constexpr std::size_t k_compare_block = 64 * 1024;

// The hidden files of kind `kind` beside `name` in `directory`.
std::vector<std::string> hidden_files_of(Os& os, const std::string& directory,
                                         const std::string& name,
                                         HiddenKind kind) {
  const bool any_case = !os.names_are_case_sensitive();
  std::vector<std::string> found;
  if (os.list_names(
          directory.empty() ? "." : directory, hidden_name_start(name, kind),
          [&](const std::string& entry) {
            return is_hidden_name(entry, name, kind, any_case);
          },
          &found) != SysError::none) {
    found.clear();
  }
  return found;
}

// An old file held for a moment, locked: only one that nobody else holds,
// and only the file of that name, not one that took it meanwhile. It is
// opened for reading: its bytes are the only thing asked of it.
class HeldOldFile {
 public:
  HeldOldFile(Os& os, const std::string& path) : m_file(os) {
    FileStatus named;
    m_held = os.open_read(path, m_file.out()) == SysError::none &&
             os.lock_file(m_file.handle()) == SysError::none &&
             os.handle_status(m_file.handle(), &m_status) == SysError::none &&
             os.link_status(path, &named) == SysError::none &&
             same_file(named, m_status);
  }

  bool held() const { return m_held; }
  const FileStatus& status() const { return m_status; }

 private:
  OpenFile m_file;
  bool m_held = false;
  FileStatus m_status;
};

// Whether the files at `a` and `b` hold the same bytes; false when either
// cannot be read.
bool same_bytes(Os& os, const std::string& a, const std::string& b) {
  OpenFile first(os);
  OpenFile second(os);
  FileStatus first_status;
  FileStatus second_status;
  if (os.open_read(a, first.out()) != SysError::none ||
      os.open_read(b, second.out()) != SysError::none ||
      os.handle_status(first.handle(), &first_status) != SysError::none ||
      os.handle_status(second.handle(), &second_status) != SysError::none ||
      first_status.size != second_status.size) {
    return false;
  }
  const std::unique_ptr<char[]> block(new char[2 * k_compare_block]);
  char* const one = block.get();
  char* const two = block.get() + k_compare_block;
  for (;;) {
    std::size_t got_one = 0;
    if (os.read_file(first.handle(), one, k_compare_block, &got_one) !=
        SysError::none) {
      return false;
    }
    // The second is read up to the same length, which a short read of a
    // file may take more than one call to reach.
    std::size_t got_two = 0;
    while (got_two < got_one) {
      std::size_t got = 0;
      if (os.read_file(second.handle(), two + got_two, got_one - got_two,
                       &got) != SysError::none ||
          got == 0) {
        return false;
      }
      got_two += got;
    }
    if (got_one == 0) {
      std::size_t more = 0;
      return os.read_file(second.handle(), two, 1, &more) == SysError::none &&
             more == 0;
    }
    if (std::memcmp(one, two, got_one) != 0) {
      return false;
    }
  }
}

// Whether the bytes of the old file at `path` are kept elsewhere: in the
// backup, or in one of its numbered backups.
bool kept_elsewhere(Os& os, const std::string& path, const FileStatus& old,
                    const std::string& backup_path) {
  auto holds_them = [&](const std::string& candidate) {
    FileStatus status;
    return os.file_status(candidate, &status) == SysError::none &&
           status.is_regular && status.size == old.size &&
           same_bytes(os, path, candidate);
  };
  if (holds_them(backup_path)) {
    return true;
  }
  for (const std::string& numbered : numbered_names_of(os, backup_path)) {
    if (holds_them(numbered)) {
      return true;
    }
  }
  return false;
}

// One old file at `path`: gone where its bytes are kept, else the
// backup's next numbered backup.
void keep_old_file(Os& os, const std::string& path, std::string_view word,
                   const std::string& backup_path,
                   std::string_view backup_word) {
  const HeldOldFile held(os, path);
  if (!held.held() || !held.status().is_regular) {
    return;
  }
  if (kept_elsewhere(os, path, held.status(), backup_path)) {
    // Its bytes are kept elsewhere; one that stays is looked at again by
    // the next pass.
    (void)os.remove_file(path);
    return;
  }
  std::string kept_as;
  const Status moved =
      keep_as_numbered(os, path, backup_path, backup_word, &kept_as);
  const std::string kept =
      std::string(backup_word) +
      kept_as.substr(std::min(kept_as.size(), backup_path.size()));
  if (moved.ok()) {
    note(os, old_file_kept_note(word, path, kept));
  } else {
    note(os, old_file_stays_note(word, path, moved.report()));
  }
}

// The old files beside the file at `path` that `keep_old_files` looks at.
void keep_old_files_of(Os& os, const std::string& path, std::string_view word,
                       const std::string& backup_path,
                       std::string_view backup_word) {
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  std::vector<std::string> entries =
      hidden_files_of(os, directory, name, HiddenKind::aside);
  FileStatus status;
  if (os.makes_side_files() &&
      os.link_status(path, &status) != SysError::not_found) {
    for (const std::string& side :
         hidden_files_of(os, directory, name, HiddenKind::old)) {
      entries.push_back(side);
    }
  }
  for (const std::string& entry : entries) {
    keep_old_file(os, directory + entry, word, backup_path, backup_word);
  }
}

}  // namespace

bool is_side_file_of(std::string_view entry, std::string_view name,
                     bool any_case, std::string* spelt) {
  return is_hidden_name(entry, name, HiddenKind::old, any_case, spelt);
}

std::string put_back_replaced_file(Os& os, const std::string& path,
                                   std::string_view word, bool move) {
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  FileStatus status;
  if (!os.makes_side_files() || name.empty() ||
      os.link_status(path, &status) != SysError::not_found) {
    return "";
  }
  // Only the newest: several side files are old files of several stopped
  // replaces, and the last of them held what the name held last. One that
  // its replace still holds is that replace's, and an older one is no file
  // the name should have again.
  std::string newest;
  std::int64_t newest_time = INT64_MIN;
  for (const std::string& side :
       hidden_files_of(os, directory, name, HiddenKind::old)) {
    FileStatus side_status;
    if (os.link_status(directory + side, &side_status) == SysError::none &&
        (newest.empty() || side_status.mtime_ns > newest_time)) {
      newest = side;
      newest_time = side_status.mtime_ns;
    }
  }
  if (newest.empty()) {
    return "";
  }
  const std::string side = directory + newest;
  if (!move) {
    note(os, side_file_note(word, side, false));
    return side;
  }
  const HeldOldFile held(os, side);
  if (!held.held()) {
    return "";
  }
  std::string spelt;
  is_side_file_of(newest, name, !os.names_are_case_sensitive(), &spelt);
  const std::string target =
      directory + (spelt.size() == name.size() ? spelt : name);
  const SysError error = os.move_file(side, target);
  if (error == SysError::none) {
    note(os, side_file_note(word, side, true));
    return target;
  }
  if (error != SysError::exists) {
    note(os, side_file_note(word, side, true, error));
  }
  // A file that took the name meanwhile keeps it.
  return "";
}

std::string side_file_in_use(Os& os, const std::string& path) {
  if (!os.makes_side_files()) {
    return "";
  }
  const std::string directory = directory_of(path);
  for (const std::string& entry : hidden_files_of(
           os, directory, last_name_of(path), HiddenKind::old)) {
    const std::string side = directory + entry;
    int handle = -1;
    if (os.open_read(side, &handle) != SysError::none) {
      continue;
    }
    const SysError locked = os.lock_file(handle);
    // A read handle loses nothing at its close.
    (void)os.close_file(handle);
    if (locked == SysError::locked) {
      return side;
    }
  }
  return "";
}

void recover_replaced_file(Os& os, const std::string& path,
                           const FileStatus& old, std::string_view word) {
  if (!os.makes_side_files()) {
    return;
  }
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  for (const std::string& entry :
       hidden_files_of(os, directory, name, HiddenKind::old)) {
    const std::string side = directory + entry;
    FileStatus status;
    if (os.link_status(side, &status) != SysError::none ||
        !same_file(status, old)) {
      continue;
    }
    SysError error = os.move_file(side, path);
    if (error == SysError::none) {
      return;
    }
    note(os, old_file_not_back_note(word, side, error, true));
    return;
  }
}

void keep_old_files(Os& os, const std::string& filedir_path,
                    std::string_view filedir_word,
                    const std::string& backup_path,
                    std::string_view backup_word) {
  keep_old_files_of(os, filedir_path, filedir_word, backup_path, backup_word);
  keep_old_files_of(os, backup_path, backup_word, backup_path, backup_word);
}

}  // namespace veldrix
