// What COPY keeps of a replaced file where files have POSIX owners and
// permission bits, and how child programs are waited for where signals
// can be ignored, and which terminating signals the run takes; built on
// POSIX only.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "interp/command_interpreter.h"
#include "terminal/console.h"
#include "terminal/keyboard.h"
#include "testing/failure_checks.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

class PosixCopy : public InTestDirectory {
 protected:
  PosixCopy() : InTestDirectory("vcp.") {}
  Status run(const std::string& line) {
    Console console(m_os);
    Keyboard keyboard(m_os, console.input_is_console());
    const Drives drives(m_os);
    CommandInterpreter interpreter(m_os, drives, console, keyboard);
    return interpreter.run_command(line);
  }

  FakeOs m_os;
};

TEST_F(PosixCopy, CopyReplacesAtomicallyKeepingModeAndOwner) {
  write("SOURCE", "new contents\r\n");
  write("DEST", "old contents, somewhat longer\r\n");
  fs::permissions(path("DEST"), static_cast<fs::perms>(0640));
  bool as_root = geteuid() == 0;
  if (as_root) {
    ASSERT_EQ(chown(path("DEST").c_str(), 4321, 4322), 0);
  }
  FileStatus before = status("DEST");

  EXPECT_TRUE(
      succeeded(run("COPY " + path("SOURCE") + " " + path("dest") + " >NUL")));
  EXPECT_EQ(m_os.errors, "");
  EXPECT_EQ(read("DEST"), "new contents\r\n");
  FileStatus after = status("DEST");
  EXPECT_NE(after.inode, before.inode);
  EXPECT_EQ(after.mode, 0640u);
  if (as_root) {
    EXPECT_EQ(after.uid, 4321u);
    EXPECT_EQ(after.gid, 4322u);
  }
  EXPECT_EQ(listing(), (std::set<std::string>{"SOURCE", "DEST"}));
}

// A parent that left SIGCHLD ignored (some daemons and schedulers do)
// would have the system reap children by itself: waiting for one then
// fails although it ran, in the run and in the interpreter alike.
TEST_F(PosixCopy, InheritedIgnoredChildSignalIsPutBack) {
  write("interp", "#!/bin/sh\ntrue & wait $!\nexit $?\n");
  fs::permissions(path("interp"), fs::perms::owner_all);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &before), 0);
  system_os().let_children_be_waited_for();
  const ChildResult result = system_os().run_child(path("interp"), {"/C", "X"});
  struct sigaction now {};
  sigaction(SIGCHLD, &before, &now);
  EXPECT_EQ(result.start, ChildResult::Start::started);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

void no_restore() {}

// A run started with a terminating signal ignored (as under nohup) must
// not end by it: the signal stays ignored, while the others get the
// handler that puts the terminal back.
TEST(PosixSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
  system_os().on_terminating_signal(&no_restore);
  struct sigaction hangup {};
  struct sigaction term {};
  sigaction(SIGHUP, nullptr, &hangup);
  sigaction(SIGTERM, nullptr, &term);
  system_os().on_terminating_signal(nullptr);
  sigaction(SIGHUP, &before, nullptr);
  EXPECT_EQ(hangup.sa_handler, SIG_IGN);
  EXPECT_NE(term.sa_handler, SIG_IGN);
  EXPECT_NE(term.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace veldrix
