#include "files/new_file.h"

#include <atomic>
#include <string>
#include <vector>

namespace veldrix {

namespace {

// How many names a new file beside the destination may try before it
// gives up; a name is only taken when a file of that name is already there.
constexpr int k_temp_name_tries = 100;
// The destination's name as part of the new file's name is cut to this, so
// that the new name stays within any file system's name length.
constexpr std::size_t k_temp_name_stem = 100;
// The new file's name: "." + stem + k_temp_infix + a number + k_temp_suffix.
// The leading dot keeps it out of a directory listing while it is written.
constexpr std::string_view k_temp_infix = ".copy";
constexpr std::string_view k_temp_suffix = ".tmp";

std::string leftover_prefix(const std::string& name) {
  return "." + name.substr(0, k_temp_name_stem) + std::string(k_temp_infix);
}

bool is_leftover_name(std::string_view entry, std::string_view prefix) {
  if (entry.size() <= prefix.size() + k_temp_suffix.size() ||
      !entry.starts_with(prefix) || !entry.ends_with(k_temp_suffix)) {
    return false;
  }
  const std::string_view number = entry.substr(
      prefix.size(), entry.size() - prefix.size() - k_temp_suffix.size());
  for (char c : number) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// A run killed while it wrote a copy leaves the hidden new file behind.
// One that nobody holds locked any more is such a leftover and goes; one

}  // namespace

NewFile::~NewFile() {
  if (m_file.handle() >= 0) {
    m_file.close();
  }
  if (!m_path.empty()) {
    m_os.remove_file(m_path);
  }
}

SysError NewFile::create(const std::string& directory,
                         const std::string& name) {
  static std::atomic<unsigned> serial{0};
  const std::string prefix = directory + leftover_prefix(name);
  SysError error = SysError::exists;
  for (int tries = 0; tries < k_temp_name_tries && error == SysError::exists;
       ++tries) {
    std::string path =
        prefix + std::to_string(++serial) + std::string(k_temp_suffix);
    error = m_os.create_exclusive(path, k_private_mode, m_file.out());
    if (error == SysError::none) {
      m_path = path;
      m_os.lock_file(m_file.handle());
    }
  }
  return error;
}

std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string last_name_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link's target from the root: "/..." or, on a system with drive
// letters, "X:/...". On POSIX "X:/..." is a folder named "X:" beside the

// A run killed while it wrote a copy leaves the hidden new file behind.
// One that nobody holds locked any more is such a leftover and goes; one
// that is locked is being written by a copy that is still running.
void remove_leftovers(Os& os, const std::string& directory,
                      const std::string& name) {
  const std::string prefix = leftover_prefix(name);
  std::vector<std::string> entries;
  if (os.list_directory(directory.empty() ? "." : directory, &entries) !=
      SysError::none) {
    return;
  }
  for (const std::string& entry : entries) {
    if (!is_leftover_name(entry, prefix)) {
      continue;
    }
    const std::string path = directory + entry;
    OpenFile file(os);
    FileStatus held;
    FileStatus named;
    if (os.open_write(path, file.out()) != SysError::none ||
        os.lock_file(file.handle()) != SysError::none ||
        os.handle_status(file.handle(), &held) != SysError::none) {
      continue;
    }
    // Only the file we hold locked, not one that took its name meanwhile.
    if (os.link_status(path, &named) == SysError::none &&
        same_file(named, held)) {
      os.remove_file(path);
    }
  }
}

}  // namespace veldrix
