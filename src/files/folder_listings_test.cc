#include "files/folder_listings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// The system below the listings, counting what it is asked to list, and
// the looks at folders.
class CountedListings final : public OsWrapper {
 public:
  explicit CountedListings(Os& target) : OsWrapper(target) {}
  SysError list_directory(const std::string& path,
                          std::vector<std::string>* names) override {
    ++listed;
    return OsWrapper::list_directory(path, names);
  }
  SysError file_status(const std::string& path, FileStatus* status) override {
    const SysError error = OsWrapper::file_status(path, status);
    looked += error == SysError::none && status->is_directory;
    return error;
  }
  int listed = 0;
  int looked = 0;
};

class Listings : public InTestDirectory {
 protected:
  Listings() : InTestDirectory("vfl.") {}

  // The names `os` gives for the folder `path`.
  std::set<std::string> names(const std::string& path) {
    std::vector<std::string> names;
    EXPECT_EQ(m_os.list_directory(path, &names), SysError::none);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(),
              names.size());
    return {names.begin(), names.end()};
  }
  void make(const std::string& name) {
    int handle = -1;
    ASSERT_EQ(m_os.create_exclusive(path(name), 0600, &handle), SysError::none);
    EXPECT_EQ(m_os.close_file(handle), SysError::none);
  }
  // Another program's file in `folder`: the folder's modification time
  // changes with it, set a second apart here, whatever the clock's grain.
  void theirs(const std::string& folder, const std::string& name) {
    write_file(folder + "/" + name, "theirs");
    fs::last_write_time(folder,
                        fs::last_write_time(folder) + std::chrono::seconds(1));
  }

  FakeOs m_fake;
  CountedListings m_counted{m_fake};
  FolderListings m_os{m_counted};
};

// An unchanged folder is read once, however its path is spelt, and what
// this process changes in it through the listings shows at once.
TEST_F(Listings, AnUnchangedFolderIsReadOnceAndFollowsTheProcesssOwnChanges) {
  write("DIR01", "x");
  write("DIR01.BAK", "old");
  EXPECT_EQ(names(m_dir), (std::set<std::string>{"DIR01", "DIR01.BAK"}));
  make("DIR01.TMP");
  ASSERT_EQ(m_os.rename_file(path("DIR01.BAK"), path("DIR01.OLD")),
            SysError::none);
  ASSERT_EQ(m_os.link_file(path("DIR01"), path("DIR01.LNK")), SysError::none);
  ASSERT_EQ(m_os.move_file(path("DIR01.OLD"), path("DIR01.BAK.~1~")),
            SysError::none);
  ASSERT_EQ(m_os.remove_file(path("DIR01.LNK")), SysError::none);
  ASSERT_EQ(m_os.rename_file(path("DIR01.TMP"), path("DIR01")), SysError::none);
  const std::set<std::string> now{"DIR01", "DIR01.BAK.~1~"};
  EXPECT_EQ(names(m_dir), now);
  EXPECT_EQ(names(m_dir + "/"), now);
  EXPECT_EQ(listing(), now);
  EXPECT_EQ(m_counted.listed, 1);
}

// What another program changes is never hidden: a folder it changed is
// read anew, also where this process changes it afterwards, and so is one
// changed by a call that failed, through another spelling of its path (a
// link to it), or by a child program (an external COPY or DEL).
TEST_F(Listings, AFolderChangedOutOfSightIsReadAgain) {
  fs::create_directory(path("AREA"));
  fs::create_directory_symlink("AREA", path("LINKED"));
  struct Row {
    const char* what;
    std::function<void()> change;
    std::set<std::string> after;
  };
  const Row rows[] = {
      {"by another program",
       [&] { theirs(path("AREA"), "DIR02"); },
       {"DIR01", "DIR02"}},
      {"by another program, then by this one",
       [&] {
         theirs(path("AREA"), "DIR02");
         make("AREA/DIR01.TMP");
       },
       {"DIR01", "DIR02", "DIR01.TMP"}},
      {"a failed remove",
       [&] {
         write("AREA/DIR02", "theirs");
         EXPECT_NE(m_os.remove_file(path("AREA/DIR09")), SysError::none);
       },
       {"DIR01", "DIR02"}},
      {"made through a link",
       [&] { make("LINKED/DIR01.TMP"); },
       {"DIR01", "DIR01.TMP"}},
      {"a child program",
       [&] {
         write("AREA/DIR02", "theirs");
         m_fake.child_result = {ChildResult::Start::started, 0};
         EXPECT_EQ(m_os.run_child("/bin/true", {}).start,
                   ChildResult::Start::started);
       },
       {"DIR01", "DIR02"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& entry : fs::directory_iterator(path("AREA"))) {
      fs::remove(entry.path());
    }
    write("AREA/DIR01", "x");
    m_counted.listed = 0;
    EXPECT_EQ(names(path("AREA")), (std::set<std::string>{"DIR01"}));
    row.change();
    EXPECT_EQ(names(path("AREA")), row.after);
    EXPECT_EQ(names(path("AREA")), row.after);
    EXPECT_EQ(m_counted.listed, 2);
  }
}

// Within a step a folder is looked at once; what this process changes in
// it the listing follows, and a change it could not follow (through
// another spelling of the folder's path) has the folder looked at again.
// Another program's change shows from the next step on, and outside steps
// every listing asked for is looked at first.
TEST_F(Listings, WithinAStepAFolderIsLookedAtOnce) {
  fs::create_directory(path("AREA"));
  fs::create_directory_symlink("AREA", path("LINKED"));
  write("AREA/DIR01", "x");
  m_os.begin_step();
  EXPECT_EQ(names(path("AREA")), (std::set<std::string>{"DIR01"}));
  m_counted.looked = 0;
  EXPECT_EQ(names(path("AREA")), (std::set<std::string>{"DIR01"}));
  EXPECT_EQ(m_counted.looked, 0);
  make("AREA/DIR01.TMP");
  const int around_the_change = m_counted.looked;
  EXPECT_EQ(names(path("AREA")),
            (std::set<std::string>{"DIR01", "DIR01.TMP"}));
  EXPECT_EQ(m_counted.looked, around_the_change);
  make("LINKED/DIR01.BAK");
  EXPECT_EQ(names(path("AREA")),
            (std::set<std::string>{"DIR01", "DIR01.TMP", "DIR01.BAK"}));
  theirs(path("AREA"), "DIR02");
  EXPECT_EQ(names(path("AREA")).count("DIR02"), 0u);
  m_os.begin_step();
  EXPECT_EQ(names(path("AREA")).count("DIR02"), 1u);
  m_os.end_step();
  m_counted.looked = 0;
  names(path("AREA"));
  names(path("AREA"));
  EXPECT_EQ(m_counted.looked, 2);
  EXPECT_EQ(m_counted.listed, 3);
}

// A lookup gets the names that begin with its text in any letter case and
// that its test takes, kept or not, whatever the order of the listing.
TEST_F(Listings, NamesAreFoundByHowTheyBegin) {
  for (const char* name :
       {"DIR01", "dir01.bak", "Dir010", "DIR0", "DIR02", ".DIR01.x", "A"}) {
    write(name, "x");
  }
  auto longer = [](const std::string& name) { return name.size() > 5; };
  for (Os* os : {static_cast<Os*>(&m_os), static_cast<Os*>(&m_fake)}) {
    for (int again = 0; again < 2; ++again) {
      std::vector<std::string> found;
      EXPECT_EQ(os->list_names(m_dir, "DiR01", longer, &found),
                SysError::none);
      EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
                (std::set<std::string>{"dir01.bak", "Dir010"}));
      EXPECT_EQ(os->list_names(
                    m_dir, "", [](const std::string&) { return true; },
                    &found),
                SysError::none);
      EXPECT_EQ(found.size(), 7u);
    }
  }
  // Read once where listings are kept.
  if (m_fake.names_are_case_sensitive() && !m_fake.makes_side_files()) {
    EXPECT_EQ(m_counted.listed, 1);
  }
}

// Only the folders looked at last are kept, so that a run through many
// folders holds no more than a few listings.
TEST_F(Listings, OnlyAFewFoldersAreKept) {
  for (const char* folder : {"A", "B", "C", "D", "E"}) {
    fs::create_directory(path(folder));
  }
  names(path("A"));
  names(path("B"));
  names(path("A"));
  for (const char* folder : {"C", "D", "E"}) {
    names(path(folder));
  }
  EXPECT_EQ(m_counted.listed, 5);
  names(path("A"));
  EXPECT_EQ(m_counted.listed, 5);
  names(path("B"));
  EXPECT_EQ(m_counted.listed, 6);
}

// Where the system finds names in any letter case or replaces in two
// steps, every look reads the folder.
TEST_F(Listings, ElseEveryLookReadsTheFolder) {
  write("DIR01", "x");
  for (const bool any_case : {true, false}) {
    SCOPED_TRACE(any_case);
    m_fake.names_ignore_case = any_case;
    m_fake.side_files = !any_case;
    m_counted.listed = 0;
    names(m_dir);
    names(m_dir);
    EXPECT_EQ(m_counted.listed, 2);
  }
}

}  // namespace
}  // namespace veldrix
