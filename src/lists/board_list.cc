#include "lists/board_list.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "files/channels.h"
#include "files/file_names.h"
#include "files/new_file.h"
#include "files/replacing_copy.h"
#include "lists/dir_lst.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "values/failures.h"

namespace veldrix {

namespace {

// What tells one file from another: its device and inode where it exists,
// else its DOS name; a name that does not resolve stands for itself.
// A file of several names (hard links) is told by the entry its name
// leads to, links followed: a pass puts its cleaned lines in place under
// that one name, which then names a file of its own, and the file's other
// names are the old file still, to be cleaned as files of their own.
// `*file` gets the device and inode of an existing file, where the
// identity is its entry.
std::string file_identity(Os& os, const Drives& drives, std::string_view name,
                          std::string* file) {
  file->clear();
  ResolvedName resolved;
  if (!resolve_name(os, drives, name, &resolved).ok()) {
    return "name:" + std::string(name);
  }
  FileStatus status;
  if (os.file_status(resolved.host_path, &status) != SysError::none) {
    return "dos:" + resolved.dos_name;
  }
  const std::string inode = "file:" + std::to_string(status.device) + ":" +
                            std::to_string(status.inode);
  if (status.link_count <= 1) {
    return inode;
  }
  std::string target;
  FileStatus entry;
  FileStatus folder;
  if (follow_link_chain(os, resolved.host_path, &target, &entry) !=
      LinkChain::file) {
    return inode;
  }
  const std::string directory = directory_of(target);
  if (os.file_status(directory.empty() ? "." : directory, &folder) !=
      SysError::none) {
    return inode;
  }
  *file = inode;
  return "entry:" + std::to_string(folder.device) + ":" +
         std::to_string(folder.inode) + ":" + last_name_of(target);
}

class BoardReader {
 public:
  BoardReader(Os& os, Channels& channels, int channel)
      : m_os(os), m_channels(channels), m_channel(channel) {}

  void read(const Conference& conference) {
    const std::string label = conference_label(conference);
    if (!conference.dir_lst.empty()) {
      read_dir_lst(conference, label);
    }
    if (!conference.public_upload.empty()) {
      add(conference.public_upload, "the public upload DIR of " + label);
    }
    if (!conference.private_upload.empty()) {
      add(conference.private_upload, "the private upload DIR of " + label);
    }
  }

  BoardList take() { return std::move(m_list); }

 private:
  struct Given {
    std::size_t index;  // in `filedirs`
    std::string named_by;
  };

  void add(const std::string& path, std::string named_by) {
    std::string file;
    auto [at, is_new] = m_given.try_emplace(
        file_identity(m_os, m_channels.drives(), path, &file),
        Given{m_list.filedirs.size(), named_by});
    if (is_new) {
      if (!file.empty()) {
        const auto [other, first_name] = m_linked.try_emplace(file, at->second);
        if (!first_name) {
          m_list.repeats.push_back(
              quoted(path) + " (" + named_by + ") is another name of " +
              quoted(m_list.filedirs[other->second.index]) + " (" +
              other->second.named_by +
              "): a clean gives the name it cleans a file of its own, so "
              "each name is cleaned");
        }
      }
      m_list.filedirs.push_back(path);
      return;
    }
    const Given& first = at->second;
    m_list.repeats.push_back(quoted(path) + " (" + named_by + ") is the file " +
                             quoted(m_list.filedirs[first.index]) + " (" +
                             first.named_by + ") again: it is cleaned once");
  }

  void refuse(const std::string& label, const Conference& conference,
              const std::string& why) {
    note(m_os, label + ": its DIR.LST " + quoted(conference.dir_lst) + " " +
                   why + "; its areas are not cleaned" +
                   (conference.public_upload.empty() &&
                            conference.private_upload.empty()
                        ? ""
                        : ", its upload DIRs are"));
    m_list.some_refused = true;
  }

  void read_dir_lst(const Conference& conference, const std::string& label) {
    const Status opened = m_channels.open_input(
        conference.dir_lst, m_channel, Channels::SideFile::read_in_place);
    if (!opened.ok()) {
      refuse(label, conference,
             "cannot be opened" +
                 open_refusal_text(opened, m_channels.last_open()));
      return;
    }
    DirLstReader reader;
    const bool same = m_channels.read_raw(
        m_channel, [&](std::string_view bytes) { return reader.take(bytes); });
    m_channels.close_channel(m_channel);
    if (!same) {
      refuse(label, conference,
             "was replaced by another program while it was opened");
      return;
    }
    DirLstRead areas = reader.finish();
    if (areas.fault != DirLstFault::none &&
        areas.fault != DirLstFault::no_filedir) {
      refuse(label, conference, "is no DIR.LST: " + areas.why_not);
      return;
    }
    for (const std::string& area : areas.entries) {
      add(area, "an area in the DIR.LST of " + label);
    }
  }

  Os& m_os;
  Channels& m_channels;
  int m_channel;
  BoardList m_list;
  std::unordered_map<std::string, Given> m_given;
  // The first name met of each file of several names, by device and inode.
  std::unordered_map<std::string, Given> m_linked;
};

}  // namespace

std::string conference_label(const Conference& conference) {
  std::string label = "conference " + std::to_string(conference.number);
  if (!conference.name.empty()) {
    label += ", ";
    for (const char c : conference.name) {
      const auto byte = static_cast<unsigned char>(c);
      label += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
  }
  return label;
}

BoardList read_board_list(Os& os, Channels& channels, int channel,
                          const std::vector<Conference>& conferences) {
  BoardReader reader(os, channels, channel);
  for (const Conference& conference : conferences) {
    reader.read(conference);
  }
  return reader.take();
}

}  // namespace veldrix
