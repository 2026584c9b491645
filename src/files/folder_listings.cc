#include "files/folder_listings.h"

#include <string>
#include <utility>
#include <vector>

#include "files/new_file.h"

namespace veldrix {

namespace {

// The key of a folder: its path as asked for, without a final "/" (but
// for a root), "." for the current folder.
std::string folder_key(std::string path) {
  while (path.size() > 1 && path.back() == '/' &&
         !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path.empty() ? std::string(".") : path;
}

}  // namespace

FolderListings::Keeping::Keeping(FolderListings* listings)
    : m_listings(listings) {
  if (m_listings != nullptr) {
    m_listings->keep();
  }
}

FolderListings::Keeping::~Keeping() {
  if (m_listings != nullptr) {
    m_listings->forget();
  }
}

void FolderListings::keep() {
  // Asked before the lock: the system's answers never change.
  const bool kept = target().names_are_case_sensitive() &&
                    !target().makes_side_files();
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_keepers;
  m_kept = kept;
}

void FolderListings::forget() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (--m_keepers == 0) {
    m_listed.clear();
  }
}

SysError FolderListings::list_directory(const std::string& path,
                                        std::vector<std::string>* names) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_keepers == 0 || !m_kept) {
    return target().list_directory(path, names);
  }
  const std::string key = folder_key(path);
  auto found = m_listed.find(key);
  if (found != m_listed.end()) {
    *names = found->second.names;
    return SysError::none;
  }
  const SysError error = target().list_directory(path, names);
  Listing listing;
  if (error == SysError::none &&
      target().file_status(key, &listing.folder) == SysError::none) {
    listing.names = *names;
    m_listed.emplace(key, std::move(listing));
  }
  return error;
}

void FolderListings::changed(const std::string& path, bool added,
                             SysError error) {
  if (m_listed.empty()) {
    return;
  }
  if (error != SysError::none) {
    m_listed.clear();
    return;
  }
  const std::string key = folder_key(directory_of(path));
  const std::string name = last_name_of(path);
  // The same folder may be kept under another spelling of its path (one
  // through a link): that listing no longer says what the folder holds.
  FileStatus folder;
  bool known = false;
  for (auto at = m_listed.begin(); at != m_listed.end();) {
    if (at->first == key) {
      ++at;
      continue;
    }
    if (!known &&
        target().file_status(key, &folder) != SysError::none) {
      m_listed.clear();
      return;
    }
    known = true;
    at = same_file(at->second.folder, folder) ? m_listed.erase(at) : ++at;
  }
  auto found = m_listed.find(key);
  if (found == m_listed.end()) {
    return;
  }
  std::vector<std::string>& names = found->second.names;
  std::erase(names, name);
  if (added) {
    names.push_back(name);
  }
}

SysError FolderListings::create_exclusive(const std::string& path,
                                          std::uint32_t mode, int* handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SysError error = target().create_exclusive(path, mode, handle);
  changed(path, true, error);
  return error;
}

SysError FolderListings::open_append(const std::string& path, int* handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SysError error = target().open_append(path, handle);
  changed(path, true, error);
  return error;
}

SysError FolderListings::rename_file(const std::string& from,
                                     const std::string& to) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SysError error = target().rename_file(from, to);
  changed(from, false, error);
  changed(to, true, error);
  return error;
}

SysError FolderListings::move_file(const std::string& from,
                                   const std::string& to) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SysError error = target().move_file(from, to);
  changed(from, false, error);
  changed(to, true, error);
  return error;
}

SysError FolderListings::remove_file(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SysError error = target().remove_file(path);
  changed(path, false, error);
  return error;
}

SysError FolderListings::link_file(const std::string& from,
                                   const std::string& to) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const SysError error = target().link_file(from, to);
  changed(to, true, error);
  return error;
}

ChildResult FolderListings::run_child(
    const std::string& path, const std::vector<std::string>& arguments) {
  const ChildResult result = target().run_child(path, arguments);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_listed.clear();
  return result;
}

}  // namespace veldrix
