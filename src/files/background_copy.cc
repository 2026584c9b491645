#include "files/background_copy.h"

#include <atomic>
#include <memory>
#include <new>

#include "files/new_file.h"
#include "os/signal_actions.h"

namespace veldrix {

namespace {

// Copies whose last steps are still running, and the system to sleep on
// while a terminating signal waits for them: that of the newest live
// `BackgroundCopy`. The run has one, in its command interpreter; a test
// may make a second while the first lives, and when that one goes the
// first one's system is put back, so no pointer outlives its system.
std::atomic<int> g_finishing{0};
std::atomic<Os*> g_finishing_os{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<Os*>::is_always_lock_free);

void wait_for_finishing_copies() {
  Os* os = g_finishing_os.load();
  while (g_finishing.load() > 0 && os != nullptr) {
    os->sleep_ms(1);
  }
}

}  // namespace

BackgroundCopy::BackgroundCopy(Os& os)
    : m_os(os), m_previous_finishing_os(g_finishing_os.exchange(&os)) {
  signal_actions::add(m_os, &wait_for_finishing_copies);
}

BackgroundCopy::~BackgroundCopy() {
  // Destructors report nothing: whoever wanted the copy's result waited
  // for it already, and a copy never told how to end is dropped.
  (void)wait(BackgroundEnd::keep_existing);
  if (m_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_quit = true;
    }
    m_decided.notify_all();
    m_thread.join();
  }
  signal_actions::remove(m_os, &wait_for_finishing_copies);
  g_finishing_os.store(m_previous_finishing_os);
}

// The flush, wherever it runs. Running out of memory here can only cost
// the report: the copy is then not put in place.
void BackgroundCopy::flush_step() {
  m_flushed = false;
  try {
    m_flushed = m_copy->flush();
    m_status = m_copy->status();
  } catch (const std::bad_alloc&) {
    m_status = Status::failed(FailureKind::out_of_memory, "");
  }
  g_finishing.fetch_sub(1);
}

// The rename into place and the directory's flush, or the drop of the copy
// when the caller keeps an existing destination; wherever they run.
void BackgroundCopy::end_step(BackgroundEnd end) {
  try {
    if (end == BackgroundEnd::keep_existing && m_copy->replaces_file()) {
      // Dropped as asked: done when its flush was.
    } else if (m_flushed) {
      if (m_copy->put_in_place()) {
        m_copy->flush_directory();
      }
      m_status = m_copy->status();
      m_aside = m_copy->set_aside();
    }
  } catch (const std::bad_alloc&) {
    m_status = Status::failed(FailureKind::out_of_memory, "");
  }
  // The new file, if it was not put in place, goes before the signal
  // handler may let the run end.
  m_copy.reset();
  g_finishing.fetch_sub(1);
}

// The thread's work, copy after copy, until it is told to quit.
void BackgroundCopy::work() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_decided.wait(lock, [this] { return m_has_copy || m_quit; });
      if (!m_has_copy) {
        return;
      }
      m_has_copy = false;
    }
    flush_step();
    BackgroundEnd end;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_decided.wait(lock, [this] { return m_has_end; });
      end = m_end;
    }
    end_step(end);
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_ended.notify_all();
  }
}

Status BackgroundCopy::start(const CopyNames& names, const CopyTerms& terms) {
  // The thread is started while the signals are held, so it never takes
  // one: they all reach this thread, whose handler waits for the steps the
  // other one runs.
  const HeldSignals held(m_os);
  m_aside.clear();
  auto copy = std::make_unique<ReplacingCopy>(m_os, names, terms);
  if (!(copy->open_source() && copy->check_destination() &&
        copy->write_beside())) {
    return copy->status();
  }
  m_status = Status::failed(FailureKind::path_file_access_error, "");
  m_copy = std::move(copy);
  g_finishing.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_has_end = false;
    m_done = false;
  }
  // One thread serves every copy of this one, started with the first.
  if (!m_thread.joinable()) {
    m_os.start_thread([this] { work(); }, &m_thread);
  }
  // At a limit on threads the copy is only slower: the caller waits for
  // the flush here instead of going on beside it, and the last steps wait
  // for `finish` as they would on the thread.
  if (!m_thread.joinable()) {
    flush_step();
    m_waiting_here = true;
    return {};
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_has_copy = true;
  }
  m_decided.notify_all();
  m_on_thread = true;
  return {};
}

void BackgroundCopy::finish(BackgroundEnd end) {
  // Nothing is waiting to be told: no signal needs holding for it.
  if (!pending()) {
    return;
  }
  // A terminating signal waits for the last steps once they are counted;
  // taken here, while this thread has yet to tell them to run (or runs
  // them itself), it would wait for ever. It comes when they may go on.
  const HeldSignals held(m_os);
  if (m_waiting_here) {
    m_waiting_here = false;
    m_has_end = true;
    g_finishing.fetch_add(1);
    end_step(end);
    return;
  }
  if (!m_on_thread) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_has_end) {
      return;
    }
    // Counted before the thread can start its last steps, so that a
    // signal from now on waits for them.
    g_finishing.fetch_add(1);
    m_end = end;
    m_has_end = true;
  }
  m_decided.notify_all();
}

Status BackgroundCopy::wait(BackgroundEnd end) {
  finish(end);
  if (m_on_thread) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_ended.wait(lock, [this] { return m_done; });
    m_on_thread = false;
  }
  return m_status;
}

}  // namespace veldrix
