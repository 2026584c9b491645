#include "files/new_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

// The system, but a lock on a copy's new file is refused as a file system
// without locks refuses it.
class NewFilesUnlockable final : public OsWrapper {
 public:
  explicit NewFilesUnlockable(FakeOs& fake)
      : OsWrapper(static_cast<Os&>(fake)), m_fake(fake) {}

  SysError lock_file(int handle) override {
    if (m_fake.path_of(handle).find(".veldrix-copy") != std::string::npos) {
      return SysError::unsupported;
    }
    return OsWrapper::lock_file(handle);
  }

 private:
  FakeOs& m_fake;
};

class NewFileTest : public InTestDirectory {
 protected:
  NewFileTest() : InTestDirectory("vnf") {}
  std::string directory() const { return m_dir + "/"; }

  FakeOs m_os;
};

// A new file nobody holds locked is a killed run's leftover to every other
// copy beside it: it is locked from the moment it is made, and a sweep
// leaves it alone.
TEST_F(NewFileTest, ANewFileIsLockedAndTheSweepLeavesIt) {
  NewFile file(m_os);
  ASSERT_EQ(file.create(directory(), "DIR01"), SysError::none);
  int other = -1;
  ASSERT_EQ(system_os().open_read(file.path(), &other), SysError::none);
  EXPECT_EQ(system_os().lock_file(other), SysError::locked);
  EXPECT_EQ(system_os().close_file(other), SysError::none);
  remove_leftovers(m_os, directory(), "DIR01");
  EXPECT_EQ(listing().count(last_name_of(file.path())), 1u);
}

// Where the system will not lock it, no new file is made at all: one left
// unlocked would be taken for a leftover, and removed under the copy.
TEST_F(NewFileTest, ANewFileThatCannotBeLockedIsNotMade) {
  NewFilesUnlockable os(m_os);
  NewFile file(os);
  EXPECT_EQ(file.create(directory(), "DIR01"), SysError::unsupported);
  EXPECT_EQ(file.handle(), -1);
  EXPECT_EQ(listing(), std::set<std::string>{});
}

// Another copy's sweep that takes the new file's lock first (between its
// making and its lock) removes it as a leftover: the copy takes another
// name, and holds that one.
TEST_F(NewFileTest, ANameASweepTookFirstIsLeftToIt) {
  int swept = -1;
  std::string swept_path;
  m_os.before_lock = [&](const std::string& path) {
    if (swept >= 0 || path.find(".veldrix-copy") == std::string::npos) {
      return;
    }
    swept_path = path;
    ASSERT_EQ(system_os().open_write(path, &swept), SysError::none);
    ASSERT_EQ(system_os().lock_file(swept), SysError::none);
    ASSERT_EQ(system_os().remove_file(path), SysError::none);
  };
  NewFile file(m_os);
  ASSERT_EQ(file.create(directory(), "DIR01"), SysError::none);
  EXPECT_NE(file.path(), swept_path);
  int other = -1;
  ASSERT_EQ(system_os().open_read(file.path(), &other), SysError::none);
  EXPECT_EQ(system_os().lock_file(other), SysError::locked);
  EXPECT_EQ(system_os().close_file(other), SysError::none);
  // The swept file is gone once the sweep lets go of it (on Windows a
  // file removed while open stays until then).
  EXPECT_EQ(system_os().close_file(swept), SysError::none);
  EXPECT_EQ(listing(), std::set<std::string>{last_name_of(file.path())});
}

}  // namespace
}  // namespace veldrix
