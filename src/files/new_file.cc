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
  // Destructors report nothing. A file not committed is dropped: what it
  // held is still in its source; one whose remove fails is no longer
  // locked, and the next copy beside it sweeps it as a leftover.
  if (m_file.handle() >= 0) {
    (void)m_file.close();
  }
  if (!m_path.empty()) {
    (void)m_os.remove_file(m_path);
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
    if (error != SysError::none) {
      continue;
    }
    // A new file that nobody holds locked is, to every other copy beside
    // it, the leftover of a killed run, which it removes: the file is
    // this copy's only once it is locked.
    error = m_os.lock_file(m_file.handle());
    if (error == SysError::none) {
      m_path = path;
      return error;
    }
    give_up(path);
    // Another copy's sweep holds it, and removes it: another name will do.
    if (error == SysError::locked) {
      error = SysError::exists;
    }
  }
  return error;
}

void NewFile::give_up(const std::string& path) {
  FileStatus made;
  FileStatus named;
  const bool have_made =
      m_os.handle_status(m_file.handle(), &made) == SysError::none;
  // Nothing was written to it: its close loses nothing.
  (void)m_file.close();
  // Only while the name is still this file's: a sweep may have removed it
  // and another copy made a file of that name since.
  if (have_made && m_os.link_status(path, &named) == SysError::none &&
      same_file(made, named)) {
    // One that stays is no longer locked: the next copy sweeps it.
    (void)m_os.remove_file(path);
  }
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
  if (os.list_names(
          directory.empty() ? "." : directory,
          hidden_name_start(name, HiddenKind::copy),
          [&](const std::string& entry) {
            return is_hidden_name(entry, name, HiddenKind::copy, any_case);
          },
          &entries) != SysError::none) {
    return;
  }
  for (const std::string& entry : entries) {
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
      // A leftover that stays is swept again by the next copy.
      (void)os.remove_file(path);
    }
  }
}

}  // namespace veldrix
