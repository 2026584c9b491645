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

#include "testing/copy_fixture.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// What stands beside a backup before it is replaced, and what is kept.
class KeepNumbered : public SafeCopy {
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

TEST_F(KeepNumbered, TheNextNumberAfterTheHighestNeverReplacingAName) {
  struct Row {
    const char* what;
    std::vector<std::string> there;
    KeepReplaced keep;
    const char* kept;  // the name that now holds the old backup; null: none
  };
  const Row rows[] = {
      {"no backup yet", {}, KeepReplaced::numbered, nullptr},
      {"a backup only", {"F:D.BAK"}, KeepReplaced::numbered, "D.BAK.~1~"},
      {"numbered 1 and 3",
       {"F:D.BAK", "F:D.BAK.~1~", "F:D.BAK.~3~"},
       KeepReplaced::numbered,
       "D.BAK.~4~"},
      {"a directory takes its number",
       {"F:D.BAK", "F:D.BAK.~1~", "D:D.BAK.~2~"},
       KeepReplaced::numbered,
       "D.BAK.~3~"},
      {"a link takes its number",
       {"F:D.BAK", "L:D.BAK.~2~"},
       KeepReplaced::numbered,
       "D.BAK.~3~"},
      {"names that are no numbers",
       {"F:D.BAK", "F:D.BAK.~x~", "F:D.BAK.~~", "F:D.BAK.~2", "F:XD.BAK.~5~",
        "F:D.BAK.~1~.~7~"},
       KeepReplaced::numbered,
       "D.BAK.~1~"},
      {"leading zeros",
       {"F:D.BAK", "F:D.BAK.~007~"},
       KeepReplaced::numbered,
       "D.BAK.~8~"},
      {"existing without numbered ones",
       {"F:D.BAK"},
       KeepReplaced::existing,
       nullptr},
      {"existing with numbered ones",
       {"F:D.BAK", "F:D.BAK.~2~"},
       KeepReplaced::existing,
       "D.BAK.~3~"},
      {"a directory is no backup",
       {"D:D.BAK"},
       KeepReplaced::numbered,
       nullptr},
      {"a link is no backup", {"L:D.BAK"}, KeepReplaced::numbered, nullptr},
  };
  for (const bool hard_links : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (hard_links ? "" : ", copied"));
      fs::remove_all(m_dir);
      fs::create_directory(m_dir);
      m_os.fail_link = hard_links ? SysError::none : SysError::access_denied;
      std::set<std::string> expected;
      for (const std::string& entry : row.there) {
        make(entry);
        expected.insert(entry.substr(2));
      }
      if (fs::exists(path("ELSEWHERE"))) {
        expected.insert("ELSEWHERE");
      }
      std::string kept_as = "none";
      const Status kept = keep_numbered(m_os, path("D.BAK"), "D.BAK", row.keep,
                                        true, &kept_as);
      EXPECT_TRUE(kept.ok()) << kept.report();
      EXPECT_EQ(kept.report(), "");
      EXPECT_EQ(kept_as, row.kept == nullptr ? "none" : path(row.kept));
      if (row.kept != nullptr) {
        expected.insert(row.kept);
        EXPECT_EQ(read_file(path(row.kept)), "D.BAK");
        EXPECT_EQ(fs::hard_link_count(path("D.BAK")), hard_links ? 2u : 1u);
      }
      EXPECT_EQ(names_in(m_dir), expected);
    }
  }
}

// The backup is replaced only once the old one is kept: a failure to keep
// it is the copy's, and the old backup stays.
// Where names differ in letter case only, the numbered names of another
// run's spelling are the backup's own: they count for the next number and
// for whether numbered ones exist.
TEST_F(KeepNumbered, NumberedNamesInOtherLettersCountWhereCaseIsNoDifference) {
  m_os.names_ignore_case = true;
  for (const KeepReplaced keep :
       {KeepReplaced::existing, KeepReplaced::numbered}) {
    SCOPED_TRACE(static_cast<int>(keep));
    fs::remove_all(m_dir);
    fs::create_directory(m_dir);
    make("F:D.BAK");
    make("F:d.bak.~2~");
    const Status kept = keep_numbered(m_os, path("D.BAK"), "D.BAK", keep);
    EXPECT_TRUE(kept.ok()) << kept.report();
    EXPECT_EQ(read_file(path("D.BAK.~3~")), "D.BAK");
    EXPECT_EQ(names_in(m_dir),
              (std::set<std::string>{"D.BAK", "d.bak.~2~", "D.BAK.~3~"}));
  }
}

TEST_F(KeepNumbered, AFailureToKeepIsTheCopysFailure) {
  write_file(path("SOURCE"), "new");
  write_file(path("D.BAK"), "old");
  m_os.fail_link = SysError::access_denied;
  // The new backup is written; the copy of the old one meets a full disk.
  m_os.write_budget = 3;
  CopyTerms terms;
  terms.keep_replaced = KeepReplaced::numbered;
  const Status copied = copy_file(m_os, names("SOURCE", "D.BAK"), terms);
  EXPECT_FALSE(copied.ok());
  EXPECT_EQ(copied.kind(), FailureKind::disk_full);
  EXPECT_EQ(copied.report(), "Insufficient disk space - D.BAK.~1~");
  EXPECT_EQ(read_file(path("D.BAK")), "old");
  EXPECT_EQ(names_in(m_dir), (std::set<std::string>{"SOURCE", "D.BAK"}));

  m_os.write_budget = -1;
  EXPECT_TRUE(took(copy_file(m_os, names("SOURCE", "D.BAK"), terms)))
      << m_message;
  EXPECT_EQ(read_file(path("D.BAK")), "new");
  EXPECT_EQ(read_file(path("D.BAK.~1~")), "old");
}

}  // namespace
}  // namespace veldrix
