#include "files/folder_flushes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/replacing_copy.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

using Folders = std::vector<std::string>;

class Flushes : public InTestDirectory {
 protected:
  Flushes() : InTestDirectory("vff.") {
    std::filesystem::create_directory(path("A"));
    std::filesystem::create_directory(path("B"));
  }
  FakeOs m_os;
};

// A folder waits for the flush that covers it: one flush for any number
// of renames in it, and none before the run asks for it.
TEST_F(Flushes, AFolderWaitsAndIsFlushedOnce) {
  FolderFlushes flushes(m_os);
  EXPECT_TRUE(flushes.flush_later(path("A"), "DIR01").report().empty());
  EXPECT_TRUE(flushes.flush_later(path("A"), "DIR02").report().empty());
  EXPECT_EQ(m_os.synced_directories, Folders{});
  EXPECT_TRUE(flushes.flush().report().empty());
  EXPECT_EQ(m_os.synced_directories, Folders{path("A")});
  EXPECT_TRUE(flushes.flush().report().empty());
  EXPECT_EQ(m_os.synced_directories, Folders{path("A")});
}

// A rename in another folder flushes the folder that waited first, so at
// most one folder is ever behind; one that is still waiting when the
// flushes go is flushed then, and "" is the working directory.
TEST_F(Flushes, AnotherFolderFlushesTheOneThatWaited) {
  {
    FolderFlushes flushes(m_os);
    EXPECT_TRUE(flushes.flush_later(path("A"), "A\\DIR01").report().empty());
    EXPECT_TRUE(flushes.flush_later(path("B"), "B\\DIR01").report().empty());
    EXPECT_EQ(m_os.synced_directories, Folders{path("A")});
    EXPECT_TRUE(flushes.flush_later("", "DIR01").report().empty());
  }
  EXPECT_EQ(m_os.synced_directories, (Folders{path("A"), path("B"), "."}));
}

// A flush that fails is told as a copy's is, naming the copy whose folder
// waited; a file system that flushes no folders is passed over.
TEST_F(Flushes, AFailedFlushIsToldAsTheCopysWas) {
  FolderFlushes flushes(m_os);
  m_os.fail_sync_directory = SysError::io_error;
  EXPECT_TRUE(flushes.flush_later(path("A"), "A\\DIR01").report().empty());
  EXPECT_EQ(flushes.flush_later(path("B"), "B\\DIR01").report(),
            "Copied, but its directory could not be flushed to disk - "
            "A\\DIR01");
  m_os.fail_sync_directory = SysError::unsupported;
  EXPECT_TRUE(flushes.flush().report().empty());
}

// A copy given the flushes leaves its folder waiting; what it replaced is
// in place all the same.
TEST_F(Flushes, ACopyLeavesItsFolderWaiting) {
  write("A/NEW", "new");
  write("A/OLD", "old");
  FolderFlushes flushes(m_os);
  CopyTerms terms;
  terms.flush_folder_later = &flushes;
  const std::string source = path("A/NEW");
  const std::string destination = path("A/OLD");
  EXPECT_TRUE(
      copy_file(m_os, CopyNames{source, destination, "NEW", "OLD"}, terms)
          .ok());
  EXPECT_EQ(read("A/OLD"), "new");
  EXPECT_EQ(m_os.synced_directories, Folders{});
  EXPECT_TRUE(flushes.flush().report().empty());
  EXPECT_EQ(m_os.synced_directories, Folders{path("A") + "/"});
}

}  // namespace
}  // namespace veldrix
