#include "files/folder_listings.h"

#include <gtest/gtest.h>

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

// The system below the listings, counting what it is asked to list.
class CountedListings final : public OsWrapper {
 public:
  explicit CountedListings(Os& target) : OsWrapper(target) {}
  SysError list_directory(const std::string& path,
                          std::vector<std::string>* names) override {
    ++listed;
    return OsWrapper::list_directory(path, names);
  }
  int listed = 0;
};

class Listings : public InTestDirectory {
 protected:
  Listings() : InTestDirectory("vfl.") {}

  // The names `os` gives for the test's folder, asked as `path` asks.
  std::set<std::string> names(Os& os, const std::string& path) {
    std::vector<std::string> names;
    EXPECT_EQ(os.list_directory(path, &names), SysError::none);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(),
              names.size());
    return {names.begin(), names.end()};
  }
  void make(Os& os, const std::string& name) {
    int handle = -1;
    ASSERT_EQ(os.create_exclusive(path(name), 0600, &handle), SysError::none);
    os.close_file(handle);
  }

  FakeOs m_fake;
  CountedListings m_counted{m_fake};
  FolderListings m_os{m_counted};
};

// While kept, a folder is read once, however its path is spelt, and what
// this process changes in it through the listings shows at once; what
// another program changes shows only once the listings are forgotten.
TEST_F(Listings, AKeptFolderIsReadOnceAndFollowsTheProcesssOwnChanges) {
  write("DIR01", "x");
  write("DIR01.BAK", "old");
  {
    const FolderListings::Keeping keeping(&m_os);
    EXPECT_EQ(names(m_os, m_dir), (std::set<std::string>{"DIR01", "DIR01.BAK"}));
    make(m_os, "DIR01.TMP");
    ASSERT_EQ(m_os.rename_file(path("DIR01.BAK"), path("DIR01.OLD")),
              SysError::none);
    ASSERT_EQ(m_os.link_file(path("DIR01"), path("DIR01.LNK")),
              SysError::none);
    ASSERT_EQ(m_os.move_file(path("DIR01.OLD"), path("DIR01.BAK.~1~")),
              SysError::none);
    ASSERT_EQ(m_os.remove_file(path("DIR01.LNK")), SysError::none);
    ASSERT_EQ(m_os.rename_file(path("DIR01.TMP"), path("DIR01")),
              SysError::none);
    // Another program's file.
    write("DIR02", "theirs");
    const std::set<std::string> kept{"DIR01", "DIR01.BAK.~1~"};
    EXPECT_EQ(names(m_os, m_dir), kept);
    EXPECT_EQ(names(m_os, m_dir + "/"), kept);
    EXPECT_EQ(m_counted.listed, 1);
    EXPECT_EQ(listing(), (std::set<std::string>{"DIR01", "DIR01.BAK.~1~",
                                                "DIR02"}));
  }
  EXPECT_EQ(names(m_os, m_dir),
            (std::set<std::string>{"DIR01", "DIR01.BAK.~1~", "DIR02"}));
  EXPECT_EQ(names(m_os, m_dir), listing());
  EXPECT_EQ(m_counted.listed, 3);
}

// A listing is given again only while it is sure to be true: a change
// that failed, a change through another spelling of the folder (a link to
// it), and a child program (an external COPY or DEL) each have the folder
// read anew. A link elsewhere keeps its own listing.
TEST_F(Listings, AFolderChangedOutOfSightIsReadAgain) {
  fs::create_directory(path("AREA"));
  fs::create_directory(path("OTHER"));
  fs::create_directory_symlink("AREA", path("LINKED"));
  fs::create_directory_symlink("OTHER", path("ELSEWHERE"));
  write("AREA/DIR01", "x");
  struct Row {
    const char* what;
    std::function<void()> change;
    std::set<std::string> after;
  };
  const Row rows[] = {
      {"a failed remove",
       [&] {
         write("AREA/DIR02", "theirs");
         EXPECT_NE(m_os.remove_file(path("AREA/DIR09")), SysError::none);
       },
       {"DIR01", "DIR02"}},
      {"made through a link",
       [&] { make(m_os, "LINKED/DIR01.TMP"); },
       {"DIR01", "DIR01.TMP"}},
      {"a child program",
       [&] {
         write("AREA/DIR02", "theirs");
         m_fake.child_result = {ChildResult::Start::started, 0};
         m_os.run_child("/bin/true", {});
       },
       {"DIR01", "DIR02"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* name : {"AREA/DIR02", "AREA/DIR01.TMP", "OTHER/X"}) {
      fs::remove(path(name));
    }
    write("OTHER/X", "x");
    m_counted.listed = 0;
    const FolderListings::Keeping keeping(&m_os);
    EXPECT_EQ(names(m_os, path("AREA")), (std::set<std::string>{"DIR01"}));
    EXPECT_EQ(names(m_os, path("ELSEWHERE")), (std::set<std::string>{"X"}));
    row.change();
    EXPECT_EQ(names(m_os, path("AREA")), row.after);
    EXPECT_EQ(m_counted.listed, 3);
  }
  // The link elsewhere kept its listing through the change in AREA.
  m_counted.listed = 0;
  const FolderListings::Keeping keeping(&m_os);
  names(m_os, path("ELSEWHERE"));
  make(m_os, "AREA/DIR01.TMP");
  write("OTHER/Y", "y");
  EXPECT_EQ(names(m_os, path("ELSEWHERE")), (std::set<std::string>{"X"}));
  EXPECT_EQ(m_counted.listed, 1);
}

// Unkept, and where the system finds names in any letter case or replaces
// in two steps, every look reads the folder.
TEST_F(Listings, ElseEveryLookReadsTheFolder) {
  write("DIR01", "x");
  names(m_os, m_dir);
  names(m_os, m_dir);
  EXPECT_EQ(m_counted.listed, 2);
  for (const bool any_case : {true, false}) {
    SCOPED_TRACE(any_case);
    m_fake.names_ignore_case = any_case;
    m_fake.side_files = !any_case;
    m_counted.listed = 0;
    const FolderListings::Keeping keeping(&m_os);
    names(m_os, m_dir);
    names(m_os, m_dir);
    EXPECT_EQ(m_counted.listed, 2);
  }
}

}  // namespace
}  // namespace veldrix
