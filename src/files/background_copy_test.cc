#include "files/background_copy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/copy_in_directory.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

class InBackground : public CopyInDirectory {
 protected:
  bool start(const std::string& source, const std::string& destination) {
    return took(m_background.start(names(source, destination), CopyTerms{}));
  }
  BackgroundCopy m_background{m_os};
};

TEST_F(InBackground, TheLastStepsRunWhileTheCallerGoesOn) {
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  std::thread::id flushed_on;
  m_os.before_sync = [&](const std::string&) {
    flushed_on = std::this_thread::get_id();
  };
  ASSERT_TRUE(start("SOURCE", "DEST"));
  EXPECT_TRUE(m_background.pending());
  EXPECT_TRUE(took(m_background.wait(BackgroundEnd::put_in_place)));
  EXPECT_EQ(m_message, "");
  EXPECT_NE(flushed_on, std::this_thread::get_id());
  EXPECT_EQ(read_file(path("DEST")), "new");
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"SOURCE", "DEST"}));
  EXPECT_EQ(m_os.signals_held, 0);
}

TEST_F(InBackground, AFlushThatFailsLeavesTheDestinationAsItWas) {
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  m_os.fail_sync = SysError::io_error;
  ASSERT_TRUE(start("SOURCE", "DEST"));
  EXPECT_FALSE(took(m_background.wait(BackgroundEnd::put_in_place)));
  EXPECT_EQ(m_message, "Device I/O error - DEST");
  EXPECT_EQ(read_file(path("DEST")), "old");
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"SOURCE", "DEST"}));
  // The first steps fail where the caller is.
  EXPECT_FALSE(start("MISSING", "DEST"));
  EXPECT_EQ(m_message, "File not found - MISSING");
  EXPECT_FALSE(m_background.pending());
}

// At a limit on threads the last steps run where the caller is, and their
// result is taken as a thread's would be.
TEST_F(InBackground, NoThreadToStartMeansTheCallerFinishesTheCopy) {
  m_os.threads_fail = true;
  for (SysError flush : {SysError::none, SysError::io_error}) {
    SCOPED_TRACE(static_cast<int>(flush));
    write_file(path("SOURCE"), "new");
    write_file(path("DEST"), "old");
    m_os.fail_sync = flush;
    std::thread::id flushed_on;
    m_os.before_sync = [&](const std::string&) {
      flushed_on = std::this_thread::get_id();
    };
    ASSERT_TRUE(start("SOURCE", "DEST"));
    EXPECT_EQ(flushed_on, std::this_thread::get_id());
    EXPECT_TRUE(m_background.pending());
    EXPECT_EQ(took(m_background.wait(BackgroundEnd::put_in_place)),
              flush == SysError::none);
    EXPECT_EQ(m_message,
              flush == SysError::none ? "" : "Device I/O error - DEST");
    EXPECT_FALSE(m_background.pending());
    EXPECT_EQ(read_file(path("DEST")), flush == SysError::none ? "new" : "old");
    EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"SOURCE", "DEST"}));
    EXPECT_EQ(m_os.signals_held, 0);
  }
}

// The handler waits for the flush, which may not be cut short; the
// destination is then whole and old, and the flushed new file a leftover
// that the next copy there removes.
TEST_F(InBackground, ATerminatingSignalWaitsForTheFlush) {
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  std::atomic<bool> flushed{false};
  m_os.before_sync = [&](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    flushed = true;
  };
  ASSERT_TRUE(start("SOURCE", "DEST"));
  ASSERT_NE(m_os.terminating_signal_handler, nullptr);
  m_os.terminating_signal_handler();
  EXPECT_TRUE(flushed);
  EXPECT_EQ(read_file(path("DEST")), "old");
  EXPECT_TRUE(took(m_background.wait(BackgroundEnd::put_in_place)));
  EXPECT_EQ(read_file(path("DEST")), "new");
}

// A background copy made and gone while another lives (a run inside a
// run, as tests make them) leaves the signal waiting through the living
// one's system, never through the one that went.
TEST_F(InBackground, ASignalAfterASecondCopyWentWaitsThroughTheFirst) {
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  FakeOs other;
  { BackgroundCopy second(other); }
  const std::uint64_t other_clock = other.clock_ms;
  const std::uint64_t clock = m_os.clock_ms;
  std::atomic<bool> flushed{false};
  m_os.before_sync = [&](const std::string&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    flushed = true;
  };
  ASSERT_TRUE(start("SOURCE", "DEST"));
  ASSERT_NE(m_os.terminating_signal_handler, nullptr);
  m_os.terminating_signal_handler();
  EXPECT_TRUE(flushed);
  EXPECT_GT(m_os.clock_ms, clock);
  EXPECT_EQ(other.clock_ms, other_clock);
  EXPECT_TRUE(took(m_background.wait(BackgroundEnd::put_in_place)));
}

// The handler of a terminating signal waits until the last steps are done.
// Where no thread could be started they run on the caller's thread, the
// one the handler runs on: a signal there while they run would wait for
// itself for ever. So they run with the signals held, and the signal comes
// once they are over.
TEST_F(InBackground, LastStepsOnTheCallersThreadRunWithTheSignalsHeld) {
  m_os.threads_fail = true;
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  int held_at_rename = -1;
  m_os.before_rename = [&](const std::string&, const std::string&) {
    held_at_rename = m_os.signals_held;
  };
  ASSERT_TRUE(start("SOURCE", "DEST"));
  m_background.finish(BackgroundEnd::put_in_place);
  EXPECT_GT(held_at_rename, 0);
  EXPECT_EQ(read_file(path("DEST")), "new");
  EXPECT_EQ(m_os.signals_held, 0);
}

// Kept as it is: a file that is there stays, inode and all, and its copy
// is dropped; a missing one is still made.
TEST_F(InBackground, KeepExistingDropsTheCopyOfAFileThatIsThere) {
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  const auto before = fs::last_write_time(path("DEST"));
  ASSERT_TRUE(start("SOURCE", "DEST"));
  EXPECT_TRUE(took(m_background.wait(BackgroundEnd::keep_existing)));
  EXPECT_EQ(read_file(path("DEST")), "old");
  EXPECT_EQ(fs::last_write_time(path("DEST")), before);
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"SOURCE", "DEST"}));

  ASSERT_TRUE(start("SOURCE", "MADE"));
  EXPECT_TRUE(took(m_background.wait(BackgroundEnd::keep_existing)));
  EXPECT_EQ(read_file(path("MADE")), "new");
}

}  // namespace
}  // namespace veldrix
