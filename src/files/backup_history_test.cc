#include "files/backup_history.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// Lines as a pass reads them, whatever pieces the bytes come in.
TEST(LineCounter, CountsLinesByThePassRulesInPiecesOfAnySize) {
  struct Row {
    const char* bytes;
    std::uint64_t lines;
  };
  const Row rows[] = {
      {"", 0},
      {"a", 1},
      {"a\r\n", 1},
      {"a\r\nb", 2},
      {"a\nb\n", 2},
      {"a\rb\r", 2},
      {"\r\n\r\n", 2},
      {"\n\r", 2},      // LF then CR: two ends
      {"a\r\r\nb", 3},  // a CR alone, then CR LF
      {"a\r\n\x1a"
       "b\r\n",
       1},  // a Ctrl-Z ends the text
      {"\x1a", 0},
      {"a\r\x1a", 1},
  };
  for (const Row& row : rows) {
    const std::string bytes(row.bytes);
    for (std::size_t piece = 1; piece <= 4; ++piece) {
      LineCounter counter;
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        counter.add(std::string_view(bytes).substr(at, piece));
      }
      EXPECT_EQ(counter.lines(), row.lines)
          << "'" << row.bytes << "' in pieces of " << piece;
    }
  }
  // With NUL bytes, which a C string cannot hold: a NUL after the last
  // line end is a line of its own.
  const std::pair<std::string, std::uint64_t> with_nul[] = {
      {std::string("a\r\n\0", 4), 2},
      {std::string("a\0b\r\n", 5), 1},
      {std::string("\0", 1), 1},
  };
  for (const auto& [bytes, lines] : with_nul) {
    LineCounter counter;
    for (char byte : bytes) {
      counter.add(std::string_view(&byte, 1));
    }
    EXPECT_EQ(counter.lines(), lines);
  }
}

TEST(BackupNumber, ReadsTheNumberOfANumberedNameInAnyLetterCase) {
  EXPECT_EQ(backup_number("DIR01.BAK.~3~", "DIR01.BAK"), 3);
  EXPECT_EQ(backup_number("dir01.bak.~12~", "DIR01.BAK"), 12);
  EXPECT_EQ(backup_number("DIR01.BAK", "DIR01.BAK"), 0);
  EXPECT_EQ(backup_number("DIR01.BAK.~0~", "DIR01.BAK"), 0);
  EXPECT_EQ(backup_number("DIR01.BAK.~~", "DIR01.BAK"), 0);
  EXPECT_EQ(backup_number("DIR01.BAK.~draft~", "DIR01.BAK"), 0);
  EXPECT_EQ(backup_number("DIR01.BAK.~1234567890~", "DIR01.BAK"), 0);
  EXPECT_EQ(backup_number("DIR011.BAK.~1~", "DIR01.BAK"), 0);
}

class History : public InTestDirectory {
 protected:
  History() : InTestDirectory("vbh.") {}
  // `name` holding `bytes`, saved `minutes` after a fixed moment.
  void saved(const std::string& name, const std::string& bytes, int minutes) {
    write(name, bytes);
    fs::last_write_time(path(name), m_start + std::chrono::minutes(minutes));
  }
  std::vector<std::string> names(const std::vector<Backup>& backups) {
    std::vector<std::string> found;
    for (const Backup& backup : backups) {
      found.push_back(fs::path(backup.host_path).filename().string());
    }
    return found;
  }
  FakeOs m_os;
  const fs::file_time_type m_start = fs::file_time_type::clock::now();
};

TEST_F(History, BackupsComeNewestFirstByTheTimeTheyWereSaved) {
  saved("D.BAK", "bak", 300);
  saved("D.BAK.~1~", "one", 100);
  saved("D.BAK.~2~", "two", 200);
  // A restore keeps the state it replaced as the highest number, which was
  // saved after the .BAK.
  saved("d.bak.~3~", "three", 400);
  // At one time, the .BAK first, then the higher number.
  saved("D.BAK.~4~", "four", 300);
  saved("D.BAK.~x~", "no backup", 500);
  saved("D.BAK.TXT", "no backup", 500);
  fs::create_directory(path("D.BAK.~5~"));
  std::vector<Backup> backups;
  ASSERT_EQ(find_backups(m_os, path("D.BAK"), &backups), SysError::none);
  EXPECT_EQ(names(backups),
            (std::vector<std::string>{"d.bak.~3~", "D.BAK", "D.BAK.~4~",
                                      "D.BAK.~2~", "D.BAK.~1~"}));
  EXPECT_EQ(backups[0].number, 3);
  EXPECT_EQ(backups[1].number, 0);
  EXPECT_EQ(backups[1].status.size, 3u);
  // The directory takes its number all the same.
  EXPECT_EQ(highest_backup_number(m_os, path("D.BAK")), 5);

  // Numbered ones stay backups where the .BAK is gone.
  fs::remove(path("D.BAK"));
  ASSERT_EQ(find_backups(m_os, path("D.BAK"), &backups), SysError::none);
  EXPECT_EQ(backups.size(), 4u);
  EXPECT_NE(find_backups(m_os, path("NO/D.BAK"), &backups), SysError::none);
}

TEST_F(History, AReadCountsLinesAndComparesBytes) {
  write("D", "a\r\nb\r\n");
  write("SAME", "a\r\nb\r\n");
  write("OTHER", "a\r\nc\r\n");
  write("LONGER", "a\r\nb\r\nc");
  fs::create_hard_link(path("D"), path("LINK"));
  struct Row {
    const char* backup;
    std::uint64_t lines;
    bool same;
  };
  for (const Row& row : {Row{"SAME", 2, true}, Row{"OTHER", 2, false},
                         Row{"LONGER", 3, false}, Row{"LINK", 2, true}}) {
    BackupRead read;
    ASSERT_TRUE(
        read_backup(m_os, path(row.backup), row.backup, path("D"), "D", &read)
            .ok());
    EXPECT_EQ(read.lines, row.lines) << row.backup;
    EXPECT_EQ(read.same, row.same) << row.backup;
  }
  // Nothing to compare with: a missing FileDir.
  BackupRead read;
  EXPECT_TRUE(read_backup(m_os, path("SAME"), "SAME", "", "", &read).ok());
  EXPECT_FALSE(read.same);
  EXPECT_EQ(read.lines, 2u);
  const Status missing = read_backup(m_os, path("GONE"), "GONE", "", "", &read);
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.report().find("GONE"), std::string::npos);
}

// A large file is read in blocks, however many lines end across them.
TEST_F(History, AReadOfManyBlocksCountsEveryLine) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) {
    bytes += i % 3 == 0 ? "line\r\n" : i % 3 == 1 ? "x\r" : "yy\n";
  }
  write("BIG", bytes);
  write("BIG2", bytes);
  BackupRead read;
  ASSERT_TRUE(
      read_backup(m_os, path("BIG"), "BIG", path("BIG2"), "BIG2", &read).ok());
  EXPECT_EQ(read.lines, 200000u);
  EXPECT_TRUE(read.same);
}

TEST_F(History, TheFileDirIsKeptUnderTheNextNumberWithoutReplacingAName) {
  write("D", "now");
  write("D.BAK", "bak");
  write("D.BAK.~2~", "two");
  write("d.bak.~3~", "three");
  std::string kept_path;
  std::string kept_word;
  ASSERT_TRUE(keep_as_next_backup(m_os, path("D"), "D", path("D.BAK"), "D.BAK",
                                  &kept_path, &kept_word)
                  .ok());
  // Spelt as the file is where a name is found in any letter case.
  EXPECT_EQ(spelt_as_listed(m_os, path("d.bak")), path("D.BAK"));
  EXPECT_EQ(spelt_as_listed(m_os, path("D.BAK")), path("D.BAK"));
  EXPECT_EQ(spelt_as_listed(m_os, path("E.BAK")), path("E.BAK"));
  // After the highest in any letter case.
  EXPECT_EQ(kept_path, path("D.BAK.~4~"));
  EXPECT_EQ(kept_word, "D.BAK.~4~");
  EXPECT_EQ(read("D.BAK.~4~"), "now");
  EXPECT_EQ(read("d.bak.~3~"), "three");
}

}  // namespace
}  // namespace veldrix
