#include "files/side_files.h"

#include <cstdint>
#include <string>
#include <vector>

#include "reports/command_messages.h"
#include "reports/notes.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string last_name_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The side files of `name` in `directory`.
std::vector<std::string> side_files_of(Os& os, const std::string& directory,
                                       const std::string& name) {
  std::vector<std::string> entries;
  std::vector<std::string> sides;
  if (os.list_directory(directory.empty() ? "." : directory, &entries) !=
      SysError::none) {
    return sides;
  }
  for (const std::string& entry : entries) {
    if (is_side_file_of(entry, name)) {
      sides.push_back(entry);
    }
  }
  return sides;
}

// A side file held for a moment, locked: only one that no running replace
// holds, and only the file of that name, not one that took it meanwhile.
class HeldSideFile {
 public:
  HeldSideFile(Os& os, const std::string& path) : m_os(os) {
    FileStatus named;
    if (os.open_write(path, &m_handle) != SysError::none) {
      m_handle = -1;
      return;
    }
    m_held = os.lock_file(m_handle) == SysError::none &&
             os.handle_status(m_handle, &m_status) == SysError::none &&
             os.link_status(path, &named) == SysError::none &&
             same_file(named, m_status);
  }
  ~HeldSideFile() {
    if (m_handle >= 0) {
      m_os.close_file(m_handle);
    }
  }
  HeldSideFile(const HeldSideFile&) = delete;
  HeldSideFile& operator=(const HeldSideFile&) = delete;

  bool held() const { return m_held; }
  const FileStatus& status() const { return m_status; }

 private:
  Os& m_os;
  int m_handle = -1;
  bool m_held = false;
  FileStatus m_status;
};

}  // namespace

bool is_side_file_of(std::string_view entry, std::string_view name,
                     std::string* spelt) {
  const std::size_t fixed =
      1 + name.size() + k_side_file_infix.size() + k_side_file_suffix.size();
  if (name.empty() || entry.size() <= fixed || entry.front() != '.' ||
      !equal_ignoring_case(entry.substr(1, name.size()), name)) {
    return false;
  }
  std::string_view rest = entry.substr(1 + name.size());
  if (!equal_ignoring_case(rest.substr(0, k_side_file_infix.size()),
                           k_side_file_infix) ||
      !equal_ignoring_case(rest.substr(rest.size() - k_side_file_suffix.size()),
                           k_side_file_suffix)) {
    return false;
  }
  const std::string_view number = rest.substr(
      k_side_file_infix.size(),
      rest.size() - k_side_file_infix.size() - k_side_file_suffix.size());
  for (char c : number) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  if (spelt != nullptr) {
    *spelt = std::string(entry.substr(1, name.size()));
  }
  return true;
}

std::string put_back_replaced_file(Os& os, const std::string& path,
                                   std::string_view word, bool move) {
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  FileStatus status;
  if (name.empty() || os.link_status(path, &status) != SysError::not_found) {
    return "";
  }
  // The newest first: several side files are old files of several stopped
  // replaces, and the last of them held what the name held last.
  std::vector<std::string> sides = side_files_of(os, directory, name);
  std::vector<std::int64_t> times;
  for (const std::string& side : sides) {
    FileStatus side_status;
    times.push_back(os.link_status(directory + side, &side_status) ==
                            SysError::none
                        ? side_status.mtime_ns
                        : INT64_MIN);
  }
  while (!sides.empty()) {
    std::size_t newest = 0;
    for (std::size_t i = 1; i < sides.size(); ++i) {
      if (times[i] > times[newest]) {
        newest = i;
      }
    }
    const std::string side = directory + sides[newest];
    std::string spelt;
    is_side_file_of(sides[newest], name, &spelt);
    sides.erase(sides.begin() + static_cast<std::ptrdiff_t>(newest));
    times.erase(times.begin() + static_cast<std::ptrdiff_t>(newest));
    const HeldSideFile held(os, side);
    if (!held.held()) {
      continue;
    }
    if (!move) {
      note(os, quoted(word) + " is missing: its old file stands aside as " +
                   quoted(side) +
                   ", where a stopped replace left it; a run puts it back, "
                   "and this reads it where it stands");
      return side;
    }
    const std::string target = directory + spelt;
    const SysError error = os.move_file(side, target);
    if (error == SysError::none) {
      note(os, quoted(word) + " was missing: its old file stood aside as " +
                   quoted(side) +
                   ", where a stopped replace had left it, and is put back");
      return target;
    }
    if (error != SysError::exists) {
      note(os, quoted(word) + " is missing; its old file stands aside as " +
                   quoted(side) + " and could not be put back: " +
                   std::string(system_error_text(error)));
    }
    // A file that took the name meanwhile keeps it.
    return "";
  }
  return "";
}

std::string side_file_in_use(Os& os, const std::string& path) {
  const std::string directory = directory_of(path);
  for (const std::string& entry :
       side_files_of(os, directory, last_name_of(path))) {
    const std::string side = directory + entry;
    int handle = -1;
    if (os.open_read(side, &handle) != SysError::none) {
      continue;
    }
    const SysError locked = os.lock_file(handle);
    os.close_file(handle);
    if (locked == SysError::locked) {
      return side;
    }
  }
  return "";
}

void recover_replaced_file(Os& os, const std::string& path,
                           const FileStatus& old, std::string_view word) {
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  for (const std::string& entry : side_files_of(os, directory, name)) {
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
    note(os, "the old file of " + quoted(word) + " is kept as " + quoted(side) +
                 (error == SysError::exists
                      ? std::string(": another file took its name while it "
                                    "stood aside")
                      : ": it could not take its name again (" +
                            std::string(system_error_text(error)) + ")"));
    return;
  }
}

void sweep_side_files(Os& os, const std::string& directory,
                      const std::string& name) {
  for (const std::string& entry : side_files_of(os, directory, name)) {
    const std::string side = directory + entry;
    const HeldSideFile held(os, side);
    if (held.held()) {
      os.remove_file(side);
    }
  }
}

}  // namespace veldrix
