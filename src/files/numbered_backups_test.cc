#include "files/numbered_backups.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/copy_in_directory.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// What stands beside a backup before it is replaced, and what is kept.
class KeepNumbered : public CopyInDirectory {
 protected:
  // Names: "F:NAME" a file holding NAME, "D:NAME" a directory, "L:NAME" a
  // link to a file elsewhere.
  void make(const std::string& entry) {
    const std::string name = entry.substr(2);
    switch (entry[0]) {
      case 'F':
        write_file(path(name), name);
        break;
      case 'D':
        fs::create_directory(path(name));
        break;
      case 'L':
        write_file(path("ELSEWHERE"), "elsewhere");
        fs::create_symlink(path("ELSEWHERE"), path(name));
        break;
    }
  }
};

// The old backup, set aside under a hidden name, takes the next numbered
// name by a move: whatever stands under a numbered name takes its number,
// and nothing is ever replaced.
TEST_F(KeepNumbered, TheNextNumberAfterTheHighestNeverReplacingAName) {
  struct Row {
    const char* what;
    std::vector<std::string> there;
    const char* kept;  // the name that now holds the old backup
  };
  const Row rows[] = {
      {"a backup only", {"F:D.BAK"}, "D.BAK.~1~"},
      {"no backup at all", {}, "D.BAK.~1~"},
      {"numbered 1 and 3",
       {"F:D.BAK", "F:D.BAK.~1~", "F:D.BAK.~3~"},
       "D.BAK.~4~"},
      {"a directory takes its number",
       {"F:D.BAK", "F:D.BAK.~1~", "D:D.BAK.~2~"},
       "D.BAK.~3~"},
      {"a link takes its number", {"F:D.BAK", "L:D.BAK.~2~"}, "D.BAK.~3~"},
      {"names that are no numbers",
       {"F:D.BAK", "F:D.BAK.~x~", "F:D.BAK.~~", "F:D.BAK.~2", "F:XD.BAK.~5~",
        "F:D.BAK.~1~.~7~"},
       "D.BAK.~1~"},
      {"leading zeros", {"F:D.BAK", "F:D.BAK.~007~"}, "D.BAK.~8~"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(m_dir);
    fs::create_directory(m_dir);
    std::set<std::string> expected;
    for (const std::string& entry : row.there) {
      make(entry);
      expected.insert(entry.substr(2));
    }
    if (fs::exists(path("ELSEWHERE"))) {
      expected.insert("ELSEWHERE");
    }
    write_file(path(".D.BAK.veldrix-aside1.tmp"), "old");
    std::string kept;
    const Status moved = keep_as_numbered(
        m_os, path(".D.BAK.veldrix-aside1.tmp"), path("D.BAK"), "D.BAK", &kept);
    EXPECT_TRUE(moved.ok()) << moved.report();
    EXPECT_EQ(kept, path(row.kept));
    expected.insert(row.kept);
    EXPECT_EQ(read_file(path(row.kept)), "old");
    EXPECT_EQ(names_in(m_dir), expected);
  }
}

// Another program takes the next numbered name just before the move: its
// file keeps the name, and the old backup takes the one after it.
TEST_F(KeepNumbered, ANameTakenMeanwhileIsPassedOver) {
  write_file(path("D.BAK"), "new");
  write_file(path("D.BAK.~1~"), "first");
  write_file(path(".D.BAK.veldrix-aside1.tmp"), "old");
  m_os.before_move = [&](const std::string&, const std::string& to) {
    if (to.ends_with(".~2~")) {
      write_file(to, "theirs");
    }
  };
  std::string kept;
  EXPECT_TRUE(keep_as_numbered(m_os, path(".D.BAK.veldrix-aside1.tmp"),
                               path("D.BAK"), "D.BAK", &kept)
                  .ok());
  EXPECT_EQ(kept, path("D.BAK.~3~"));
  EXPECT_EQ(read_file(path("D.BAK.~2~")), "theirs");
  EXPECT_EQ(read_file(path("D.BAK.~3~")), "old");
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"D.BAK", "D.BAK.~1~",
                                                    "D.BAK.~2~", "D.BAK.~3~"}));
}

// The numbered names of another run's spelling are the backup's own, as
// the backup itself is found in any letter case, whether or not the file
// system tells the cases apart: they count for the next number and for
// whether numbered ones exist, so no old backup is dropped for want of one.
TEST_F(KeepNumbered, NumberedNamesInOtherLettersCount) {
  struct Case {
    bool ignore_case;
    KeepReplaced keep;
  };
  for (const Case c : {Case{true, KeepReplaced::existing},
                       Case{true, KeepReplaced::numbered},
                       Case{false, KeepReplaced::existing},
                       Case{false, KeepReplaced::numbered}}) {
    const KeepReplaced keep = c.keep;
    SCOPED_TRACE(static_cast<int>(keep));
    SCOPED_TRACE(c.ignore_case);
    m_os.names_ignore_case = c.ignore_case;
    fs::remove_all(m_dir);
    fs::create_directory(m_dir);
    make("F:D.BAK");
    make("F:d.bak.~2~");
    write_file(path(".D.BAK.veldrix-aside1.tmp"), "old");
    const Status ended = end_set_aside(m_os, path(".D.BAK.veldrix-aside1.tmp"),
                                       path("D.BAK"), "D.BAK", keep, true);
    EXPECT_TRUE(ended.ok()) << ended.report();
    EXPECT_EQ(read_file(path("D.BAK.~3~")), "old");
    EXPECT_EQ(names_in(m_dir),
              (std::set<std::string>{"D.BAK", "d.bak.~2~", "D.BAK.~3~"}));
  }
}

// What becomes of a backup set aside: back under its name when the work it
// was set aside for was not done; else a numbered backup where the control
// asks for one, or gone.
TEST_F(KeepNumbered, ASetAsideBackupEndsAsTheWorkDid) {
  struct Row {
    bool work_done;
    KeepReplaced keep;
    bool numbered_there;  // D.BAK.~4~ stands there beforehand
    const char* backup;   // what D.BAK holds afterwards
    const char* kept;     // the numbered name of the old one; null: none
  };
  const Row rows[] = {
      {false, KeepReplaced::numbered, false, "old", nullptr},
      {false, KeepReplaced::no, true, "old", nullptr},
      {true, KeepReplaced::no, true, "new", nullptr},
      {true, KeepReplaced::numbered, false, "new", "D.BAK.~1~"},
      {true, KeepReplaced::existing, false, "new", nullptr},
      {true, KeepReplaced::existing, true, "new", "D.BAK.~5~"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message()
                 << row.work_done << " " << static_cast<int>(row.keep) << " "
                 << row.numbered_there);
    fs::remove_all(m_dir);
    fs::create_directory(m_dir);
    write_file(path("D.BAK"), "new");
    write_file(path(".D.BAK.veldrix-aside2.tmp"), "old");
    std::set<std::string> expected{"D.BAK"};
    if (row.numbered_there) {
      write_file(path("D.BAK.~4~"), "fourth");
      expected.insert("D.BAK.~4~");
    }
    const Status ended =
        end_set_aside(m_os, path(".D.BAK.veldrix-aside2.tmp"), path("D.BAK"),
                      "D.BAK", row.keep, row.work_done);
    EXPECT_TRUE(ended.ok()) << ended.report();
    EXPECT_EQ(read_file(path("D.BAK")), row.backup);
    if (row.kept != nullptr) {
      expected.insert(row.kept);
      EXPECT_EQ(read_file(path(row.kept)), "old");
    }
    EXPECT_EQ(names_in(m_dir), expected);
  }
}

}  // namespace
}  // namespace veldrix
