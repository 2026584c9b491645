// What COPY keeps of a replaced file where files have POSIX owners and
// permission bits; built on POSIX only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "services/command_interpreter.h"
#include "services/console.h"
#include "services/keyboard.h"
#include "testing/fake_os.h"
#include "testing/test_temp_dir.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// Runs COPY against real files in a temporary directory. The fake system fakes only the console
// side and passes file calls on, so modes, owners and inodes are the disk's own.
class PosixCopy : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return m_dir + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // Looks at the entry itself without following a symbolic link. A failed lookup marks the test as
  // failed but does not stop it; the caller then gets the status as the lookup left it.
  FileStatus status(const std::string& name) const {
    FileStatus result;
    EXPECT_EQ(system_os().link_status(path(name), &result), SysError::none)
        << name;
    return result;
  }
  // Builds a fresh console, keyboard and interpreter for each command, so only m_os and the
  // directory carry over between runs.
  CommandResult run(const std::string& line) {
    Console console(m_os);
    Keyboard keyboard(m_os, console.input_is_console());
    const Drives drives(m_os);
    CommandInterpreter interpreter(m_os, drives, console, keyboard);
    return interpreter.run_command(line);
  }

  // Must stay declared before m_dir, which is initialized from its path.
  TestTempDir m_temp{"vcp."};
  std::string m_dir = m_temp.path();
  FakeOs m_os;
};

TEST_F(PosixCopy, CopyReplacesAtomicallyKeepingModeAndOwner) {
  write("SOURCE", "new contents\r\n");
  write("DEST", "old contents, somewhat longer\r\n");
  // Set explicitly so that the mode check below does not rest on the umask.
  fs::permissions(path("DEST"), static_cast<fs::perms>(0640));
  // Giving a file to another owner generally needs root, so the ownership checks run only then.
  bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown(path("DEST").c_str(), 4321, 4322), 0);
  }
  FileStatus before = status("DEST");

  // The lower-case spelling must find the existing DEST.
  EXPECT_EQ(run("COPY " + path("SOURCE") + " " + path("dest") + " >NUL"),
            CommandResult::succeeded);
  EXPECT_EQ(m_os.errors, "");
  EXPECT_EQ(read("DEST"), "new contents\r\n");
  FileStatus after = status("DEST");
  // A new inode shows that another file took over the name, rather than the old one being
  // rewritten in place.
  EXPECT_NE(after.inode, before.inode);
  EXPECT_EQ(after.mode, 0640u);
  if (as_root) {
    EXPECT_EQ(after.uid, 4321u);
    EXPECT_EQ(after.gid, 4322u);
  }
  // The exact listing catches a leftover temporary file or a second entry spelt "dest".
  EXPECT_EQ(listing(), (std::set<std::string>{"SOURCE", "DEST"}));
}

}  // namespace
}  // namespace veldrix
