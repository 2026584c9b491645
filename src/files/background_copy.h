#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "files/replacing_copy.h"
#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// How a copy in the background ends.
enum class BackgroundEnd {
  put_in_place,   // the destination is replaced (or made)
  keep_existing,  // a destination that is a file stays as it is and the
                  // copy is dropped; a missing one is still made
};

// A copy whose last steps run on a thread of their own (one thread, that
// serves one copy after the other) while the caller goes on: the flush at
// once, the rename into place (and the flush of the directory) once the
// caller has said how the copy is to end (`finish`), so that the caller
// may still keep the old destination. Until then the destination is whole
// and old; a copy never told how to end ends as `keep_existing`.
// Terminating signals wait for the steps that run: the handler holds the
// run until they are done or given up, so
// a signal never leaves a destination half done (a flushed new file that
// a signal leaves beside it, waiting for the word, is a leftover the next
// copy there removes).
class BackgroundCopy {
 public:
  explicit BackgroundCopy(Os& os);
  ~BackgroundCopy();  // ends the copy as `keep_existing` and waits for it
  BackgroundCopy(const BackgroundCopy&) = delete;
  BackgroundCopy& operator=(const BackgroundCopy&) = delete;

  // Does the first steps of `copy_file` here and hands the rest to the
  // thread; where no thread can be started, it does the rest here too.
  // Failed when the first steps failed; nothing is then left to wait for.
  // REQUIRES: no copy is pending.
  Status start(const CopyNames& names, const CopyTerms& terms);
  bool pending() const { return m_on_thread || m_waiting_here; }
  // Says how the pending copy ends and lets it end on its thread, without
  // waiting; the first word counts. Nothing when none is pending.
  void finish(BackgroundEnd end);
  // Waits for the pending copy, ending it as `end` says unless `finish`
  // has said so already. Done when it is in place, or dropped as asked
  // (or none was pending); failed, with its report, when it failed, and
  // the destination is then as it was. The result is kept until the next
  // `start`, so a second wait gives it again.
  Status wait(BackgroundEnd end);
  // Where the copy that was put in place set aside the file it replaced
  // (`CopyTerms::set_aside_replaced`); empty when it set none aside. Kept,
  // as the result is, until the next `start`.
  const std::string& set_aside() const { return m_aside; }

 private:
  void work();
  void flush_step();
  void end_step(BackgroundEnd end);

  Os& m_os;
  // The system the signal action slept on before this copy's, given back
  // when this one goes.
  Os* m_previous_finishing_os;
  // The thread that runs the last steps of every copy, from the first
  // copy's start until this one goes.
  std::thread m_thread;
  std::unique_ptr<ReplacingCopy> m_copy;
  // The pending copy runs on the thread (until it is waited for).
  bool m_on_thread = false;
  // No thread could be started: the flush ran on the caller's thread, and
  // the last steps wait for `finish` there.
  bool m_waiting_here = false;
  bool m_flushed = false;
  std::mutex m_mutex;
  // Told to the thread: a copy to run, how it ends, or to quit.
  std::condition_variable m_decided;
  bool m_has_copy = false;
  bool m_has_end = false;
  BackgroundEnd m_end = BackgroundEnd::put_in_place;
  bool m_quit = false;
  // Told by the thread: the copy has ended.
  std::condition_variable m_ended;
  bool m_done = false;
  // The result of the last copy; done before the first.
  Status m_status;
  std::string m_aside;
};

}  // namespace veldrix
