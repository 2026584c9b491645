#include "files/new_file.h"

#include <atomic>
#include <string>
#include <vector>

#include "files/hidden_names.h"

namespace veldrix {

namespace {

// How many names a new file beside the destination may try before it
// gives up; a name is only taken when a file of that name is already there.
constexpr int k_temp_name_tries = 100;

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
  SysError error = SysError::exists;
  for (int tries = 0; tries < k_temp_name_tries && error == SysError::exists;
       ++tries) {
    std::string path =
        directory + hidden_name(name, HiddenKind::copy, ++serial);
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

// A run killed while it wrote a copy leaves the hidden new file behind.
// One that nobody holds locked any more is such a leftover and goes: its
// source still has its bytes. One that is locked is being written by a
// copy that is still running. Only names of the exact hidden form count.
void remove_leftovers(Os& os, const std::string& directory,
                      const std::string& name) {
  const bool any_case = !os.names_are_case_sensitive();
  std::vector<std::string> entries;
  if (os.list_directory(directory.empty() ? "." : directory, &entries) !=
      SysError::none) {
    return;
  }
  for (const std::string& entry : entries) {
    if (!is_hidden_name(entry, name, HiddenKind::copy, any_case)) {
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
