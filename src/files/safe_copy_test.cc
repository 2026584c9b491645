#include "files/safe_copy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

class SafeCopy : public InTestDirectory {
 protected:
  SafeCopy() : InTestDirectory("vsc.") {}
  CopyNames names(const std::string& source, const std::string& destination) {
    m_source_word = source;
    m_destination_word = destination;
    return {path(source), path(destination), m_source_word, m_destination_word};
  }
  bool copy(const std::string& source, const std::string& destination,
            const FileStatus* must_be = nullptr) {
    CopyTerms terms;
    terms.destination_must_be = must_be;
    return took(copy_file(m_os, names(source, destination), terms));
  }
  // Keeps the report of `status` in `m_message`; whether it is done.
  bool took(const Status& status) {
    m_message = status.report();
    return status.ok();
  }

  FakeOs m_os;
  std::string m_message;
  std::string m_source_word;
  std::string m_destination_word;
};

// Another program writes the destination between the copy and its rename
// (here while the new file is flushed, the last step before the rename):
// what it wrote stays, and the copy says why it was not made.
TEST_F(SafeCopy, DestinationChangedJustBeforeTheRenameIsNotReplaced) {
  struct Row {
    const char* what;
    std::function<void(const std::string& destination)> change;
    const char* left;  // the destination afterwards; null: gone
  };
  const Row rows[] = {
      {"a line appended",
       [](const std::string& d) { write_file(d, "old\r\nADDED\r\n"); },
       "old\r\nADDED\r\n"},
      {"replaced by rename",
       [](const std::string& d) {
         write_file(d + ".NEW", "other\r\n");
         fs::rename(d + ".NEW", d);
       },
       "other\r\n"},
      {"rewritten, same size",
       [](const std::string& d) {
         const auto before = fs::last_write_time(d);
         write_file(d, "OLD\r\n");
         fs::last_write_time(d, before + std::chrono::seconds(1));
       },
       "OLD\r\n"},
      {"deleted", [](const std::string& d) { fs::remove(d); }, nullptr},
      {"renamed away", [](const std::string& d) { fs::rename(d, d + ".AWAY"); },
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      fs::remove(entry.path());
    }
    write_file(path("TMP"), "cleaned\r\n");
    write_file(path("DEST"), "old\r\n");
    const FileStatus opened = status("DEST");
    m_os.before_sync = [&](const std::string&) { row.change(path("DEST")); };
    EXPECT_FALSE(copy("TMP", "DEST", &opened));
    EXPECT_EQ(m_message, "Changed by another program - DEST");
    if (row.left == nullptr) {
      EXPECT_FALSE(fs::exists(path("DEST")));
    } else {
      EXPECT_EQ(read_file(path("DEST")), row.left);
    }
    EXPECT_EQ(read_file(path("TMP")), "cleaned\r\n");
    // Nothing of the copy is left beside it.
    for (const std::string& name : names_in(m_dir)) {
      EXPECT_NE(name.front(), '.') << name;
    }
  }
  // Unchanged, it is replaced.
  m_os.before_sync = nullptr;
  write_file(path("DEST"), "old\r\n");
  const FileStatus opened = status("DEST");
  EXPECT_TRUE(copy("TMP", "DEST", &opened));
  EXPECT_EQ(read_file(path("DEST")), "cleaned\r\n");
}

// A destination that is not a plain file of its own never lets the copy
// reach a file outside it.
TEST_F(SafeCopy, LinkedDestinationsLeaveEveryOtherFileAsItWas) {
  struct Row {
    const char* kind;
    std::function<void(const std::string& destination,
                       const std::string& outside)>
        make;
    bool copied;
  };
  const Row rows[] = {
      {"symbolic link to an outside file",
       [](const std::string& d, const std::string& o) {
         fs::create_symlink(o, d);
       },
       true},
      {"hard link to an outside file",
       [](const std::string& d, const std::string& o) {
         fs::create_hard_link(o, d);
       },
       true},
      {"dangling symbolic link",
       [](const std::string& d, const std::string& o) {
         fs::create_symlink(o + ".NOWHERE", d);
       },
       true},
      {"directory",
       [](const std::string& d, const std::string&) {
         fs::create_directory(d);
       },
       false},
  };
  TestTempDir outside_dir("vso.");
  const std::string outside = outside_dir.path() + "/passwd";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    fs::remove_all(path("DIR01.BAK"));
    write_file(outside, "root:x:0:0\n");
    write_file(path("DIR01"), "filedir\r\n");
    row.make(path("DIR01.BAK"), outside);
    EXPECT_EQ(copy("DIR01", "DIR01.BAK"), row.copied) << m_message;
    EXPECT_EQ(read_file(outside), "root:x:0:0\n");
    EXPECT_EQ(names_in(outside_dir.path()), std::set<std::string>{"passwd"});
    if (row.copied) {
      EXPECT_FALSE(status("DIR01.BAK").is_symlink);
      EXPECT_EQ(read_file(path("DIR01.BAK")), "filedir\r\n");
    } else {
      EXPECT_EQ(m_message, "Access denied - DIR01.BAK");
    }
  }
}

// On POSIX "C:" is a folder's name like any other: a link to "C:/DIR01"
// points into the folder "C:" beside the link, not to a drive.
TEST_F(SafeCopy, ALinkTargetWithADriveLetterIsRelativeOnPosix) {
  if (m_os.paths_have_drives()) {
    GTEST_SKIP() << "the system's paths have drives";
  }
  fs::create_directories(path("C:"));
  write("C:/DIR01", "filedir\r\n");
  write("TMP", "cleaned\r\n");
  fs::create_symlink("C:/DIR01", path("DIR01"));
  FileStatus opened;
  ASSERT_EQ(system_os().file_status(path("DIR01"), &opened), SysError::none);
  EXPECT_TRUE(copy("TMP", "DIR01", &opened)) << m_message;
  EXPECT_EQ(read("C:/DIR01"), "cleaned\r\n");
  EXPECT_TRUE(status("DIR01").is_symlink);
}

// A new file is the copy's own: whatever the source's bits, its owner may
// write it, so the next backup can replace it.
TEST_F(SafeCopy, NewDestinationTakesTheSourcesBitsAndAnOldOneKeepsItsOwn) {
  struct Row {
    unsigned source;
    unsigned made;
  };
  for (const Row row : {Row{0600, 0600}, Row{0640, 0640}, Row{0664, 0664},
                        Row{0444, 0644}, Row{0400, 0600}, Row{0040, 0640}}) {
    SCOPED_TRACE(row.source);
    fs::remove(path("DIR01.BAK"));
    write_file(path("DIR01"), "x");
    fs::permissions(path("DIR01"), static_cast<fs::perms>(row.source));
    EXPECT_TRUE(copy("DIR01", "DIR01.BAK")) << m_message;
    EXPECT_EQ(status("DIR01.BAK").mode, row.made);
    EXPECT_EQ(status("DIR01.BAK").gid, status("DIR01").gid);
    EXPECT_TRUE(copy("DIR01", "DIR01.BAK")) << m_message;
  }
  fs::permissions(path("DIR01"), static_cast<fs::perms>(0600));
  fs::permissions(path("DIR01.BAK"), static_cast<fs::perms>(0604));
  fs::permissions(path("DIR01"), static_cast<fs::perms>(0600));
  EXPECT_TRUE(copy("DIR01", "DIR01.BAK"));
  EXPECT_EQ(status("DIR01.BAK").mode, 0604u);
}

// A replaced file keeps its owner. A run that may not give it (not that
// user, not root) makes no copy at all: the destination stays as it was,
// and the report says whose it is and what to do.
TEST_F(SafeCopy, AReplacementThatWouldChangeTheOwnerIsNotMade) {
  constexpr std::uint32_t k_other = 4321;
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  int handle = -1;
  ASSERT_EQ(system_os().open_write(path("DEST"), &handle), SysError::none);
  system_os().set_owner_and_mode(handle, k_other, status("DEST").gid, 0664);
  system_os().close_file(handle);
  if (status("DEST").uid != k_other) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  const std::uint32_t run_uid = status("SOURCE").uid;
  m_os.may_give_owners = false;
  EXPECT_FALSE(copy("SOURCE", "DEST"));
  EXPECT_EQ(m_message,
            "Owner cannot be kept - DEST belongs to uid 4321, this "
            "run is uid " +
                std::to_string(run_uid) + ": run as that user, or as root");
  EXPECT_EQ(read_file(path("DEST")), "old");
  EXPECT_EQ(status("DEST").uid, k_other);
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"SOURCE", "DEST"}));
  // In the background the refusal comes before anything is left to wait
  // for.
  BackgroundCopy background(m_os);
  EXPECT_FALSE(took(background.start(names("SOURCE", "DEST"), CopyTerms{})));
  EXPECT_FALSE(background.pending());
  EXPECT_EQ(m_message.rfind("Owner cannot be kept - DEST", 0), 0u);
  EXPECT_EQ(read_file(path("DEST")), "old");
  // A run that may give it replaces the file, owner kept.
  m_os.may_give_owners = true;
  EXPECT_TRUE(copy("SOURCE", "DEST")) << m_message;
  EXPECT_EQ(read_file(path("DEST")), "new");
  EXPECT_EQ(status("DEST").uid, k_other);
  EXPECT_EQ(status("DEST").mode, 0664u);
}

// Once the rename is done the copy is done: a directory that cannot be
// flushed afterwards is said, not taken for a failed copy.
TEST_F(SafeCopy, DirectoryThatCannotBeFlushedAfterTheRenameIsPassedOver) {
  struct Row {
    SysError error;
    const char* message;
  };
  const Row rows[] = {
      {SysError::access_denied,
       "Copied, but its directory could not be flushed to disk - DEST"},
      {SysError::io_error,
       "Copied, but its directory could not be flushed to disk - DEST"},
      {SysError::unsupported, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.error));
    write_file(path("SOURCE"), "new");
    write_file(path("DEST"), "old");
    m_os.fail_sync_directory = row.error;
    EXPECT_TRUE(copy("SOURCE", "DEST"));
    EXPECT_EQ(m_message, row.message);
    EXPECT_EQ(read_file(path("DEST")), "new");
  }
}

// A run killed while it wrote leaves a hidden new file beside the
// destination; the next copy there removes it, but never one that a copy
// still running holds.
TEST_F(SafeCopy, LeftoversOfKilledCopiesGoAndCopiesInProgressStay) {
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  write_file(path(".DEST.copy7.tmp"), "half");
  write_file(path(".DEST.copy8.tmp"), "being written");
  write_file(path(".DEST.copy.tmp"), "not ours: no number");
  write_file(path(".OTHER.copy9.tmp"), "another destination's");
  // Old files that a replace in two steps left aside once the new one had
  // the name, and one that a replace still running holds.
  write_file(path(".DEST.old4.tmp"), "replaced");
  write_file(path(".DEST.old5.tmp"), "being replaced");
  write_file(path(".DEST.oldest.tmp"), "not ours: no number");
  int held = -1;
  ASSERT_EQ(system_os().open_write(path(".DEST.copy8.tmp"), &held),
            SysError::none);
  ASSERT_EQ(system_os().lock_file(held), SysError::none);
  int held_aside = -1;
  ASSERT_EQ(system_os().open_write(path(".DEST.old5.tmp"), &held_aside),
            SysError::none);
  ASSERT_EQ(system_os().lock_file(held_aside), SysError::none);
  EXPECT_TRUE(copy("SOURCE", "DEST")) << m_message;
  system_os().close_file(held);
  system_os().close_file(held_aside);
  EXPECT_EQ(names_in(m_dir),
            (std::set<std::string>{"SOURCE", "DEST", ".DEST.copy8.tmp",
                                   ".DEST.copy.tmp", ".OTHER.copy9.tmp",
                                   ".DEST.old5.tmp", ".DEST.oldest.tmp"}));
}

// The system replaced the destination in two steps and failed between
// them (scripted here: the old file moved aside, and the rename refused).
// The old file takes its name again where the name is free; where another
// program took it meanwhile, a note names the side file that holds it.
TEST_F(SafeCopy, OldFileLeftAsideByAFailedReplaceIsPutBackOrNamed) {
  struct Row {
    const char* what;
    const char* theirs;  // what another program puts at the name; null: none
    const char* left;    // the destination afterwards
    bool named;          // a note names the side file, which stays
  };
  const Row rows[] = {
      {"name free", nullptr, "old", false},
      {"name taken meanwhile", "theirs", "theirs", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& name : names_in(m_dir)) {
      fs::remove(path(name));
    }
    write_file(path("SOURCE"), "new");
    write_file(path("DEST"), "old");
    FakeOs os;
    os.fail_rename = SysError::locked;
    os.before_rename = [&](const std::string&, const std::string& to) {
      fs::rename(to, path(".DEST.old1.tmp"));
      if (row.theirs != nullptr) {
        write_file(to, row.theirs);
      }
    };
    m_source_word = "SOURCE";
    m_destination_word = "DEST";
    const Status copied = copy_file(os, names("SOURCE", "DEST"), CopyTerms{});
    EXPECT_FALSE(copied.ok());
    EXPECT_EQ(copied.kind(), FailureKind::permission_denied);
    EXPECT_EQ(copied.report(), "Access denied - DEST");
    EXPECT_EQ(read_file(path("DEST")), row.left);
    std::set<std::string> expected{"SOURCE", "DEST"};
    if (row.named) {
      expected.insert(".DEST.old1.tmp");
      EXPECT_EQ(read_file(path(".DEST.old1.tmp")), "old");
      EXPECT_EQ(os.errors, "veldrix: the old file of 'DEST' is kept as '" +
                               path(".DEST.old1.tmp") +
                               "': another file took its name while it stood "
                               "aside\n");
    } else {
      EXPECT_EQ(os.errors, "");
    }
    EXPECT_EQ(names_in(m_dir), expected);
  }
}

class InBackground : public SafeCopy {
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
  EXPECT_TRUE(took(m_background.wait()));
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
  EXPECT_FALSE(took(m_background.wait()));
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
    EXPECT_EQ(took(m_background.wait()), flush == SysError::none);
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
  EXPECT_TRUE(took(m_background.wait()));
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
  EXPECT_TRUE(took(m_background.wait()));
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

// What stands beside a backup before it is replaced, and what is kept.
class KeepNumbered : public SafeCopy {
 protected:
  // Names: "F:NAME" a file holding NAME, "D:NAME" a directory, "L:NAME" a
  // link to a file elsewhere.
  void make(const std::string& entry) {
    const std::string name = entry.substr(2);
    switch (entry[0]) {
      case 'F':
        write_file(path(name), name);
        break;
      case 'D':
        fs::create_directory(path(name));
        break;
      case 'L':
        write_file(path("ELSEWHERE"), "elsewhere");
        fs::create_symlink(path("ELSEWHERE"), path(name));
        break;
    }
  }
};

TEST_F(KeepNumbered, TheNextNumberAfterTheHighestNeverReplacingAName) {
  struct Row {
    const char* what;
    std::vector<std::string> there;
    KeepReplaced keep;
    const char* kept;  // the name that now holds the old backup; null: none
  };
  const Row rows[] = {
      {"no backup yet", {}, KeepReplaced::numbered, nullptr},
      {"a backup only", {"F:D.BAK"}, KeepReplaced::numbered, "D.BAK.~1~"},
      {"numbered 1 and 3",
       {"F:D.BAK", "F:D.BAK.~1~", "F:D.BAK.~3~"},
       KeepReplaced::numbered,
       "D.BAK.~4~"},
      {"a directory takes its number",
       {"F:D.BAK", "F:D.BAK.~1~", "D:D.BAK.~2~"},
       KeepReplaced::numbered,
       "D.BAK.~3~"},
      {"a link takes its number",
       {"F:D.BAK", "L:D.BAK.~2~"},
       KeepReplaced::numbered,
       "D.BAK.~3~"},
      {"names that are no numbers",
       {"F:D.BAK", "F:D.BAK.~x~", "F:D.BAK.~~", "F:D.BAK.~2", "F:XD.BAK.~5~",
        "F:D.BAK.~1~.~7~"},
       KeepReplaced::numbered,
       "D.BAK.~1~"},
      {"leading zeros",
       {"F:D.BAK", "F:D.BAK.~007~"},
       KeepReplaced::numbered,
       "D.BAK.~8~"},
      {"existing without numbered ones",
       {"F:D.BAK"},
       KeepReplaced::existing,
       nullptr},
      {"existing with numbered ones",
       {"F:D.BAK", "F:D.BAK.~2~"},
       KeepReplaced::existing,
       "D.BAK.~3~"},
      {"a directory is no backup",
       {"D:D.BAK"},
       KeepReplaced::numbered,
       nullptr},
      {"a link is no backup", {"L:D.BAK"}, KeepReplaced::numbered, nullptr},
  };
  for (const bool hard_links : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (hard_links ? "" : ", copied"));
      fs::remove_all(m_dir);
      fs::create_directory(m_dir);
      m_os.fail_link = hard_links ? SysError::none : SysError::access_denied;
      std::set<std::string> expected;
      for (const std::string& entry : row.there) {
        make(entry);
        expected.insert(entry.substr(2));
      }
      if (fs::exists(path("ELSEWHERE"))) {
        expected.insert("ELSEWHERE");
      }
      const Status kept = keep_numbered(m_os, path("D.BAK"), "D.BAK", row.keep);
      EXPECT_TRUE(kept.ok()) << kept.report();
      EXPECT_EQ(kept.report(), "");
      if (row.kept != nullptr) {
        expected.insert(row.kept);
        EXPECT_EQ(read_file(path(row.kept)), "D.BAK");
        EXPECT_EQ(fs::hard_link_count(path("D.BAK")), hard_links ? 2u : 1u);
      }
      EXPECT_EQ(names_in(m_dir), expected);
    }
  }
}

// The backup is replaced only once the old one is kept: a failure to keep
// it is the copy's, and the old backup stays.
// Where names differ in letter case only, the numbered names of another
// run's spelling are the backup's own: they count for the next number and
// for whether numbered ones exist.
TEST_F(KeepNumbered, NumberedNamesInOtherLettersCountWhereCaseIsNoDifference) {
  m_os.names_ignore_case = true;
  for (const KeepReplaced keep :
       {KeepReplaced::existing, KeepReplaced::numbered}) {
    SCOPED_TRACE(static_cast<int>(keep));
    fs::remove_all(m_dir);
    fs::create_directory(m_dir);
    make("F:D.BAK");
    make("F:d.bak.~2~");
    const Status kept = keep_numbered(m_os, path("D.BAK"), "D.BAK", keep);
    EXPECT_TRUE(kept.ok()) << kept.report();
    EXPECT_EQ(read_file(path("D.BAK.~3~")), "D.BAK");
    EXPECT_EQ(names_in(m_dir),
              (std::set<std::string>{"D.BAK", "d.bak.~2~", "D.BAK.~3~"}));
  }
}

TEST_F(KeepNumbered, AFailureToKeepIsTheCopysFailure) {
  write_file(path("SOURCE"), "new");
  write_file(path("D.BAK"), "old");
  m_os.fail_link = SysError::access_denied;
  // The new backup is written; the copy of the old one meets a full disk.
  m_os.write_budget = 3;
  CopyTerms terms;
  terms.keep_replaced = KeepReplaced::numbered;
  const Status copied = copy_file(m_os, names("SOURCE", "D.BAK"), terms);
  EXPECT_FALSE(copied.ok());
  EXPECT_EQ(copied.kind(), FailureKind::disk_full);
  EXPECT_EQ(copied.report(), "Insufficient disk space - D.BAK.~1~");
  EXPECT_EQ(read_file(path("D.BAK")), "old");
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"SOURCE", "D.BAK"}));

  m_os.write_budget = -1;
  EXPECT_TRUE(took(copy_file(m_os, names("SOURCE", "D.BAK"), terms)))
      << m_message;
  EXPECT_EQ(read_file(path("D.BAK")), "new");
  EXPECT_EQ(read_file(path("D.BAK.~1~")), "old");
}

}  // namespace
}  // namespace veldrix
