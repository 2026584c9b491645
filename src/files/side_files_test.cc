#include "files/side_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testing/fake_os.h"
#include "testing/in_test_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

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

class OldFiles : public InTestDirectory {
 protected:
  OldFiles() : InTestDirectory("vof.") {}
  void clear() {
    for (const std::string& name : listing()) {
      fs::remove(path(name));
    }
    m_os.errors.clear();
  }
  // Written `hours` ago.
  void write_aged(const std::string& name, const std::string& bytes,
                  int hours) {
    write(name, bytes);
    fs::last_write_time(path(name), fs::file_time_type::clock::now() -
                                        std::chrono::hours(hours));
  }
  // Locked as a replace that is still running holds its side file.
  int hold(const std::string& name) {
    int held = -1;
    EXPECT_EQ(system_os().open_write(path(name), &held), SysError::none);
    EXPECT_EQ(system_os().lock_file(held), SysError::none);
    return held;
  }

  FakeOs m_os;
};

// Only the newest side file of a missing name takes it again, and only
// where the system makes side files at all. Where that one is still held
// by the replace it belongs to, no older one is taken instead: the name is
// missing only for the moment between that replace's steps. An old file
// marked set aside (its replace finished) never comes back, nor does any
// name of another form.
TEST_F(OldFiles, OnlyTheNewestSideFileOfAMissingNameIsPutBack) {
  struct Row {
    const char* what;
    bool side_files;
    std::vector<std::string> there;  // names beside the missing DIR01
    const char* held;                // locked by a running replace
    const char* put_back;            // whose bytes DIR01 then holds
  };
  const Row rows[] = {
      {"the newest of two",
       true,
       {".DIR01.veldrix-old1.tmp", ".dir01.veldrix-old2.tmp"},
       nullptr,
       ".dir01.veldrix-old2.tmp"},
      {"the newest held",
       true,
       {".DIR01.veldrix-old1.tmp", ".DIR01.veldrix-old2.tmp"},
       ".DIR01.veldrix-old2.tmp",
       nullptr},
      {"no side files here",
       false,
       {".DIR01.veldrix-old1.tmp"},
       nullptr,
       nullptr},
      {"a finished replace's",
       true,
       {".DIR01.veldrix-aside1.tmp"},
       nullptr,
       nullptr},
      {"other forms",
       true,
       {".DIR01.old1.tmp", ".DIR01.VELDRIX-OLD1.TMP", ".DIR01.veldrix-old.tmp",
        ".DIR01.veldrix-copy1.tmp"},
       nullptr,
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clear();
    FakeOs os;
    os.side_files = row.side_files;
    os.names_ignore_case = true;
    int hours = static_cast<int>(row.there.size());
    for (const std::string& name : row.there) {
      write_aged(name, name, hours--);
    }
    const int held = row.held == nullptr ? -1 : hold(row.held);
    const std::set<std::string> before = listing();
    // A reader that changes nothing learns which one a run would take,
    // and opens nothing for writing and locks nothing to learn it.
    const std::string would_read =
        put_back_replaced_file(os, path("DIR01"), "DIR01", false);
    EXPECT_EQ(os.written_paths(), std::vector<std::string>{});
    EXPECT_EQ(os.locked_paths(), std::vector<std::string>{});
    EXPECT_EQ(listing(), before);
    const std::string put = put_back_replaced_file(os, path("DIR01"), "DIR01");
    if (held >= 0) {
      system_os().close_file(held);
    }
    std::set<std::string> expected = before;
    if (row.put_back == nullptr) {
      EXPECT_EQ(put, "");
      EXPECT_EQ(os.errors.find("put back"), std::string::npos);
    } else {
      EXPECT_EQ(would_read, path(row.put_back));
      const std::string spelt = std::string(row.put_back).substr(1, 5);
      EXPECT_EQ(put, path(spelt));
      EXPECT_EQ(read(spelt), row.put_back);
      expected.erase(row.put_back);
      expected.insert(spelt);
      EXPECT_NE(os.errors.find("'DIR01' was missing: its old file stood "
                               "aside as '" +
                               path(row.put_back) + "'"),
                std::string::npos)
          << os.errors;
    }
    EXPECT_EQ(listing(), expected);
  }
}

// Old files that stopped runs left beside a FileDir and its backup go only
// where the backup or a numbered backup holds their bytes; any other is
// kept as the next numbered backup, with a note. Side files count only
// where the system makes them, and only beside a name a file has again; a
// held one, and any name of another form, stays as it is.
TEST_F(OldFiles, OldFilesGoOnlyWhereTheirBytesAreKept) {
  struct Row {
    const char* what;
    bool side_files;
    std::string name;
    std::string bytes;
    bool held;
    const char* kept;  // the numbered name it becomes; "" gone; null stays
  };
  const Row rows[] = {
      {"a backup set aside, as the backup", false,
       ".DIR01.BAK.veldrix-aside1.tmp", "backup", false, ""},
      {"a backup set aside, as a numbered one", false,
       ".DIR01.BAK.veldrix-aside1.tmp", "first", false, ""},
      {"a backup set aside, kept nowhere", false,
       ".DIR01.BAK.veldrix-aside1.tmp", "older backup", false, "DIR01.BAK.~2~"},
      {"a backup set aside, held", false, ".DIR01.BAK.veldrix-aside1.tmp",
       "older backup", true, nullptr},
      {"a finished replace's old FileDir", true, ".DIR01.veldrix-aside4.tmp",
       "backup", false, ""},
      {"a stopped replace's old FileDir", true, ".DIR01.veldrix-old4.tmp",
       "older FileDir", false, "DIR01.BAK.~2~"},
      {"a side file where none are made", false, ".DIR01.veldrix-old4.tmp",
       "older FileDir", false, nullptr},
      {"the old backup of a stopped replace", true,
       ".DIR01.BAK.veldrix-old2.tmp", "older backup", false, "DIR01.BAK.~2~"},
      {"no form of ours", true, ".DIR01.BAK.aside1.tmp", "x", false, nullptr},
      {"another letter case", true, ".DIR01.BAK.VELDRIX-ASIDE1.TMP", "x", false,
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clear();
    m_os.side_files = row.side_files;
    write("DIR01", "FileDir");
    write("DIR01.BAK", "backup");
    write("DIR01.BAK.~1~", "first");
    write(row.name, row.bytes);
    const int held = row.held ? hold(row.name) : -1;
    std::set<std::string> expected = listing();
    keep_old_files(m_os, path("DIR01"), "DIR01", path("DIR01.BAK"),
                   "DIR01.BAK");
    if (held >= 0) {
      system_os().close_file(held);
    }
    if (row.kept == nullptr) {
      EXPECT_EQ(m_os.errors, "");
    } else if (row.kept[0] == '\0') {
      expected.erase(row.name);
      EXPECT_EQ(m_os.errors, "");
    } else {
      expected.erase(row.name);
      expected.insert(row.kept);
      EXPECT_EQ(read(row.kept), row.bytes);
      EXPECT_EQ(m_os.errors,
                "veldrix: the old file of '" +
                    std::string(row.name.find(".BAK.") == std::string::npos
                                    ? "DIR01"
                                    : "DIR01.BAK") +
                    "' found as '" + path(row.name) +
                    "' holds bytes that no backup holds: it is kept as '" +
                    row.kept + "'\n");
    }
    EXPECT_EQ(listing(), expected);
  }
  // The side file of a missing FileDir is left to be put back.
  clear();
  m_os.side_files = true;
  write("DIR01.BAK", "backup");
  write(".DIR01.veldrix-old1.tmp", "older FileDir");
  keep_old_files(m_os, path("DIR01"), "DIR01", path("DIR01.BAK"), "DIR01.BAK");
  EXPECT_EQ(listing(),
            (std::set<std::string>{"DIR01.BAK", ".DIR01.veldrix-old1.tmp"}));
}

}  // namespace
}  // namespace veldrix
