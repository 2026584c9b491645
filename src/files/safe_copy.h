#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "os/os.h"
#include "reports/status.h"

namespace veldrix {

// What a copy works on: the host paths to use and the words the command
// line gave for them, which its messages name.
struct CopyNames {
  std::string source_path;
  std::string destination_path;
  std::string_view source_word;
  std::string_view destination_word;
};

// What becomes of a file that a copy replaces.
enum class KeepReplaced {
  no,        // it is gone
  numbered,  // it is first kept as `NAME.~N~`, N one more than the highest
  existing,  // numbered where numbered ones of NAME exist, else gone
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
  // Whether the file the copy replaces is kept under a numbered name
  // first (see `keep_numbered`); a failure to keep it is the copy's.
  KeepReplaced keep_replaced = KeepReplaced::no;
  // The destination must not exist: the copy makes a new file and never
  // replaces one, a link or a directory included.
  bool new_only = false;
  // Runs just before the destination is tested a last time and replaced;
  // when it gives false the copy fails, with no report of its own.
  std::function<bool()> before_rename;
};

// Keeps the file at host path `path` under its next numbered name
// `path.~N~`, N one more than the highest number of a name there (whatever
// that name holds: a directory or a link takes its number too), as a hard
// link where the file system has them and as a copy (`new_only`)
// otherwise. Nothing is kept when `path` is no plain file, or, for
// `existing`, when no numbered name of it is there. Never replaces
// anything. Failed, with a report naming `word` (the command line's word
// for `path`), when the file was not kept. `replaced_by_rename` false:
// what replaces the file will overwrite it in place (an external COPY),
// which would overwrite a second name of it as well, so it is kept as a
// copy.
Status keep_numbered(Os& os, const std::string& path, std::string_view word,
                     KeepReplaced keep, bool replaced_by_rename = true);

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
// runs. Failed, with its report, when it was not done; done with a report
// when its directory could not be flushed.
Status copy_file(Os& os, const CopyNames& names, const CopyTerms& terms);

class ReplacingCopy;

// How a copy in the background ends.
enum class BackgroundEnd {
  put_in_place,   // the destination is replaced (or made)
  keep_existing,  // a destination that is a file stays as it is and the
                  // copy is dropped; a missing one is still made
};

// A copy whose last steps run on a thread of their own while the caller
// goes on: the flush at once, the rename into place (and the flush of the
// directory) once the caller has said how the copy is to end (`finish`),
// so that the caller may still keep the old destination. Until then the
// destination is whole and old. Terminating signals wait for the steps
// that run: the handler holds the run until they are done or given up, so
// a signal never leaves a destination half done (a flushed new file that
// a signal leaves beside it, waiting for the word, is a leftover the next
// copy there removes).
class BackgroundCopy {
 public:
  explicit BackgroundCopy(Os& os);
  ~BackgroundCopy();  // puts the copy in place and waits for it
  BackgroundCopy(const BackgroundCopy&) = delete;
  BackgroundCopy& operator=(const BackgroundCopy&) = delete;

  // Does the first steps of `copy_file` here and hands the rest to the
  // thread; where no thread can be started, it does the rest here too.
  // Failed when the first steps failed; nothing is then left to wait for.
  // REQUIRES: no copy is pending.
  Status start(const CopyNames& names, const CopyTerms& terms);
  bool pending() const { return m_thread.joinable() || m_waiting_here; }
  // Says how the pending copy ends and lets it end on its thread, without
  // waiting; the first word counts. Nothing when none is pending.
  void finish(BackgroundEnd end);
  // Waits for the pending copy, ending it as `end` says unless `finish`
  // has said so already. Done when it is in place, or dropped as asked
  // (or none was pending); failed, with its report, when it failed, and
  // the destination is then as it was. The result is kept until the next
  // `start`, so a second wait gives it again.
  Status wait(BackgroundEnd end = BackgroundEnd::put_in_place);

 private:
  void flush_step();
  void end_step(BackgroundEnd end);

  Os& m_os;
  // The system the signal action slept on before this copy's, given back
  // when this one goes.
  Os* m_previous_finishing_os;
  std::thread m_thread;
  std::unique_ptr<ReplacingCopy> m_copy;
  // No thread could be started: the flush ran on the caller's thread, and
  // the last steps wait for `finish` there.
  bool m_waiting_here = false;
  bool m_flushed = false;
  std::mutex m_mutex;
  std::condition_variable m_decided;
  bool m_has_end = false;
  BackgroundEnd m_end = BackgroundEnd::put_in_place;
  // The result of the last copy; done before the first.
  Status m_status;
};

}  // namespace veldrix
