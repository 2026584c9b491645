/*
 * Checks the name test against a table of entries, and the system's move against real files in a
 * test directory. The second matters because putting back and recovering both count on a move that
 * refuses a taken name.
 */
#include "files/side_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

TEST(SideFiles, NamedAfterTheFileInAnyLetterCaseWithANumber) {
  struct Row {
    const char* entry;
    const char* name;
    const char* spelt;  // null: not a side file of the name
  };
  // The near misses each break one rule. For "DIR0" the letters match, but "1.old1.tmp" remains,
  // which does not begin with the infix; for "DIR01" against ".DIR01.BAK.old3.tmp" the rest begins
  // with ".BAK".
  const Row rows[] = {
      {".DIR01.old1.tmp", "DIR01", "DIR01"},
      {".dir01.OLD27.TMP", "DIR01", "dir01"},
      {".DIR01.BAK.old3.tmp", "DIR01.BAK", "DIR01.BAK"},
      {".DIR01.BAK.old3.tmp", "DIR01", nullptr},
      {".DIR01.old1.tmp", "DIR0", nullptr},
      {".DIR01.old.tmp", "DIR01", nullptr},
      {".DIR01.oldx.tmp", "DIR01", nullptr},
      {".DIR01.old1.tmp.x", "DIR01", nullptr},
      {"DIR01.old1.tmp", "DIR01", nullptr},
      {".DIR01.copy1.tmp", "DIR01", nullptr},
      {".DIR01.old1.tmp", "", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.entry) + " of " + row.name);
    std::string spelt;
    EXPECT_EQ(is_side_file_of(row.entry, row.name, &spelt),
              row.spelt != nullptr);
    if (row.spelt != nullptr) {
      EXPECT_EQ(spelt, row.spelt);
    }
  }
}

class MoveFile : public InTestDirectory {
 protected:
  MoveFile() : InTestDirectory("vsf.") {}
};

// The move the put back makes never takes a name from a file that has it,
// and a file open while it moves stays open on it.
TEST_F(MoveFile, TakesOnlyAFreeName) {
  Os& os = system_os();
  write("ASIDE", "old");
  write("TAKEN", "theirs");
  // Opened before the moves and read after them, to show that the handle follows the file and not
  // its name.
  int held = -1;
  ASSERT_EQ(os.open_read(path("ASIDE"), &held), SysError::none);
  EXPECT_EQ(os.move_file(path("ASIDE"), path("TAKEN")), SysError::exists);
  EXPECT_EQ(read("TAKEN"), "theirs");
  EXPECT_EQ(os.move_file(path("ASIDE"), path("FREE")), SysError::none);
  EXPECT_EQ(listing(), (std::set<std::string>{"FREE", "TAKEN"}));
  EXPECT_EQ(read("FREE"), "old");
  char block[8];
  std::size_t got = 0;
  EXPECT_EQ(os.read_file(held, block, sizeof block, &got), SysError::none);
  EXPECT_EQ(std::string(block, got), "old");
  EXPECT_EQ(os.close_file(held), SysError::none);
  // A missing source reports `not_found`, distinct from the `exists` of a taken target.
  EXPECT_EQ(os.move_file(path("GONE"), path("ELSEWHERE")), SysError::not_found);
}

}  // namespace
}  // namespace veldrix
