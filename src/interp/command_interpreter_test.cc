#include "interp/command_interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/keyboard.h"
#include "testing/failure_checks.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "values/failures.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// How a command ended, as the tables say it.
enum class Ended {
  succeeded,
  failed,   // it ran, and failed
  not_run,  // its line is too long for the interpreter
};

Ended ended(const Status& status) {
  if (status.ok()) {
    return Ended::succeeded;
  }
  return status.cause() == FailureCause::command_too_long ? Ended::not_run
                                                          : Ended::failed;
}

// A console, a keyboard and an interpreter over `os`, made once `os` is
// scripted.
Status run_with(FakeOs& os, std::string_view line,
                const CommandTerms& terms = {}) {
  Console console(os);
  Keyboard keyboard(os, console.input_is_console());
  const Drives drives(os);
  CommandInterpreter interpreter(os, drives, console, keyboard);
  return interpreter.run_command(line, terms);
}

// The built-in interpreter: `os` names no COMSPEC.
Status run_builtin_command(FakeOs& os, std::string_view line,
                           const CommandTerms& terms = {}) {
  EXPECT_EQ(external_interpreter(os), std::nullopt);
  return run_with(os, line, terms);
}

TEST(RunCommand, InterpreterGetsSlashCAndTheLineAsOneArgument) {
  struct Row {
    std::string line;
    std::string handed;  // empty: the line as it is
  };
  const Row rows[] = {
      {"COPY C:\\BBS\\DIR01 C:\\BBS\\DIR01.BAK >NUL", ""},
      {"DEL  x.tmp   >NUL ", ""},
      {" \"quoted words\" ; & | $(x) `y` %PATH%", ""},
      {std::string(124, 'x'), ""},
      // Names go in DOS form, where "/" would start a switch.
      {"COPY ./DIR01 ./DIR01.BAK >NUL", "COPY .\\DIR01 .\\DIR01.BAK >NUL"},
      {"DEL /srv/bbs/DIR01.TMP >NUL", "DEL \\srv\\bbs\\DIR01.TMP >NUL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    FakeOs os;
    os.env = {"PATH=/bin", "COMSPEC=/opt/dos/4dos.com"};
    EXPECT_EQ(ended(run_with(os, row.line)), Ended::succeeded);
    ASSERT_EQ(os.children.size(), 1u);
    EXPECT_EQ(os.children[0].path, "/opt/dos/4dos.com");
    EXPECT_EQ(os.children[0].arguments,
              (std::vector<std::string>{
                  "/C", row.handed.empty() ? row.line : row.handed}));
  }
}

TEST(RunCommand, LineOver124CharactersIsNotRun) {
  struct Row {
    std::size_t length;
    bool with_comspec;
    Ended expected;
  };
  const Row rows[] = {
      {124, true, Ended::succeeded},
      {125, true, Ended::not_run},
      {300, true, Ended::not_run},
      // The built-in interpreter is not even asked: no report appears.
      {125, false, Ended::not_run},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    FakeOs os;
    if (row.with_comspec) {
      os.env = {"COMSPEC=/bin/interp"};
    }
    EXPECT_EQ(ended(run_with(os, std::string(row.length, 'x'))), row.expected);
    EXPECT_EQ(os.children.size(), row.expected == Ended::not_run ? 0u : 1u);
    EXPECT_EQ(os.errors, "");
  }
}

TEST(RunCommand, FirstEntrySpeltComspecNamesTheInterpreter) {
  struct Row {
    std::vector<std::string> env;
    const char* interpreter;  // null: the built-in one
  };
  const Row rows[] = {
      {{}, nullptr},
      {{"comspec=/bin/small"}, nullptr},
      {{"Comspec=/bin/mixed", "COMSPEC"}, nullptr},
      {{"XCOMSPEC=/bin/x", "COMSPEC =/bin/y"}, nullptr},
      {{"comspec=/bin/small", "COMSPEC=/bin/big"}, "/bin/big"},
      {{"COMSPEC=/bin/first", "COMSPEC=/bin/second"}, "/bin/first"},
      {{"COMSPEC==/bin/eq"}, "=/bin/eq"},
      // What a DOS-minded environment leaves behind means the DOS default.
      {{"COMSPEC=", "COMSPEC=/bin/second"}, nullptr},
      {{"COMSPEC=C:\\COMMAND.COM"}, nullptr},
      {{"COMSPEC=command.com"}, nullptr},
      {{"COMSPEC=/usr/dos/COMMAND.COM"}, nullptr},
      {{"COMSPEC=D:Command.Com"}, nullptr},
      {{"COMSPEC=C:\\DOS\\COMMAND.COM.BAK"}, "C:\\DOS\\COMMAND.COM.BAK"},
      {{"COMSPEC=/bin/MYCOMMAND.COM"}, "/bin/MYCOMMAND.COM"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.env));
    FakeOs os;
    os.env = row.env;
    const Status result = run_with(os, "FORMAT C:");
    if (row.interpreter == nullptr) {
      EXPECT_EQ(ended(result), Ended::failed);
      EXPECT_EQ(external_interpreter(os), std::nullopt);
      EXPECT_TRUE(os.children.empty());
      EXPECT_EQ(os.errors, "veldrix: Bad command or file name\n");
    } else {
      EXPECT_EQ(ended(result), Ended::succeeded);
      ASSERT_EQ(os.children.size(), 1u);
      EXPECT_EQ(os.children[0].path, row.interpreter);
      EXPECT_EQ(os.errors, "");
    }
  }
}

TEST(RunCommand, SystemsOwnInterpreterLeavesTheCommandsToTheBuiltInOne) {
  FakeOs os;
  os.system_interpreter = "C:\\WINDOWS\\system32\\cmd.exe";
  os.env = {"COMSPEC=C:\\WINDOWS\\system32\\cmd.exe", "COMSPEC=/bin/second"};
  EXPECT_EQ(external_interpreter(os), std::nullopt);
  EXPECT_EQ(ended(run_with(os, "FORMAT C:")), Ended::failed);
  EXPECT_TRUE(os.children.empty());
  EXPECT_EQ(os.errors, "veldrix: Bad command or file name\n");
  // Any other program is run.
  os.env = {"COMSPEC=C:\\4DOS\\4NT.EXE"};
  os.errors.clear();
  EXPECT_EQ(ended(run_with(os, "FORMAT C:")), Ended::succeeded);
  ASSERT_EQ(os.children.size(), 1u);
  EXPECT_EQ(os.children[0].path, "C:\\4DOS\\4NT.EXE");
}

TEST(RunCommand, ExitStatusZeroAloneIsSuccess) {
  struct Row {
    int exit_status;
    Ended expected;
  };
  const Row rows[] = {
      {0, Ended::succeeded},
      {1, Ended::failed},
      {255, Ended::failed},
      {-1, Ended::failed},  // killed by a signal
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.exit_status);
    FakeOs os;
    os.env = {"COMSPEC=/bin/interp"};
    os.child_result = {ChildResult::Start::started, row.exit_status};
    EXPECT_EQ(ended(run_with(os, "DEL X >NUL")), row.expected);
  }
}

TEST(RunCommand, InterpreterThatCannotStartStopsTheRun) {
  struct Row {
    ChildResult::Start start;
    SysError error;
    FailureKind kind;
    const char* reason;
  };
  const Row rows[] = {
      {ChildResult::Start::out_of_memory, SysError::out_of_memory,
       FailureKind::out_of_memory, "Insufficient memory"},
      {ChildResult::Start::failed, SysError::not_found,
       FailureKind::illegal_function_call, "File not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(failure_message(row.kind));
    FakeOs os;
    os.input_terminal = true;
    os.env = {"COMSPEC=/bin/interp"};
    os.child_result = {row.start, -1, row.error};
    Console console(os);
    Keyboard keyboard(os, true);
    const Drives drives(os);
    CommandInterpreter interpreter(os, drives, console, keyboard);
    // Given back, for the run to end in the fatal error stop.
    const Status failure = interpreter.run_command("DEL X >NUL");
    EXPECT_FALSE(failure.ok());
    EXPECT_EQ(failure.cause(), FailureCause::interpreter_not_started);
    EXPECT_EQ(failure.kind(), row.kind);
    EXPECT_EQ(failure.step().segment, 0x1400);
    EXPECT_EQ(os.errors,
              "veldrix: the command interpreter '/bin/interp' that COMSPEC "
              "names could not be started (" +
                  std::string(row.reason) +
                  "); remove COMSPEC from the environment to use the "
                  "built-in one\n");
    // The fatal stop that follows finds the keyboard as the run had it.
    EXPECT_TRUE(os.raw);
  }
}

TEST(RunCommand, TerminalIsHandedOverWhileOthersWriteToIt) {
  FakeOs os;
  os.input_terminal = true;
  os.output_terminal = true;
  os.env = {"COMSPEC=/bin/interp"};
  Console console(os);
  Keyboard keyboard(os, true);
  const Drives drives(os);
  CommandInterpreter interpreter(os, drives, console, keyboard);
  ASSERT_TRUE(os.raw);
  bool raw_in_child = true;
  std::size_t output_before = os.output.size();
  std::size_t output_in_child = 0;
  os.on_child = [&](const std::string&, const std::vector<std::string>&) {
    raw_in_child = os.raw;
    output_in_child = os.output.size();
  };
  EXPECT_TRUE(succeeded(interpreter.run_command("DEL X >NUL")));
  EXPECT_FALSE(raw_in_child);
  EXPECT_TRUE(os.raw);
  // The console put the terminal back before the child, and set it up
  // again afterwards.
  EXPECT_GT(output_in_child, output_before);
  EXPECT_GT(os.output.size(), output_in_child);

  // The built-in interpreter hands the terminal over only to report a
  // failure on standard error. (The environment is read once, when an
  // interpreter is made.)
  os.env.clear();
  CommandInterpreter built_in(os, drives, console, keyboard);
  int changes = os.raw_changes;
  EXPECT_EQ(ended(built_in.run_command("DEL  ")), Ended::failed);
  EXPECT_EQ(os.raw_changes, changes + 2);
  EXPECT_TRUE(os.raw);
  changes = os.raw_changes;
  EXPECT_EQ(ended(built_in.run_command("   ")), Ended::succeeded);
  EXPECT_EQ(os.raw_changes, changes);
}

// A temporary directory with helpers to look at it.
class InDirectory : public InTestDirectory {
 protected:
  InDirectory() : InTestDirectory("vci.") {}
};

// The interpreter named by COMSPEC really runs, directly and not through
// a shell that would read the line a second time.
class RealInterpreter : public InDirectory {
 protected:
  // Writes `body` as a shell script called "interp". The execute permission is needed because the
  // script is started directly, as a program.
  void make_interpreter(const std::string& body) const {
    write("interp", "#!/bin/sh\n" + body);
    fs::permissions(path("interp"), fs::perms::owner_all);
  }
};

TEST_F(RealInterpreter, ArgumentsArriveUnchanged) {
  make_interpreter("for a in \"$@\"; do printf '%s\\n' \"$a\" >>" +
                   path("log") + "; done\nprintf '%s\\n' \"$PATH\" >" +
                   path("path") + "\n");
  const std::string line = "COPY a;b & touch " + path("P1") + " $(touch " +
                           path("P2") + ") `touch " + path("P3") +
                           "` \"q\" >NUL";
  ASSERT_LE(line.size(), 124u);
  FakeOs os;
  os.env = {"COMSPEC=" + path("interp")};
  os.real_children = true;
  EXPECT_EQ(ended(run_with(os, line)), Ended::succeeded);
  std::string handed = line;
  std::replace(handed.begin(), handed.end(), '/', '\\');
  EXPECT_EQ(read("log"), "/C\n" + handed + "\n");
  EXPECT_EQ(listing(), (std::set<std::string>{"interp", "log", "path"}));

  // The child has the run's environment, as the run reads it.
  const char* search_path = std::getenv("PATH");
  if (search_path != nullptr) {
    EXPECT_EQ(read("path"), std::string(search_path) + "\n");
    std::vector<std::string> env = system_os().environment();
    EXPECT_NE(
        std::find(env.begin(), env.end(), std::string("PATH=") + search_path),
        env.end());
  }
}

TEST_F(RealInterpreter, ExitStatusAndStartFailures) {
  make_interpreter("[ \"$1\" = /C ] && exit 3\nexit \"$1\"\n");
  // posix_spawn reports a program that cannot be executed itself, rather
  // than as an exit status of 127.
  write("plain", "#!/bin/sh\nexit 0\n");
  fs::permissions(path("plain"),
                  fs::perms::owner_read | fs::perms::owner_write);
  write("garbage", std::string("\177ELF\001\002", 6));
  fs::permissions(path("garbage"), fs::perms::owner_all);
  fs::create_directory(path("dir"));

  EXPECT_EQ(system_os().run_child(path("interp"), {"0"}).exit_status, 0);
  ChildResult seven = system_os().run_child(path("interp"), {"7"});
  EXPECT_EQ(seven.start, ChildResult::Start::started);
  EXPECT_EQ(seven.exit_status, 7);
  FakeOs os;
  os.env = {"COMSPEC=" + path("interp")};
  os.real_children = true;
  EXPECT_EQ(ended(run_with(os, "DEL X")), Ended::failed);

  for (const char* name : {"missing", "plain", "garbage", "dir"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(system_os().run_child(path(name), {"/C", "DEL X"}).start,
              ChildResult::Start::failed);
    FakeOs named;
    named.env = {"COMSPEC=" + path(name)};
    named.real_children = true;
    const Status failure = run_with(named, "DEL X");
    EXPECT_EQ(failure.cause(), FailureCause::interpreter_not_started);
    EXPECT_EQ(failure.kind(), FailureKind::illegal_function_call);
  }
}

// The built-in interpreter on real files; faults come from FakeOs.
class BuiltinCommand : public InDirectory {
 protected:
  Status run(const std::string& line, const CommandTerms& terms = {}) {
    return run_builtin_command(m_os, line, terms);
  }
  FakeOs m_os;
};

TEST_F(BuiltinCommand, CopyCopiesEveryByte) {
  std::string pattern;
  for (int i = 0; i < 200000; ++i) {
    pattern += static_cast<char>((i * 7) % 256);
  }
  const std::string contents[] = {
      "",
      std::string("\0\r\n\x1a\r\x1a\xff", 7) + "text after Ctrl-Z",
      std::string(64 * 1024, '\x1a'),
      pattern.substr(0, 64 * 1024 + 1),
      pattern,
  };
  // Copied by the system, and through the process where it cannot.
  for (bool system_copies : {true, false}) {
    m_os.system_copies = system_copies;
    for (const std::string& bytes : contents) {
      SCOPED_TRACE(::testing::Message()
                   << bytes.size() << " bytes, system copies "
                   << system_copies);
      write("SOURCE", bytes);
      EXPECT_EQ(ended(run("COPY " + path("SOURCE") + " " + path("Copy.New") +
                          " >NUL")),
                Ended::succeeded);
      EXPECT_EQ(read("Copy.New"), bytes);
      EXPECT_EQ(listing(), (std::set<std::string>{"SOURCE", "Copy.New"}));
      // Terminating signals waited during the copy and are free again.
      EXPECT_EQ(m_os.signals_held, 0);
      fs::remove(path("Copy.New"));
    }
  }
  EXPECT_EQ(m_os.errors, "");
}

// A backup whose replace was stopped between its two steps (where the
// system replaces in two steps): the next COPY onto it puts the old file
// back first and then replaces it as any other, so nothing of the stopped
// replace is left. Where the system makes no side files, such a name is
// nobody's business of the COPY's.
TEST_F(BuiltinCommand, CopyOntoANameLeftAsidePutsTheOldFileBackFirst) {
  for (const bool side_files : {true, false}) {
    SCOPED_TRACE(side_files);
    for (const std::string& name : listing()) {
      fs::remove(path(name));
    }
    m_os.side_files = side_files;
    m_os.errors.clear();
    write("SOURCE", "new");
    write(".DIR01.BAK.veldrix-old1.tmp", "old");
    EXPECT_EQ(ended(run("COPY " + path("SOURCE") + " " + path("DIR01.BAK") +
                        " >NUL")),
              Ended::succeeded);
    EXPECT_EQ(read("DIR01.BAK"), "new");
    if (side_files) {
      EXPECT_EQ(listing(), (std::set<std::string>{"SOURCE", "DIR01.BAK"}));
      EXPECT_NE(m_os.errors.find("' was missing: its old file stood aside as "),
                std::string::npos);
    } else {
      EXPECT_EQ(listing(),
                (std::set<std::string>{"SOURCE", "DIR01.BAK",
                                       ".DIR01.BAK.veldrix-old1.tmp"}));
      EXPECT_EQ(m_os.errors, "");
    }
  }
}

TEST_F(BuiltinCommand, CopyReplacesALinkItselfUnlessToldTheFileItMustBe) {
  write("SOURCE", "new");
  fs::create_directory(path("sub"));
  write("real", "old");
  fs::permissions(path("real"), static_cast<fs::perms>(0604));
  // LINK -> sub/inner -> ../real: each relative target read from the
  // directory of its own link.
  fs::create_symlink("sub/inner", path("LINK"));
  fs::create_symlink("../real", path("sub/inner"));

  // Told what the destination must be (the FileDir a pass read), COPY
  // follows the links and replaces their target, as boards that link
  // their FileDirs need.
  FileStatus real = status("real");
  CommandTerms terms;
  terms.destination_must_be = &real;
  EXPECT_EQ(ended(run("COPY " + path("SOURCE") + " " + path("LINK") + " >NUL",
                      terms)),
            Ended::succeeded);
  EXPECT_EQ(read("real"), "new");
  EXPECT_EQ(status("real").mode, 0604u);
  EXPECT_TRUE(status("LINK").is_symlink);
  EXPECT_TRUE(status("sub/inner").is_symlink);
  EXPECT_EQ(listing(),
            (std::set<std::string>{"SOURCE", "sub", "real", "LINK"}));

  // Otherwise the link itself is replaced by the copy, and whatever it
  // pointed at stays as it was.
  write("SOURCE", "newer");
  EXPECT_EQ(ended(run("COPY " + path("SOURCE") + " " + path("LINK") + " >NUL")),
            Ended::succeeded);
  EXPECT_EQ(read("real"), "new");
  EXPECT_FALSE(status("LINK").is_symlink);
  EXPECT_EQ(read("LINK"), "newer");
  EXPECT_EQ(m_os.errors, "");

  // A link to nothing is not followed into making a file wherever it
  // points, even when told to follow.
  fs::create_symlink("nowhere", path("DANGLING"));
  EXPECT_EQ(
      ended(run("COPY " + path("SOURCE") + " " + path("DANGLING"), terms)),
      Ended::failed);
  EXPECT_FALSE(fs::exists(path("nowhere")));
  EXPECT_NE(m_os.errors.find("DANGLING"), std::string::npos);
}

TEST_F(BuiltinCommand, RefusedCopiesChangeNothing) {
  write("SOURCE", "source");
  write("OTHER", "other");
  write("READONLY", "read-only");
  fs::permissions(path("READONLY"), static_cast<fs::perms>(0444));
  fs::create_symlink("SOURCE", path("TOSOURCE"));
  fs::create_hard_link(path("SOURCE"), path("HARD"));
  fs::create_directory(path("DIR"));
  const std::set<std::string> files = listing();
  struct Row {
    std::string source;
    std::string destination;
    std::string message;
  };
  const Row rows[] = {
      {"SOURCE", "SOURCE", "File cannot be copied onto itself"},
      {"SOURCE", "source", "File cannot be copied onto itself"},
      {"SOURCE", "TOSOURCE", "File cannot be copied onto itself"},
      {"TOSOURCE", "SOURCE", "File cannot be copied onto itself"},
      {"HARD", "SOURCE", "File cannot be copied onto itself"},
      {"OTHER", "READONLY", "Access denied - " + path("READONLY")},
      {"MISSING", "OTHER", "File not found - " + path("MISSING")},
      {"DIR", "OTHER", "Access denied - " + path("DIR")},
      {"OTHER", "DIR", "Access denied - " + path("DIR")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source + " " + row.destination);
    m_os.errors.clear();
    EXPECT_EQ(ended(run("COPY " + path(row.source) + " " +
                        path(row.destination) + " >NUL")),
              Ended::failed);
    EXPECT_EQ(m_os.errors, "veldrix: " + row.message + "\n");
    EXPECT_EQ(listing(), files);
    EXPECT_EQ(read("SOURCE"), "source");
    EXPECT_EQ(read("OTHER"), "other");
    EXPECT_EQ(read("READONLY"), "read-only");
    EXPECT_TRUE(fs::is_directory(path("DIR")));
  }
  // A name the channel opens would refuse fails the command, not the run.
  m_os.errors.clear();
  EXPECT_EQ(ended(run("COPY D:\\SOURCE " + path("OTHER"))), Ended::failed);
  EXPECT_EQ(m_os.errors, "veldrix: Device unavailable - D:\\SOURCE\n");
}

TEST_F(BuiltinCommand, FaultsDuringCopyLeaveTheDestinationWhole) {
  // The last block written comes up short: nothing after it says so.
  std::string big(100000, 'n');
  write("SOURCE", big);
  write("DEST", "old");
  const FileStatus before = status("DEST");
  struct Row {
    const char* what;
    long long write_budget;
    SysError fail_sync;
    SysError fail_rename;
    std::string message;
  };
  const Row rows[] = {
      {"disk full at once", 0, SysError::none, SysError::none,
       "Insufficient disk space - " + path("DEST")},
      {"disk full in the last block", 80000, SysError::none, SysError::none,
       "Insufficient disk space - " + path("DEST")},
      {"sync fails", -1, SysError::io_error, SysError::none,
       "Device I/O error - " + path("DEST")},
      {"rename fails", -1, SysError::none, SysError::access_denied,
       "Access denied - " + path("DEST")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const char* destination : {"DEST", "NEWFILE"}) {
      SCOPED_TRACE(destination);
      FakeOs os;
      os.write_budget = row.write_budget;
      os.fail_sync = row.fail_sync;
      os.fail_rename = row.fail_rename;
      EXPECT_EQ(ended(run_builtin_command(os, "COPY " + path("SOURCE") + " " +
                                                  path(destination) + " >NUL")),
                Ended::failed);
      if (std::string(destination) == "DEST") {
        EXPECT_EQ(os.errors, "veldrix: " + row.message + "\n");
      }
      EXPECT_EQ(read("DEST"), "old");
      EXPECT_EQ(status("DEST").inode, before.inode);
      EXPECT_EQ(listing(), (std::set<std::string>{"SOURCE", "DEST"}));
    }
  }
}

TEST_F(BuiltinCommand, DelRemovesTheFile) {
  write("TEMP", "x");
  write("KEPT", "y");
  fs::permissions(path("KEPT"), static_cast<fs::perms>(0444));
  EXPECT_EQ(ended(run("del " + path("temp") + " >NUL")), Ended::succeeded);
  EXPECT_EQ(listing(), (std::set<std::string>{"KEPT"}));
  EXPECT_EQ(m_os.errors, "");

  EXPECT_EQ(ended(run("DEL " + path("TEMP") + " >NUL")), Ended::failed);
  EXPECT_EQ(m_os.errors, "veldrix: File not found - " + path("TEMP") + "\n");
  // A read-only file is not deleted.
  m_os.errors.clear();
  EXPECT_EQ(ended(run("DEL " + path("KEPT"))), Ended::failed);
  EXPECT_EQ(m_os.errors, "veldrix: Access denied - " + path("KEPT") + "\n");
  EXPECT_EQ(read("KEPT"), "y");
}

// A COPY that put its source itself in place (the caller's own file) has
// deleted it as well: the DEL of it that comes right after succeeds and
// removes nothing, not even a file that another program has given that
// name meanwhile. Any other command in between, and the DEL is a DEL.
TEST_F(BuiltinCommand, ADelRightAfterACopyThatRenamedItsSourceFindsItGone) {
  Console console(m_os);
  Keyboard keyboard(m_os, console.input_is_console());
  const Drives drives(m_os);
  CommandInterpreter interpreter(m_os, drives, console, keyboard);
  const std::string copy_back =
      "COPY " + path("TMP") + " " + path("DEST") + " >NUL";
  const std::string del = "DEL " + path("TMP") + " >NUL";
  for (const bool in_between : {false, true}) {
    SCOPED_TRACE(in_between);
    write("DEST", "old");
    OwnFile own;
    ASSERT_EQ(m_os.create_exclusive(path("TMP"), 0644, &own.handle),
              SysError::none);
    std::size_t put = 0;
    ASSERT_EQ(m_os.write_file(own.handle, "new", 3, &put), SysError::none);
    ASSERT_EQ(m_os.handle_status(own.handle, &own.written), SysError::none);
    CommandTerms terms;
    terms.own_source = &own;
    EXPECT_EQ(ended(interpreter.run_command(copy_back, terms)),
              Ended::succeeded);
    EXPECT_EQ(m_os.close_file(own.handle), SysError::none);
    EXPECT_TRUE(own.renamed);
    EXPECT_EQ(read("DEST"), "new");
    write("TMP", "theirs");
    if (in_between) {
      EXPECT_EQ(ended(interpreter.run_command("COPY " + path("DEST") + " " +
                                              path("OTHER"))),
                Ended::succeeded);
      EXPECT_EQ(ended(interpreter.run_command(del)), Ended::succeeded);
      EXPECT_EQ(listing(), (std::set<std::string>{"DEST", "OTHER"}));
    } else {
      EXPECT_EQ(ended(interpreter.run_command(del)), Ended::succeeded);
      EXPECT_EQ(read("TMP"), "theirs");
      EXPECT_EQ(ended(interpreter.run_command(del)), Ended::succeeded);
      EXPECT_EQ(listing(), std::set<std::string>{"DEST"});
    }
    EXPECT_EQ(ended(interpreter.run_command(del)), Ended::failed);
    EXPECT_EQ(m_os.errors, "veldrix: File not found - " + path("TMP") + "\n");
    m_os.errors.clear();
    for (const std::string& name : listing()) {
      fs::remove(path(name));
    }
  }
}

TEST_F(BuiltinCommand, WordsAndLetterCase) {
  write("A", "a bytes");
  const std::string a = path("A");
  const std::string b = path("B");
  const std::string good[] = {
      "copy " + a + " " + b + " >nul",
      "  CoPy   " + a + "   " + b + "   ",
      "COPY " + a + " " + b + " >NUL >>" + path("LOG"),
      "COPY " + a + " " + b + " > " + path("LOG"),
  };
  for (const std::string& line : good) {
    SCOPED_TRACE(line);
    EXPECT_EQ(ended(run(line)), Ended::succeeded);
    EXPECT_EQ(read("B"), "a bytes");
    // The redirection is accepted, and nothing is made for it.
    EXPECT_EQ(listing(), (std::set<std::string>{"A", "B"}));
    fs::remove(b);
  }
  EXPECT_EQ(m_os.errors, "");

  const std::string bad[] = {
      "FORMAT C:",
      "COPY " + a,
      "COPY " + a + " " + b + " " + path("C"),
      "COPY " + a + " >NUL " + b,
      "COPY " + a + " " + b + " >",
      "COPY" + a + " " + b,
      "DEL",
      "DEL " + a + " " + b,
      "ERASE " + a,
      "COPY\t" + a + " " + b,
  };
  for (const std::string& line : bad) {
    SCOPED_TRACE(line);
    m_os.errors.clear();
    EXPECT_EQ(ended(run(line)), Ended::failed);
    EXPECT_EQ(m_os.errors, "veldrix: Bad command or file name\n");
    EXPECT_EQ(listing(), (std::set<std::string>{"A"}));
    EXPECT_EQ(read("A"), "a bytes");
  }
}

}  // namespace
}  // namespace veldrix
