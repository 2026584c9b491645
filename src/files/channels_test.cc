#include "files/channels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testing/failure_checks.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"
#include "testing/unprivileged.h"
#include "values/failures.h"
#include "values/text.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// A fresh directory, made the working directory for the test, and a
// channel table on the scripted system.
class FilesTest : public InTestDirectory {
 protected:
  FilesTest() : InTestDirectory("vf", TestTempDir::Cwd::enter) {}
  void TearDown() override { m_channels.close_all_channels(); }

  // Every line of `channel` the way the utility reads them.
  std::vector<std::string> read_all(int channel) {
    std::vector<std::string> lines;
    Text line;
    while (!m_channels.at_end(channel)) {
      m_channels.read_line(channel, line);
      lines.emplace_back(line.view());
    }
    return lines;
  }
  std::vector<std::string> lines_of(const std::string& bytes) {
    write("in.txt", bytes);
    EXPECT_TRUE(succeeded(m_channels.open_input("in.txt", 1)));
    std::vector<std::string> lines = read_all(1);
    m_channels.close_channel(1);
    return lines;
  }

  FakeOs m_os;
  Drives m_drives{m_os};
  Channels m_channels{m_os, m_drives};
};

using Lines = std::vector<std::string>;

const std::string k_ctrl_z = "\x1a";

TEST_F(FilesTest, ReadLineByteRules) {
  struct Row {
    std::string bytes;
    Lines lines;
  };
  const Row rows[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"\r\n", {""}},
      {"A\r", {"A"}},
      {"A\r\n\x1amore\r\n", {"A"}},
      {"AB" + k_ctrl_z + "CD\r\n", {"AB"}},
      {k_ctrl_z + "A\r\n", {}},
      {"A\r\x1a\n", {"A"}},
      // An LF alone ends a line too, as files made on POSIX end them.
      {"A\nB\n", {"A", "B"}},
      {"A\nB", {"A", "B"}},
      {"\n", {""}},
      {"A\n\rB\r\n", {"A", "", "B"}},
      {"A\n\n\rB\r\n", {"A", "", "", "B"}},
      {"A\n\r\rB", {"A", "", "", "B"}},
      {"A\r\n\nB\n\r\n", {"A", "", "B", ""}},
      {"A\rB\r\n", {"A", "B"}},
      {"A\r\r\nB\r\n", {"A", "", "B"}},
      {"A\r\n\nB\r\n", {"A", "", "B"}},
      {"A\r\n\rB", {"A", "", "B"}},
      {std::string("A\0B\r\n", 5), {"AB"}},
      {std::string("\0\0\r\n\0", 5), {"", ""}},
      // A NUL between an LF and a CR is not there at all.
      {std::string("A\n\0\rB\r\n", 7), {"A", "", "B"}},
      {std::string("A\0\nB", 5), {"A", "B"}},
      {std::string(32766, 'x') + "\n", {std::string(32766, 'x')}},
      {std::string(600, 'x') + "\r\nB", {std::string(600, 'x'), "B"}},
      {std::string(32766, 'x') + "\r\n", {std::string(32766, 'x')}},
      {std::string(32766, 'x') + std::string("\0\r\n", 3),
       {std::string(32766, 'x')}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.bytes.substr(0, 40)));
    EXPECT_EQ(lines_of(row.bytes), row.lines);
  }
}

// What the line rules met beyond the lines, and what lies past the
// Ctrl-Z, looked at in blocks after the lines.
TEST_F(FilesTest, ReadFactsAndTheLookPastTheEnd) {
  struct Row {
    std::string bytes;
    std::uint64_t bare, nuls;
    bool unended, ctrl_z;
    std::uint64_t ctrl_z_line, past_end;
    bool text_past_end;
  };
  const std::string big(30000, 'x');
  const std::string bigs = big + "\r\n" + big + "\r\n";
  const Row rows[] = {
      {"", 0, 0, false, false, 0, 0, false},
      {"A\r\nB\r\n", 0, 0, false, false, 0, 0, false},
      {"A\nB\rC\r\n", 2, 0, false, false, 0, 0, false},
      {"A\r", 1, 0, false, false, 0, 0, false},
      {"A\r\nB", 0, 0, true, false, 0, 0, false},
      {std::string("A\0\r\0\n\0", 6), 2, 3, true, false, 0, 0, false},
      {"A\r\n\x1a", 0, 0, false, true, 2, 1, false},
      {"AB\x1a\x1a\r\n", 0, 0, true, true, 1, 4, false},
      {"A\r\x1a", 1, 0, false, true, 2, 1, false},
      {"\x1aX", 0, 0, false, true, 1, 1, true},
      {"A\r\nB\x1a\r\n" + std::string(2, '\0') + "more", 0, 0, true, true,
       2, 5, true},
      // The padding and the text reach into later blocks.
      {"A\r\n\x1a" + std::string(2 * k_block_size, '\x1a'), 0, 0, false,
       true, 2, 2 * k_block_size + 1, false},
      {"A\r\n\x1a" + std::string(2 * k_block_size, '\n') + "Z", 0, 0, false,
       true, 2, 2 * k_block_size + 1, true},
      // A Ctrl-Z that begins the second block, inside a line.
      {bigs + std::string(k_block_size - bigs.size(), 'y') + "\x1a", 0, 0,
       true, true, 3, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.bytes.substr(0, 40)));
    write("in.txt", row.bytes);
    ASSERT_TRUE(succeeded(m_channels.open_input("in.txt", 1)));
    read_all(1);
    const ReadFacts facts = m_channels.read_facts(1);
    EXPECT_EQ(facts.bare_line_ends, row.bare);
    EXPECT_EQ(facts.nul_bytes, row.nuls);
    EXPECT_EQ(facts.last_line_unended, row.unended);
    EXPECT_EQ(facts.ctrl_z, row.ctrl_z);
    EXPECT_EQ(facts.ctrl_z_line, row.ctrl_z_line);
    EXPECT_EQ(facts.verbatim(), row.bare + row.nuls == 0 && !row.unended &&
                                    !row.ctrl_z);
    EXPECT_FALSE(facts.looked_past_end);
    const ReadFacts& looked = m_channels.look_past_end(1);
    EXPECT_TRUE(looked.looked_past_end);
    EXPECT_EQ(looked.bytes_past_end, row.past_end);
    EXPECT_EQ(looked.text_past_end, row.text_past_end);
    // Looked at once; the channel stays at its end.
    EXPECT_EQ(m_channels.look_past_end(1).bytes_past_end, row.past_end);
    EXPECT_TRUE(m_channels.at_end(1));
    m_channels.close_channel(1);
  }
}

TEST_F(FilesTest, LineLongerThan32766BytesIsIllegal) {
  const std::string rows[] = {
      std::string(32767, 'x') + "\r\n",
      std::string(32767, 'x'),
      std::string(32767, 'x') + "\n",
      // A NUL takes no room in the line.
      std::string(32766, 'x') + std::string("\0x\r\n", 4),
  };
  for (const std::string& bytes : rows) {
    SCOPED_TRACE(bytes.size());
    write("long.txt", bytes);
    ASSERT_TRUE(succeeded(m_channels.open_input("long.txt", 1)));
    Text line;
    EXPECT_EQ(raised([&] { m_channels.read_line(1, line); }).kind(),
              FailureKind::illegal_function_call);
    m_channels.close_channel(1);
  }
}

// Bytes that meet at the end of the first block: lines of 1000 bytes fill
// it up to `tail`, which then starts `before` bytes ahead of the boundary.
TEST_F(FilesTest, LinesAcrossTheBlockBoundary) {
  struct Row {
    std::size_t before;  // bytes of `tail` still in the first block
    std::string tail;
    Lines lines;
  };
  const std::string long_line(1000, 'y');
  const Row rows[] = {
      {2, "x\r\nB\r\n", {"x", "B"}},  // CR last of the block, LF first
      {1, "\r\nB\r\n", {"", "B"}},
      {2, "x\rB\r\n", {"x", "B"}},  // the byte given back is in block 2
      {2, "x\r" + k_ctrl_z + "B\r\n", {"x"}},   // Ctrl-Z first of block 2
      {2, "x\x1a", {"x"}},                      // Ctrl-Z last of block 1
      {1, "x\x1a", {"x"}},                      // Ctrl-Z first of block 2
      {2, "x\n\rB\r\n", {"x", "", "B"}},        // LF, then CR across it
      {1, "\nB\n", {"", "B"}},                  // LF alone first of block 2
      {2, "x\nB\n", {"x", "B"}},                // LF alone last of block 1
      {1, std::string("x\0B\r\n", 5), {"xB"}},  // NUL first of block 2
      {500, long_line + "\r\n", {long_line}},
      {2, "x\r", {"x"}},  // CR last of the file, on the boundary
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.tail));
    std::size_t head = k_block_size - row.before;
    std::string bytes;
    std::size_t filler_lines = 0;
    while (bytes.size() + 1000 + 2 <= head) {
      bytes += std::string(998, 'a') + "\r\n";
      ++filler_lines;
    }
    bytes += std::string(head - bytes.size() - 2, 'r') + "\r\n";
    ++filler_lines;
    ASSERT_EQ(bytes.size(), head);
    bytes += row.tail;

    Lines lines = lines_of(bytes);
    ASSERT_GE(lines.size(), filler_lines);
    EXPECT_EQ(lines[filler_lines - 1], std::string(head % 1000 - 2, 'r'));
    Lines tail(lines.begin() + static_cast<long>(filler_lines), lines.end());
    EXPECT_EQ(tail, row.lines);
  }
}

TEST_F(FilesTest, AtEndConsumesNothingAndStays) {
  write("in.txt", "AB\r\n");
  ASSERT_TRUE(succeeded(m_channels.open_input("in.txt", 1)));
  EXPECT_FALSE(m_channels.at_end(1));
  EXPECT_FALSE(m_channels.at_end(1));
  Text line;
  m_channels.read_line(1, line);
  EXPECT_EQ(line.view(), "AB");
  EXPECT_TRUE(m_channels.at_end(1));
  // Once at the end, a file that grows is not read further.
  write("in.txt", "AB\r\nCD\r\n");
  EXPECT_TRUE(m_channels.at_end(1));
  EXPECT_EQ(raised([&] { m_channels.read_line(1, line); }).kind(),
            FailureKind::input_past_end_of_file);
  EXPECT_EQ(line.view(), "AB");
}

TEST_F(FilesTest, WriteLineWritesBytesAsTheyAre) {
  ASSERT_TRUE(succeeded(m_channels.open_output("out.txt", 2)));
  m_channels.write_line(2, "");
  m_channels.write_line(2, "A" + k_ctrl_z + "B");
  m_channels.write_line(2, std::string_view("N\0L", 3));
  m_channels.write_line(2, "\r\n");
  m_channels.close_channel(2);
  EXPECT_EQ(read("out.txt"), "\r\nA" + k_ctrl_z + "B\r\n" +
                                 std::string("N\0L", 3) + "\r\n\r\n\r\n");
}

TEST_F(FilesTest, WriteLineAcrossBlocksAndBackAgain) {
  std::string expected;
  ASSERT_TRUE(succeeded(m_channels.open_output("out.txt", 2)));
  for (int i = 0; i < 9; ++i) {
    std::string line(i % 2 == 0 ? 32766 : 13, static_cast<char>('a' + i));
    m_channels.write_line(2, line);
    expected += line + "\r\n";
  }
  // Exactly a block's worth waits; it reaches the file only at the close.
  std::string fill(3 * k_block_size - expected.size() - 2, 'z');
  m_channels.write_line(2, fill);
  expected += fill + "\r\n";
  EXPECT_EQ(read("out.txt").size(), 2 * k_block_size);
  m_channels.close_channel(2);
  ASSERT_EQ(read("out.txt"), expected);

  ASSERT_TRUE(succeeded(m_channels.open_input("out.txt", 1)));
  Lines lines = read_all(1);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[8], std::string(32766, 'i'));
  EXPECT_EQ(lines[9], fill);
}

TEST_F(FilesTest, OpenOutputReplacesInPlace) {
  write("old.txt", "old content\r\n");
  fs::permissions("old.txt", fs::perms(0640));
  FileStatus before;
  ASSERT_EQ(m_os.file_status(m_dir + "/old.txt", &before), SysError::none);

  ASSERT_TRUE(succeeded(m_channels.open_output("old.txt", 2)));
  EXPECT_EQ(read("old.txt"), "old content\r\n");  // until a block goes
  m_channels.close_channel(2);
  FileStatus after;
  ASSERT_EQ(m_os.file_status(m_dir + "/old.txt", &after), SysError::none);
  EXPECT_EQ(after.size, 0u);
  EXPECT_EQ(after.inode, before.inode);
  EXPECT_EQ(after.mode, 0640u);

  write("old.txt", std::string(5000, 'o'));
  ASSERT_TRUE(succeeded(m_channels.open_output("OLD.TXT", 2)));
  m_channels.write_line(2, "new");
  m_channels.close_channel(2);
  EXPECT_EQ(read("old.txt"), "new\r\n");
}

TEST_F(FilesTest, OpenOutputCreatesWithTheGivenSpelling) {
  write("dir01", "x");
  ASSERT_TRUE(succeeded(m_channels.open_output("dir01.BAK", 2)));
  EXPECT_EQ(m_channels.opened_path(2), m_dir + "/dir01.BAK");
  m_channels.close_channel(2);
  EXPECT_TRUE(fs::exists(m_dir + "/dir01.BAK"));
  EXPECT_FALSE(fs::exists(m_dir + "/DIR01.BAK"));
  // An existing file found in another letter case is the one replaced.
  ASSERT_TRUE(succeeded(m_channels.open_output("DIR01", 2)));
  m_channels.close_channel(2);
  EXPECT_EQ(read("dir01"), "");
}

TEST_F(FilesTest, OpenOutputRefusesAReadOnlyFile) {
  write("ro.txt", "keep\r\n");
  fs::permissions("ro.txt", fs::perms(0444));
  EXPECT_EQ(m_channels.open_output("ro.txt", 2).kind(),
            FailureKind::path_file_access_error);
  EXPECT_EQ(read("ro.txt"), "keep\r\n");
  // The channel stays free.
  ASSERT_TRUE(succeeded(m_channels.open_output("other.txt", 2)));
}

// A file the open made is empty, and is emptied before its first block
// only where someone has written to it since.
TEST_F(FilesTest, AFileTheOpenMadeHoldsOnlyWhatTheChannelWrites) {
  for (const bool theirs : {false, true}) {
    SCOPED_TRACE(theirs);
    fs::remove(m_dir + "/NEW.TMP");
    ASSERT_TRUE(succeeded(m_channels.open_output("NEW.TMP", 2)));
    if (theirs) {
      std::ofstream(m_dir + "/NEW.TMP") << "written by another program\r\n";
    }
    m_channels.write_line(2, "line");
    m_channels.close_channel(2);
    EXPECT_EQ(read("NEW.TMP"), "line\r\n");
  }
}

TEST_F(FilesTest, OpenOutputTakesAFileItMadeWhateverTheUmask) {
  // A umask without any write bit must not make the new file look like a
  // read-only one that the run may not replace.
  const auto old_mask = ::umask(0277);
  ASSERT_TRUE(succeeded(m_channels.open_output("NEW.TMP", 2)));
  ::umask(old_mask);
  m_channels.write_line(2, "line");
  m_channels.close_channel(2);
  EXPECT_EQ(read("NEW.TMP"), "line\r\n");
}

TEST_F(FilesTest, OpenOutputRefusesAFileOpenOnAnyChannel) {
  write("DIR01.TMP", "A\r\n");
  fs::create_hard_link(m_dir + "/DIR01.TMP", m_dir + "/hard.lnk");
  fs::create_symlink("DIR01.TMP", m_dir + "/soft.lnk");
  ASSERT_TRUE(succeeded(m_channels.open_input("DIR01.TMP", 1)));
  const std::string names[] = {"dir01.tmp", "C:" + m_dir + "/DIR01.TMP",
                               "sub\\..\\Dir01.Tmp", "hard.lnk", "soft.lnk"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(m_channels.open_output(name, 2).kind(),
              FailureKind::file_already_open);
  }
  // An output channel counts as well (a file with a second name is no
  // output file at all, so that name goes first).
  m_channels.close_channel(1);
  fs::remove(m_dir + "/hard.lnk");
  ASSERT_TRUE(succeeded(m_channels.open_output("DIR01.TMP", 3)));
  EXPECT_EQ(m_channels.open_output("soft.lnk", 2).kind(),
            FailureKind::file_already_open);
  m_channels.close_channel(3);
  EXPECT_EQ(read("DIR01.TMP"), "");
}

TEST_F(FilesTest, OneFileOnSeveralInputChannels) {
  write("in.txt", "A\r\nB\r\n");
  ASSERT_TRUE(succeeded(m_channels.open_input("in.txt", 1)));
  Text line;
  m_channels.read_line(1, line);
  ASSERT_TRUE(succeeded(m_channels.open_input("IN.TXT", 3)));
  EXPECT_EQ(read_all(3), (Lines{"A", "B"}));
  EXPECT_EQ(read_all(1), (Lines{"B"}));
}

TEST_F(FilesTest, OpenOnAChannelInUseKeepsItsFile) {
  write("first.txt", "one\r\ntwo\r\n");
  write("second.txt", "other\r\n");
  ASSERT_TRUE(succeeded(m_channels.open_input("first.txt", 1)));
  Text line;
  m_channels.read_line(1, line);
  EXPECT_EQ(m_channels.open_input("second.txt", 1).kind(),
            FailureKind::file_already_open);
  EXPECT_EQ(m_channels.open_output("new.txt", 1).kind(),
            FailureKind::file_already_open);
  EXPECT_FALSE(fs::exists(m_dir + "/new.txt"));
  EXPECT_EQ(read_all(1), (Lines{"two"}));
  EXPECT_EQ(m_channels.opened_path(1), m_dir + "/first.txt");
}

TEST_F(FilesTest, OpenedStatusIsTakenAtTheOpen) {
  write("in.txt", "12345\r\n");
  ASSERT_TRUE(succeeded(m_channels.open_input("in.txt", 1)));
  FileStatus now;
  ASSERT_EQ(m_os.file_status(m_dir + "/in.txt", &now), SysError::none);
  write("in.txt", "longer than before\r\n");
  EXPECT_EQ(m_channels.opened_status(1).size, 7u);
  EXPECT_EQ(m_channels.opened_status(1).inode, now.inode);
  EXPECT_EQ(m_channels.opened_status(1).mtime_ns, now.mtime_ns);
}

TEST_F(FilesTest, OpenFailures) {
  fs::create_directory(m_dir + "/sub");
  write("file.txt", "x");
  struct Row {
    std::string name;
    int channel;
    bool output;
    FailureKind kind;
  };
  const Row rows[] = {
      {"sub", 1, false, FailureKind::path_file_access_error},
      {"sub", 2, true, FailureKind::path_file_access_error},
      {"missing.txt", 1, false, FailureKind::file_not_found},
      {"nodir\\x.txt", 1, false, FailureKind::path_not_found},
      {"nodir\\x.txt", 2, true, FailureKind::path_not_found},
      {"file.txt\\x", 1, false, FailureKind::path_not_found},
      {"file.txt\\x", 2, true, FailureKind::path_not_found},
      {"file.txt\\", 1, false, FailureKind::path_not_found},
      {"", 1, false, FailureKind::bad_file_name_or_number},
      {"file.txt", 0, false, FailureKind::bad_file_name_or_number},
      {"file.txt", 256, true, FailureKind::bad_file_name_or_number},
      {"E:\\file.txt", 1, false, FailureKind::device_unavailable},
      {"*.txt", 2, true, FailureKind::bad_file_name},
      {"my file.txt", 1, false, FailureKind::bad_file_name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Status opened = row.output
                              ? m_channels.open_output(row.name, row.channel)
                              : m_channels.open_input(row.name, row.channel);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.kind(), row.kind);
  }
  // Nothing stayed open.
  ASSERT_TRUE(succeeded(m_channels.open_input("file.txt", 1)));
  ASSERT_TRUE(succeeded(m_channels.open_output("new.txt", 2)));
}

// The notes tell failures apart by their cause: the same failure at a
// renumbered step still gets its note. An open's failure is given back;
// a fault of a read is raised and says where it was.
TEST_F(FilesTest, NotesFollowTheCauseNotTheStep) {
  write("ro.txt", "keep\r\n");
  fs::permissions("ro.txt", fs::perms(0444));
  const Status read_only = m_channels.open_output("ro.txt", 2);
  ASSERT_FALSE(read_only.ok());
  EXPECT_EQ(read_only.cause(), FailureCause::read_only);
  const Status renumbered =
      Status::failed(read_only.kind(), StepCode{0xFFFF, 0xFFFF},
                     read_only.cause(), read_only.report());
  EXPECT_EQ(open_failure_reason(renumbered, m_channels.last_open()),
            "read-only: the file has no write permission bit");

  write("long.txt", std::string(32767, 'x'));
  ASSERT_TRUE(succeeded(m_channels.open_input("long.txt", 1)));
  Text line;
  const Status too_long = raised([&] { m_channels.read_line(1, line); });
  EXPECT_EQ(too_long.cause(), FailureCause::line_too_long);
  EXPECT_EQ(too_long.report(),
            "line 1 of 'long.txt' is longer than 32,766 bytes, the longest "
            "line a FileDir may hold");
  // A failure of the same kind that no channel raised names no file.
  Text longest(std::string(Text::k_max_length, 'x'));
  const Status pushed = raised([&] { longest.push_back('x'); });
  EXPECT_EQ(pushed.kind(), FailureKind::illegal_function_call);
  EXPECT_EQ(pushed.report(), "");
}

TEST_F(FilesTest, OpenOutputInADirectoryWithoutWriteAccess) {
  fs::create_directory(m_dir + "/locked");
  fs::permissions(m_dir + "/locked", fs::perms(0555));
  run_unprivileged([&] {
    EXPECT_EQ(m_channels.open_output("locked\\new.txt", 2).kind(),
              FailureKind::path_file_access_error);
  });
  EXPECT_EQ(names_in(m_dir + "/locked"), std::set<std::string>{});
}

// What a copy back would refuse to replace is known when the FileDir is
// opened, and the open can be refused before anything is touched: the
// reason is the one the copy back would meet. Run as a user of its own,
// so that the system's refusals are met where the suite runs as root.
TEST_F(FilesTest, AFileThatCouldNotBeReplacedIsKnownAtItsOpen) {
  fs::create_directory(m_dir + "/locked");
  write("locked/DIR01", "x\r\n");
  write("mine", "x\r\n");
  write("ro", "x\r\n");
  write("theirs", "x\r\n");
  fs::permissions(m_dir + "/ro", fs::perms(0444));
  fs::create_symlink("locked/DIR01", m_dir + "/linked");
  for (const char* name : {"", "/mine", "/locked/DIR01"}) {
    give_to_unprivileged(m_dir + name);
  }
  fs::permissions(m_dir + "/locked", fs::perms(0555));
  struct Row {
    const char* name;
    FailureCause cause;  // `unspecified`: none
    std::string reason;
  };
  std::vector<Row> rows = {
      {"mine", FailureCause::unspecified, ""},
      {"ro", FailureCause::read_only,
       "read-only: the file has no write permission bit"},
      {"locked\\DIR01", FailureCause::folder_not_writable,
       "this run may not make files in its folder '" + m_dir +
           "/locked' (permission denied), where the cleaned file is made "
           "before it takes the name"},
      // A link's target is what the copy back replaces.
      {"linked", FailureCause::folder_not_writable,
       "this run may not make files in its folder '" + m_dir +
           "/locked' (permission denied), where the cleaned file is made "
           "before it takes the name"},
  };
  if (running_as_root()) {
    rows.push_back({"theirs", FailureCause::not_owner,
                    "it belongs to uid 0, this run is uid " +
                        std::to_string(k_unprivileged_uid) +
                        ", and the cleaned file would not be that user's: "
                        "run as that user, or as root"});
  }
  run_unprivileged([&] {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      ASSERT_TRUE(succeeded(m_channels.open_input(row.name, 1)));
      const Status refused = m_channels.refuse_if_unreplaceable(1);
      EXPECT_EQ(refused.cause(), row.cause);
      if (!refused.ok()) {
        EXPECT_EQ(open_failure_reason(refused, m_channels.last_open()),
                  row.reason);
      }
      m_channels.close_channel(1);
    }
  });
  // Only looked at.
  EXPECT_EQ(names_in(m_dir),
            (std::set<std::string>{"linked", "locked", "mine", "ro", "theirs"}));
  EXPECT_EQ(names_in(m_dir + "/locked"), std::set<std::string>{"DIR01"});
}

// A temporary file is its FileDir's own side file: made or found by a
// run as root, it takes the FileDir's owner and group, so that the owner's
// own runs can replace it afterwards.
TEST_F(FilesTest, OpenOutputGivesTheFileTheOwnerItIsAskedFor) {
  if (!running_as_root()) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  FileStatus owner;
  owner.uid = 4321;
  owner.gid = 4322;
  write("OLD.TMP", "old\r\n");
  for (const char* name : {"NEW.TMP", "OLD.TMP"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(succeeded(m_channels.open_output(name, 2, &owner)));
    m_channels.write_line(2, "line");
    m_channels.close_channel(2);
    FileStatus status;
    ASSERT_EQ(m_os.file_status(m_dir + "/" + name, &status), SysError::none);
    EXPECT_EQ(status.uid, 4321u);
    EXPECT_EQ(status.gid, 4322u);
    EXPECT_EQ(read(name), "line\r\n");
  }
}

TEST_F(FilesTest, ServicesOnAChannelNotOpen) {
  m_channels.close_channel(5);
  m_channels.close_channel(0);
  m_channels.close_channel(300);
  write("in.txt", "A\r\n");
  ASSERT_TRUE(succeeded(m_channels.open_input("in.txt", 1)));
  ASSERT_TRUE(succeeded(m_channels.open_output("out.txt", 2)));
  Text line;
  const std::function<void()> rows[] = {
      [&] { m_channels.at_end(4); },
      [&] { m_channels.read_line(4, line); },
      [&] { m_channels.write_line(4, "x"); },
      [&] { m_channels.at_end(0); },
      [&] { m_channels.read_line(256, line); },
      [&] { m_channels.write_line(-1, "x"); },
      // A channel open the other way round is not open for the service.
      [&] { m_channels.at_end(2); },
      [&] { m_channels.read_line(2, line); },
      [&] { m_channels.write_line(1, "x"); },
      [&] { m_channels.read_raw(4, [](std::string_view) { return true; }); },
      [&] { m_channels.read_raw(2, [](std::string_view) { return true; }); },
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(raised(rows[i]).kind(), FailureKind::bad_file_name_or_number);
  }
}

TEST_F(FilesTest, ReadRawGivesTheBytesAndLeavesTheChannelAlone) {
  const std::string bytes = std::string("A\0B\r\n", 5) + k_ctrl_z + "\nC";
  write("in.txt", bytes);
  ASSERT_TRUE(succeeded(m_channels.open_input("in.txt", 1)));
  Text line;
  m_channels.read_line(1, line);
  m_os.read_pieces = {3};
  std::string seen;
  int pieces = 0;
  EXPECT_TRUE(m_channels.read_raw(1, [&](std::string_view piece) {
    seen += piece;
    ++pieces;
    return true;
  }));
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(pieces, 3);
  // Handing back false ends the reading.
  pieces = 0;
  EXPECT_TRUE(m_channels.read_raw(1, [&](std::string_view) {
    ++pieces;
    return false;
  }));
  EXPECT_EQ(pieces, 1);
  m_os.read_pieces.clear();
  // The channel goes on where it was, by the text rules.
  EXPECT_EQ(line.view(), "AB");
  EXPECT_EQ(read_all(1), Lines{});
}

// A system on which the file is replaced by another, or is gone, once the
// channel has opened it, or on which every read fails.
struct ChangingSystem : OsWrapper {
  using OsWrapper::OsWrapper;
  enum class Change { none, replaced, gone, reads_fail } change = Change::none;
  SysError open_read(const std::string& path, int* handle) override {
    return change == Change::gone ? SysError::not_found
                                  : OsWrapper::open_read(path, handle);
  }
  SysError handle_status(int handle, FileStatus* status) override {
    const SysError error = OsWrapper::handle_status(handle, status);
    status->inode += change == Change::replaced ? 1 : 0;
    return error;
  }
  SysError read_file(int handle, char* buffer, std::size_t size,
                     std::size_t* got) override {
    return change == Change::reads_fail
               ? SysError::io_error
               : OsWrapper::read_file(handle, buffer, size, got);
  }
};

TEST_F(FilesTest, ReadRawOfAFileReplacedSinceTheOpenGivesNothing) {
  ChangingSystem os(m_os);
  Channels channels(os, m_drives);
  write("in.txt", "old\r\n");
  ASSERT_TRUE(succeeded(channels.open_input("in.txt", 1)));
  os.change = ChangingSystem::Change::replaced;
  bool handed = false;
  EXPECT_FALSE(channels.read_raw(1, [&](std::string_view) {
    handed = true;
    return true;
  }));
  EXPECT_FALSE(handed);
  channels.close_all_channels();
}

TEST_F(FilesTest, ReadRawFailuresAreRaised) {
  const struct {
    ChangingSystem::Change change;
    FailureKind kind;
  } rows[] = {
      {ChangingSystem::Change::reads_fail, FailureKind::device_io_error},
      {ChangingSystem::Change::gone, FailureKind::file_not_found},
  };
  write("in.txt", "A\r\n");
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    ChangingSystem os(m_os);
    Channels channels(os, m_drives);
    ASSERT_TRUE(succeeded(channels.open_input("in.txt", 1)));
    os.change = row.change;
    EXPECT_EQ(raised([&] {
                channels.read_raw(1, [](std::string_view) { return true; });
              }).kind(),
              row.kind);
    channels.close_all_channels();
  }
}

TEST_F(FilesTest, FullDiskIsDiskFull) {
  // During write_line, when a full block goes out.
  ASSERT_TRUE(succeeded(m_channels.open_output("a.txt", 2)));
  m_os.write_budget = 100;
  EXPECT_EQ(raised([&] {
              for (int i = 0; i < 3000; ++i) {
                m_channels.write_line(2, std::string(40, 'x'));
              }
            }).kind(),
            FailureKind::disk_full);
  m_os.write_budget = -1;
  m_channels.close_channel(2);

  // At the close; the record goes all the same, so the channel is free.
  struct Row {
    long long budget;
  };
  for (Row row : {Row{3}, Row{0}}) {
    SCOPED_TRACE(row.budget);
    ASSERT_TRUE(succeeded(m_channels.open_output("b.txt", 2)));
    m_channels.write_line(2, "some text");
    m_os.write_budget = row.budget;
    EXPECT_EQ(raised([&] { m_channels.close_channel(2); }).kind(),
              FailureKind::disk_full);
    m_os.write_budget = -1;
    m_channels.close_channel(2);
    ASSERT_TRUE(succeeded(m_channels.open_output("b.txt", 2)));
    m_channels.close_channel(2);
  }
}

TEST_F(FilesTest, CloseAllChannelsWritesAndFrees) {
  write("in.txt", "A\r\n");
  ASSERT_TRUE(succeeded(m_channels.open_input("in.txt", 1)));
  ASSERT_TRUE(succeeded(m_channels.open_output("out.txt", 2)));
  m_channels.write_line(2, "line");
  ASSERT_TRUE(succeeded(m_channels.open_output("other.txt", 255)));
  m_channels.close_all_channels();
  EXPECT_EQ(read("out.txt"), "line\r\n");
  ASSERT_TRUE(succeeded(m_channels.open_input("out.txt", 1)));
  ASSERT_TRUE(succeeded(m_channels.open_output("third.txt", 2)));
  ASSERT_TRUE(succeeded(m_channels.open_output("other.txt", 255)));
}

}  // namespace
}  // namespace veldrix
