#include "files/replacing_copy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/background_copy.h"
#include "files/numbered_backups.h"
#include "testing/copy_in_directory.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "testing/unprivileged.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// Another program writes the destination between the copy and its rename
// (here while the new file is flushed, the last step before the rename):
// what it wrote stays, and the copy says why it was not made.
TEST_F(CopyInDirectory, DestinationChangedJustBeforeTheRenameIsNotReplaced) {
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
    empty_directory();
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
TEST_F(CopyInDirectory, LinkedDestinationsLeaveEveryOtherFileAsItWas) {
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
TEST_F(CopyInDirectory, ALinkTargetWithADriveLetterIsRelativeOnPosix) {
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
TEST_F(CopyInDirectory,
       NewDestinationTakesTheSourcesBitsAndAnOldOneKeepsItsOwn) {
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
TEST_F(CopyInDirectory, AReplacementThatWouldChangeTheOwnerIsNotMade) {
  constexpr std::uint32_t k_other = 4321;
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  int handle = -1;
  ASSERT_EQ(system_os().open_write(path("DEST"), &handle), SysError::none);
  EXPECT_EQ(
      system_os().set_owner_and_mode(handle, k_other, status("DEST").gid, 0664),
      SysError::none);
  EXPECT_EQ(system_os().close_file(handle), SysError::none);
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

// A FileDir's own backup follows its FileDir, not the file it replaces:
// a run as root that replaces a backup somebody else left gives the new
// one to the FileDir's owner and group, and so does the numbered backup
// the old one becomes, so the owner's own runs replace them later.
TEST_F(CopyInDirectory, ABackupTakesTheOwnerOfItsFileDir) {
  if (!running_as_root()) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  write_file(path("DIR01"), "new");
  write_file(path("DIR01.BAK"), "old");
  give_to(path("DIR01"), 4321, 4322);
  FileStatus filedir = status("DIR01");
  CopyTerms terms;
  terms.owner_from = &filedir;
  terms.set_aside_replaced = true;
  for (const char* name : {"DIR01.BAK", "NEW.BAK"}) {
    SCOPED_TRACE(name);
    ReplacingCopy copy(m_os, names("DIR01", name), terms);
    EXPECT_TRUE(copy.open_source() && copy.check_destination() &&
                copy.write_beside() && copy.flush() && copy.put_in_place())
        << copy.status().report();
    EXPECT_EQ(read_file(path(name)), "new");
    EXPECT_EQ(status(name).uid, 4321u);
    EXPECT_EQ(status(name).gid, 4322u);
    if (!copy.set_aside().empty()) {
      EXPECT_TRUE(took(end_set_aside(m_os, copy.set_aside(), path(name), name,
                                     KeepReplaced::numbered, true, nullptr,
                                     &filedir)));
    }
  }
  EXPECT_EQ(read_file(path("DIR01.BAK.~1~")), "old");
  EXPECT_EQ(status("DIR01.BAK.~1~").uid, 4321u);
  EXPECT_EQ(status("DIR01.BAK.~1~").gid, 4322u);
  // Any other destination keeps the owner of what it replaces.
  write_file(path("OTHER"), "other");
  EXPECT_TRUE(copy("DIR01", "OTHER")) << m_message;
  EXPECT_EQ(status("OTHER").uid, 0u);
}

// A backup the run may not write, left by a run as another user (root):
// the report names its owner and the way out, and nothing is replaced.
TEST_F(CopyInDirectory, ABackupOfAnotherUserSaysWhoseItIs) {
  if (!running_as_root()) {
    GTEST_SKIP() << "needs a file of another user than the one who runs";
  }
  write_file(path("DIR01"), "new");
  write_file(path("DIR01.BAK"), "root's");
  give_to_unprivileged(m_dir);
  give_to_unprivileged(path("DIR01"));
  const FileStatus filedir = status("DIR01");
  run_unprivileged([&] {
    CopyTerms terms;
    terms.owner_from = &filedir;
    EXPECT_FALSE(took(copy_file(m_os, names("DIR01", "DIR01.BAK"), terms)));
    const std::string uid = std::to_string(k_unprivileged_uid);
    EXPECT_EQ(m_message, "Access denied - DIR01.BAK belongs to uid 0, this "
                         "run is uid " +
                             uid +
                             ": give it to the FileDir's owner (as root: "
                             "chown " +
                             uid + " DIR01.BAK), or run once as root, which "
                                   "does");
  });
  EXPECT_EQ(read_file(path("DIR01.BAK")), "root's");
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"DIR01", "DIR01.BAK"}));
}

// Once the rename is done the copy is done: a directory that cannot be
// flushed afterwards is said, not taken for a failed copy.
TEST_F(CopyInDirectory,
       DirectoryThatCannotBeFlushedAfterTheRenameIsPassedOver) {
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
// still running holds, nor any file whose name is not of that exact form.
// Old files that replaces set aside are no leftovers of a copy: they stay.
TEST_F(CopyInDirectory, LeftoversOfKilledCopiesGoAndCopiesInProgressStay) {
  write_file(path("SOURCE"), "new");
  write_file(path("DEST"), "old");
  write_file(path(".DEST.veldrix-copy7.tmp"), "half");
  write_file(path(".DEST.veldrix-copy8.tmp"), "being written");
  std::set<std::string> not_ours{
      ".DEST.veldrix-copy.tmp", ".DEST.VELDRIX-COPY9.TMP",
      ".DEST.copy7.tmp",        ".OTHER.veldrix-copy9.tmp",
      ".DEST.veldrix-old4.tmp", ".DEST.veldrix-aside1.tmp"};
  for (const std::string& name : not_ours) {
    write_file(path(name), "somebody's");
  }
  // The destination's own name in other letters is that name where the
  // file system finds names in any case.
  write_file(path(".dest.veldrix-copy9.tmp"), "half");
  if (system_os().names_are_case_sensitive()) {
    not_ours.insert(".dest.veldrix-copy9.tmp");
  }
  int held = -1;
  ASSERT_EQ(system_os().open_write(path(".DEST.veldrix-copy8.tmp"), &held),
            SysError::none);
  ASSERT_EQ(system_os().lock_file(held), SysError::none);
  EXPECT_TRUE(copy("SOURCE", "DEST")) << m_message;
  EXPECT_EQ(system_os().close_file(held), SysError::none);
  std::set<std::string> expected = not_ours;
  expected.insert({"SOURCE", "DEST", ".DEST.veldrix-copy8.tmp"});
  EXPECT_EQ(names_in(m_dir), expected);
}

// The new file a copy writes is locked from its making on: a second copy
// to the same name, meanwhile, takes it for no leftover and leaves it be.
TEST_F(CopyInDirectory, ACopysNewFileIsNoLeftoverOfAnother) {
  write_file(path("SOURCE"), "new");
  write_file(path("OTHER"), "other");
  write_file(path("DEST"), "old");
  bool second_done = false;
  m_os.before_sync = [&](const std::string& synced) {
    if (!second_done &&
        synced.find("/.DEST.veldrix-copy") != std::string::npos) {
      second_done = true;
      const std::string first = synced.substr(synced.rfind('/') + 1);
      EXPECT_TRUE(copy("OTHER", "DEST")) << m_message;
      EXPECT_EQ(names_in(m_dir).count(first), 1u) << first;
    }
  };
  EXPECT_TRUE(copy("SOURCE", "DEST")) << m_message;
  EXPECT_TRUE(second_done);
  EXPECT_EQ(read_file(path("DEST")), "new");
  EXPECT_EQ(names_in(m_dir),
            (std::set<std::string>{"SOURCE", "OTHER", "DEST"}));
}

// The system replaced the destination in two steps and failed between
// them (scripted here: the old file moved aside, and the rename refused).
// The old file takes its name again where the name is free; where another
// program took it meanwhile, a note names the side file that holds it.
// Neither a sharing conflict nor a name taken is reported as a refusal of
// access, which it is not.
TEST_F(CopyInDirectory, OldFileLeftAsideByAFailedReplaceIsPutBackOrNamed) {
  struct Row {
    const char* what;
    const char* theirs;  // what another program puts at the name; null: none
    const char* left;    // the destination afterwards
    bool named;          // a note names the side file, which stays
    SysError refused;    // what the system said of the move in
    const char* report;
  };
  const Row rows[] = {
      {"name free", nullptr, "old", false, SysError::locked,
       "Sharing violation - DEST"},
      {"name taken meanwhile", "theirs", "theirs", true, SysError::exists,
       "File exists - DEST"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& name : names_in(m_dir)) {
      fs::remove(path(name));
    }
    write_file(path("SOURCE"), "new");
    write_file(path("DEST"), "old");
    FakeOs os;
    os.side_files = true;
    os.fail_rename = row.refused;
    os.before_rename = [&](const std::string&, const std::string& to) {
      fs::rename(to, path(".DEST.veldrix-old1.tmp"));
      if (row.theirs != nullptr) {
        write_file(to, row.theirs);
      }
    };
    m_source_word = "SOURCE";
    m_destination_word = "DEST";
    const Status copied = copy_file(os, names("SOURCE", "DEST"), CopyTerms{});
    EXPECT_FALSE(copied.ok());
    EXPECT_EQ(copied.report(), row.report);
    EXPECT_EQ(read_file(path("DEST")), row.left);
    std::set<std::string> expected{"SOURCE", "DEST"};
    if (row.named) {
      expected.insert(".DEST.veldrix-old1.tmp");
      EXPECT_EQ(read_file(path(".DEST.veldrix-old1.tmp")), "old");
      EXPECT_EQ(os.errors, "veldrix: the old file of 'DEST' is kept as '" +
                               path(".DEST.veldrix-old1.tmp") +
                               "': another file took its name while it stood "
                               "aside\n");
    } else {
      EXPECT_EQ(os.errors, "");
    }
    EXPECT_EQ(names_in(m_dir), expected);
  }
}

// The caller's own file, written through a handle it keeps, as a pass
// writes its temporary file: `own` gets the handle and the file's status.
class OwnSource : public CopyInDirectory {
 protected:
  void write_own(const std::string& name, const std::string& bytes) {
    ASSERT_EQ(m_os.create_exclusive(path(name), 0644, &m_own.handle),
              SysError::none);
    std::size_t put = 0;
    ASSERT_EQ(m_os.write_file(m_own.handle, bytes.data(), bytes.size(), &put),
              SysError::none);
    ASSERT_EQ(m_os.handle_status(m_own.handle, &m_own.written), SysError::none);
  }
  void TearDown() override {
    if (m_own.handle >= 0) {
      EXPECT_EQ(m_os.close_file(m_own.handle), SysError::none);
    }
  }
  Status copy_own(const std::string& source, const std::string& destination,
                  const FileStatus* must_be,
                  std::function<bool()> before_rename = nullptr) {
    CopyTerms terms;
    terms.destination_must_be = must_be;
    terms.own_source = &m_own;
    terms.before_rename = std::move(before_rename);
    return copy_file(m_os, names(source, destination), terms);
  }

  OwnFile m_own;
};

// Where it can, the copy puts the caller's own file itself in place: it is
// flushed first, takes the bits, owner and group of the file it replaces,
// and its name is gone; no other file is made.
TEST_F(OwnSource, TheCallersOwnFileTakesTheDestinationsPlaceItself) {
  write_file(path("DEST"), "old\r\n");
  fs::permissions(path("DEST"), static_cast<fs::perms>(0640));
  if (running_as_root()) {
    give_to(path("DEST"), 4321, 4322);
  }
  const FileStatus opened = status("DEST");
  write_own("TMP", "cleaned\r\n");
  std::vector<std::string> synced;
  m_os.before_sync = [&](const std::string& file) { synced.push_back(file); };
  EXPECT_TRUE(took(copy_own("TMP", "DEST", &opened))) << m_message;
  EXPECT_TRUE(m_own.renamed);
  EXPECT_EQ(synced, std::vector<std::string>{path("TMP")});
  EXPECT_EQ(read_file(path("DEST")), "cleaned\r\n");
  const FileStatus now = status("DEST");
  EXPECT_TRUE(same_file(now, m_own.written));
  EXPECT_EQ(now.mode, opened.mode);
  EXPECT_EQ(now.uid, opened.uid);
  EXPECT_EQ(now.gid, opened.gid);
  EXPECT_EQ(names_in(m_dir), std::set<std::string>{"DEST"});
}

// Where a rename cannot serve, the copy is made as always, from what the
// source's name holds, and the caller's file stays where it is: a
// destination reached through a symbolic link (its target is replaced) or
// of several names, a source in another folder, of several names, written
// since the caller had written it, or whose name names another file now.
TEST_F(OwnSource, ElseTheCopyIsMadeAndTheFileStays) {
  struct Row {
    const char* what;
    const char* source;  // the name of the caller's file
    std::function<void()> make;
    const char* replaced;   // the file that gets the copy
    const char* copied;     // what it then holds
    const char* unchanged;  // another file that keeps "old\r\n"; null: none
  };
  const Row rows[] = {
      {"a symbolic link", "TMP",
       [this] {
         fs::rename(path("DEST"), path("REAL"));
         fs::create_symlink("REAL", path("DEST"));
       },
       "REAL", "cleaned\r\n", nullptr},
      {"a destination of two names", "TMP",
       [this] { fs::create_hard_link(path("DEST"), path("LNK")); }, "DEST",
       "cleaned\r\n", "LNK"},
      {"another folder", "SUB/TMP", [] {}, "DEST", "cleaned\r\n", nullptr},
      {"a source of two names", "TMP",
       [this] { fs::create_hard_link(path("TMP"), path("LNK")); }, "DEST",
       "cleaned\r\n", nullptr},
      {"written since", "TMP",
       [this] {
         std::size_t put = 0;
         EXPECT_EQ(m_os.write_file(m_own.handle, "more\r\n", 6, &put),
                   SysError::none);
       },
       "DEST", "cleaned\r\nmore\r\n", nullptr},
      {"its name another file's", "TMP",
       [this] {
         write_file(path("OTHER"), "other\r\n");
         fs::rename(path("OTHER"), path("TMP"));
       },
       "DEST", "other\r\n", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    empty_directory();
    if (m_own.handle >= 0) {
      EXPECT_EQ(m_os.close_file(m_own.handle), SysError::none);
    }
    m_own = OwnFile{};
    fs::create_directory(path("SUB"));
    write_file(path("DEST"), "old\r\n");
    write_own(row.source, "cleaned\r\n");
    row.make();
    FileStatus opened;
    ASSERT_EQ(system_os().file_status(path("DEST"), &opened), SysError::none);
    EXPECT_TRUE(took(copy_own(row.source, "DEST", &opened))) << m_message;
    EXPECT_FALSE(m_own.renamed);
    EXPECT_EQ(read_file(path(row.replaced)), row.copied);
    EXPECT_FALSE(same_file(status(row.replaced), m_own.written));
    EXPECT_TRUE(fs::exists(path(row.source)));
    if (row.unchanged != nullptr) {
      EXPECT_EQ(read_file(path(row.unchanged)), "old\r\n");
    }
    for (const std::string& name : names_in(m_dir)) {
      EXPECT_NE(name.front(), '.') << name;
    }
  }
}

// The caller's file goes into place only while its name names it: a file
// that another program put there after the flush is not what was flushed,
// and nothing is replaced. A destination whose owner the file could not
// be given is refused as a copy's always is.
TEST_F(OwnSource, NothingIsReplacedByAFileThatIsNotTheOneFlushed) {
  struct Row {
    const char* what;
    std::function<void()> change;  // just before the rename
    const char* left;              // what the name TMP holds afterwards
  };
  const Row rows[] = {
      {"another file takes its name",
       [this] {
         write_file(path("OTHER"), "other\r\n");
         fs::rename(path("OTHER"), path("TMP"));
       },
       "other\r\n"},
      {"written to after its flush",
       [this] {
         std::size_t put = 0;
         EXPECT_EQ(m_os.write_file(m_own.handle, "more\r\n", 6, &put),
                   SysError::none);
       },
       "cleaned\r\nmore\r\n"},
      {"given a second name",
       [this] { fs::create_hard_link(path("TMP"), path("LNK")); },
       "cleaned\r\n"},
  };
  FileStatus opened;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    empty_directory();
    if (m_own.handle >= 0) {
      EXPECT_EQ(m_os.close_file(m_own.handle), SysError::none);
    }
    m_own = OwnFile{};
    write_file(path("DEST"), "old\r\n");
    opened = status("DEST");
    write_own("TMP", "cleaned\r\n");
    EXPECT_FALSE(took(copy_own("TMP", "DEST", &opened, [&] {
      row.change();
      return true;
    })));
    EXPECT_EQ(m_message, "Changed by another program - TMP");
    EXPECT_FALSE(m_own.renamed);
    EXPECT_EQ(read_file(path("DEST")), "old\r\n");
    EXPECT_EQ(read_file(path("TMP")), row.left);
  }

  if (!running_as_root()) {
    return;
  }
  empty_directory();
  write_file(path("DEST"), "old\r\n");
  EXPECT_EQ(m_os.close_file(m_own.handle), SysError::none);
  m_own = OwnFile{};
  give_to(path("DEST"), 4321, 4322);
  opened = status("DEST");
  write_own("TMP", "cleaned\r\n");
  m_os.may_give_owners = false;
  EXPECT_FALSE(took(copy_own("TMP", "DEST", &opened)));
  EXPECT_EQ(
      m_message.rfind("Owner cannot be kept - DEST belongs to uid 4321", 0), 0u)
      << m_message;
  EXPECT_FALSE(m_own.renamed);
  EXPECT_EQ(read_file(path("DEST")), "old\r\n");
  EXPECT_EQ(read_file(path("TMP")), "cleaned\r\n");
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"DEST", "TMP"}));
}

}  // namespace
}  // namespace veldrix
