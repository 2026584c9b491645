#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// Flushes of folders that may wait a little. A pass's last rename, the
// FileDir's, needs its folder on disk only for the clean to outlast a
// crash: the FileDir's backup is on disk under its name before it, so a
// crash that undoes that rename leaves the old FileDir beside its backup,
// and nothing is lost. So the folder waits for the next flush that covers
// it (the next pass's backup in the same folder flushes the folder, and
// with it this rename), and is flushed here only where a later one would
// not cover it: when a rename in another folder waits, and when the run
// ends (`flush`). One folder waits at most.
class FolderFlushes {
 public:
  explicit FolderFlushes(Os& os) : m_os(os) {}
  // Flushes what waits, saying nothing: a run that ends without the word
  // still has its folders on disk.
  ~FolderFlushes();
  FolderFlushes(const FolderFlushes&) = delete;
  FolderFlushes& operator=(const FolderFlushes&) = delete;

  // The folder `directory` ("" for the working directory) is to be on disk
  // by the run's end; a failure of its flush is told as the flush of the
  // copy to `word` that asked. A folder that waited before, and is another,
  // is flushed now: done, or done with the note of its failure.
  Status flush_later(const std::string& directory, std::string_view word);
  // Flushes the folder that waits, if any: done, or done with the note of
  // its failure.
  Status flush();

 private:
  Status flush_waiting();

  Os& m_os;
  std::mutex m_mutex;
  bool m_waiting = false;
  std::string m_directory;
  std::string m_word;
};

}  // namespace veldrix
