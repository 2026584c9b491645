#include "files/folder_listings.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "files/new_file.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

// Enough for the FileDir's folder and those of the names beside it, and a
// few FileDirs of a list in folders of their own.
constexpr std::size_t k_kept_folders = 4;

// The key of a folder: its path as asked for, without a final "/" (but
// for a root), "." for the current folder.
std::string folder_key(std::string path) {
  while (path.size() > 1 && path.back() == '/' &&
         !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path.empty() ? std::string(".") : path;
}

// How `name` compares with `start` over the length of `start`, both in
// capitals: below 0, 0 (it begins with `start`) or above 0.
int compare_start(std::string_view name, std::string_view start) {
  const std::size_t common = std::min(name.size(), start.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto a = static_cast<unsigned char>(to_capital(name[i]));
    const auto b = static_cast<unsigned char>(to_capital(start[i]));
    if (a != b) {
      return a < b ? -1 : 1;
    }
  }
  return name.size() < start.size() ? -1 : 0;
}

using Names = FolderListings::Names;

void take_name(Names& names, const std::string& name) {
  // Among the names of the same capitals.
  const auto [first, last] = names.equal_range(name);
  const auto found = std::find(first, last, name);
  if (found != last) {
    names.erase(found);
  }
}

}  // namespace

bool FolderListings::CapitalsOrder::operator()(std::string_view a,
                                               std::string_view b) const {
  const int order = compare_start(a, b);
  return order < 0 || (order == 0 && a.size() < b.size());
}

bool FolderListings::keeps() {
  return target().names_are_case_sensitive() && !target().makes_side_files();
}

FolderListings::Listing* FolderListings::kept(const std::string& key) {
  auto found = std::find_if(m_listed.begin(), m_listed.end(),
                            [&](const Listing& l) { return l.key == key; });
  if (found == m_listed.end()) {
    return nullptr;
  }
  m_listed.splice(m_listed.begin(), m_listed, found);
  return &m_listed.front();
}

SysError FolderListings::list_directory(const std::string& path,
                                        std::vector<std::string>* names) {
  return list_names(
      path, "", [](const std::string&) { return true; }, names);
}

SysError FolderListings::list_names(const std::string& path,
                                    std::string_view start,
                                    const NameFilter& keep,
                                    std::vector<std::string>* names) {
  if (!keeps()) {
    return target().list_names(path, start, keep, names);
  }
  auto give = [&](const Names& listed) {
    names->clear();
    // Those that begin with `start` stand one after the other.
    for (auto name = listed.lower_bound(start);
         name != listed.end() && compare_start(*name, start) == 0; ++name) {
      if (keep(*name)) {
        names->push_back(*name);
      }
    }
  };
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string key = folder_key(path);
  Listing* listing = kept(key);
  // Looked at already in this step, and followed since.
  if (listing != nullptr && !listing->stale && m_step != 0 &&
      listing->step == m_step) {
    give(listing->names);
    return SysError::none;
  }
  FileStatus now;
  if (target().file_status(key, &now) != SysError::none) {
    if (listing != nullptr) {
      listing->stale = true;
    }
    return target().list_names(path, start, keep, names);
  }
  if (listing != nullptr && !listing->stale &&
      same_file_unchanged(listing->folder, now)) {
    listing->step = m_step;
    give(listing->names);
    return SysError::none;
  }
  // The folder's status from before it is read: a change while it is read
  // has it read again next time.
  std::vector<std::string> listed;
  const SysError error = target().list_directory(path, &listed);
  if (listing == nullptr) {
    m_listed.push_front(Listing{key, {}, {}, false, 0});
    listing = &m_listed.front();
  }
  listing->names = Names(std::make_move_iterator(listed.begin()),
                         std::make_move_iterator(listed.end()));
  listing->folder = now;
  listing->stale = error != SysError::none;
  listing->step = m_step;
  give(listing->names);
  while (m_listed.size() > k_kept_folders) {
    m_listed.pop_back();
  }
  return error;
}

void FolderListings::begin_step() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_step = m_next_step++;
}

void FolderListings::end_step() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_step = 0;
}

FolderListings::Change FolderListings::before_change(const std::string& path,
                                                     const Change* with) {
  Change change;
  const std::string key = folder_key(directory_of(path));
  // The folder a change looked at just now is still as listed.
  if (with != nullptr && with->listing != nullptr &&
      with->listing->key == key) {
    change.listing = with->listing;
    change.name = last_name_of(path);
    return change;
  }
  auto found = std::find_if(m_listed.begin(), m_listed.end(),
                            [&](const Listing& l) { return l.key == key; });
  if (found == m_listed.end() || found->stale) {
    return change;
  }
  FileStatus now;
  if (target().file_status(key, &now) != SysError::none ||
      !same_file_unchanged(found->folder, now)) {
    found->stale = true;
    return change;
  }
  found->step = m_step;
  change.listing = &*found;
  change.name = last_name_of(path);
  return change;
}

void FolderListings::after_change(const Change& change, bool added,
                                  SysError error) {
  Listing* listing = change.listing;
  if (listing == nullptr || listing->stale) {
    return;
  }
  FileStatus now;
  if (error != SysError::none ||
      target().file_status(listing->key, &now) != SysError::none ||
      !same_file(now, listing->folder)) {
    listing->stale = true;
    return;
  }
  take_name(listing->names, change.name);
  if (added) {
    listing->names.insert(change.name);
  }
  listing->folder = now;
  listing->step = m_step;
}

// A change that no listing followed may have been made in a folder kept
// under another spelling of its path: for the rest of the step only the
// listings that followed it are given again without a look.
void FolderListings::trust_only(const Listing* one, const Listing* other) {
  for (Listing& listing : m_listed) {
    if (&listing != one && &listing != other) {
      listing.step = 0;
    }
  }
}

// A name that leaves one folder for another, or the same one.
void FolderListings::after_changes(const Change& gone, const Change& made,
                                   SysError error) {
  if (gone.listing != nullptr && gone.listing == made.listing &&
      error == SysError::none && !gone.listing->stale) {
    take_name(gone.listing->names, gone.name);
  } else {
    after_change(gone, false, error);
  }
  after_change(made, true, error);
}

SysError FolderListings::create_exclusive(const std::string& path,
                                          std::uint32_t mode, int* handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Change change = before_change(path);
  const SysError error = target().create_exclusive(path, mode, handle);
  after_change(change, true, error);
  trust_only(change.listing);
  return error;
}

SysError FolderListings::open_append(const std::string& path, int* handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Change change = before_change(path);
  const SysError error = target().open_append(path, handle);
  after_change(change, true, error);
  trust_only(change.listing);
  return error;
}

SysError FolderListings::rename_file(const std::string& from,
                                     const std::string& to) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Change gone = before_change(from);
  const Change made = before_change(to, &gone);
  const SysError error = target().rename_file(from, to);
  after_changes(gone, made, error);
  trust_only(gone.listing, made.listing);
  return error;
}

SysError FolderListings::move_file(const std::string& from,
                                   const std::string& to) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Change gone = before_change(from);
  const Change made = before_change(to, &gone);
  const SysError error = target().move_file(from, to);
  after_changes(gone, made, error);
  trust_only(gone.listing, made.listing);
  return error;
}

SysError FolderListings::remove_file(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Change change = before_change(path);
  const SysError error = target().remove_file(path);
  after_change(change, false, error);
  trust_only(change.listing);
  return error;
}

SysError FolderListings::link_file(const std::string& from,
                                   const std::string& to) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Change change = before_change(to);
  const SysError error = target().link_file(from, to);
  after_change(change, true, error);
  trust_only(change.listing);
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
