#include "files/folder_flushes.h"

#include "reports/command_messages.h"

namespace veldrix {

FolderFlushes::~FolderFlushes() { (void)flush(); }  // nobody left to tell

Status FolderFlushes::flush_later(const std::string& directory,
                                  std::string_view word) {
  const std::string folder = directory.empty() ? "." : directory;
  std::lock_guard<std::mutex> lock(m_mutex);
  Status earlier;
  if (m_waiting && m_directory != folder) {
    earlier = flush_waiting();
  }
  m_waiting = true;
  m_directory = folder;
  m_word = std::string(word);
  return earlier;
}

Status FolderFlushes::flush() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waiting ? flush_waiting() : Status();
}

// As a copy that flushes its folder at once says it: a folder its file
// system cannot flush is passed over.
Status FolderFlushes::flush_waiting() {
  m_waiting = false;
  const SysError error = m_os.sync_directory(m_directory);
  if (error != SysError::none && error != SysError::unsupported) {
    return Status::done(with_name(k_directory_not_flushed, m_word));
  }
  return {};
}

}  // namespace veldrix
