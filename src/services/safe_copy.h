#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "services/os.h"

namespace veldrix {

// What a copy works on: the host paths to use and the words the command
// line gave for them, which its messages name.
struct CopyNames {
  std::string source_path;
  std::string destination_path;
  std::string_view source_word;
  std::string_view destination_word;
};

// What the caller asks of the destination beyond being replaced whole.
struct CopyTerms {
  // The status (device, inode, size, modification time) the destination
  // must still have at the moment it is replaced: the FileDir a pass read,
  // which nobody may have written since. A destination that is a symbolic
  // link is then followed to its target, which is replaced only if it is
  // still that file. Null: a destination that is a symbolic link is itself
  // replaced by a regular file, and its target is never touched.
  const FileStatus* destination_must_be = nullptr;
};

// Copies the source's bytes over the destination so that the destination
// is at every moment either whole and old or whole and new: the bytes go
// into a new file beside it, which is flushed to disk and renamed over it.
// A replaced file keeps its permission bits, owner and group; a new one
// gets the source's bits and, where the process may give it, its group. A
// read-only destination (no write bit) is not replaced, and a file is not
// copied onto itself. Once the rename is done the copy has succeeded.
// Where the system could replace only in two steps and failed between them
// (`rename_file`), the old file is put back, or a note names the side file
// that keeps it. Old files that such replaces left aside beside a
// destination that has its name are swept, as are hidden copies of killed
// runs. False with a one-line report in `*message` when it was not done.
bool copy_file(Os& os, const CopyNames& names, const CopyTerms& terms,
               std::string* message);

class ReplacingCopy;

// A copy whose last steps (the flush, the rename into place, the flush of
// the directory) run on a thread of their own while the caller goes on.
// Until they are done the destination is whole and old. Terminating
// signals wait for them: the handler holds the run until the copy is in
// place or given up, so a signal never leaves a destination half done.
class BackgroundCopy {
 public:
  explicit BackgroundCopy(Os& os);
  ~BackgroundCopy();  // waits for the copy
  BackgroundCopy(const BackgroundCopy&) = delete;
  BackgroundCopy& operator=(const BackgroundCopy&) = delete;

  // Does the first steps of `copy_file` here and hands the rest to the
  // thread; where no thread can be started, it does the rest here too.
  // False with `*message` when the first steps failed; nothing is then
  // left to wait for. REQUIRES: no copy is pending.
  bool start(const CopyNames& names, const CopyTerms& terms,
             std::string* message);
  bool pending() const { return m_thread.joinable() || m_finished_here; }
  // Waits for the pending copy. True when it is in place (or none was
  // pending); false with its report in `*message` when it failed, and the
  // destination is then as it was.
  bool wait(std::string* message);

 private:
  void finish();

  Os& m_os;
  std::thread m_thread;
  std::unique_ptr<ReplacingCopy> m_copy;
  // The last steps ran on the caller's thread; their result waits as a
  // thread's would, to be taken by `wait`.
  bool m_finished_here = false;
  bool m_done = true;
  std::string m_message;
};

}  // namespace veldrix
