#include "files/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/failure_checks.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "testing/test_temp_dir.h"
#include "values/failures.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

std::string capitals(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return s;
}

// The DOS form of a POSIX directory: "C:" in front, "\" between names.
std::string dos_form(const std::string& posix) {
  std::string dos = "C:" + capitals(posix);
  for (char& c : dos) {
    if (c == '/') {
      c = '\\';
    }
  }
  return dos;
}

// `name` resolved; a failure fails the test.
ResolvedName resolved_name(Os& os, const Drives& drives,
                           std::string_view name) {
  ResolvedName resolved;
  EXPECT_TRUE(succeeded(resolve_name(os, drives, name, &resolved))) << name;
  return resolved;
}

// How resolving `name` fails; a name that resolves fails the test.
Status refusal_of(Os& os, const Drives& drives, std::string_view name) {
  ResolvedName resolved;
  Status refused = resolve_name(os, drives, name, &resolved);
  EXPECT_FALSE(refused.ok()) << name << " resolved";
  return refused;
}

// A fresh directory, made the working directory for the test.
class FileNamesTest : public InTestDirectory {
 protected:
  FileNamesTest() : InTestDirectory("vn", TestTempDir::Cwd::enter) {}

  FakeOs m_os;
  std::string m_dos = dos_form(m_dir);  // the test directory's DOS form
};

TEST_F(FileNamesTest, ResolvesAgainstTheWorkingDirectory) {
  std::string parent_posix = fs::path(m_dir).parent_path().string();
  struct Row {
    std::string name;
    std::string dos_name;
    std::string host_path;
  };
  const Row rows[] = {
      {"dir01.tmp", m_dos + "\\DIR01.TMP", m_dir + "/dir01.tmp"},
      {"C:dir01.tmp", m_dos + "\\DIR01.TMP", m_dir + "/dir01.tmp"},
      {".\\x", m_dos + "\\X", m_dir + "/x"},
      {"sub\\..\\x", m_dos + "\\X", m_dir + "/x"},
      {"sub/./x", m_dos + "\\SUB\\X", m_dir + "/sub/x"},
      {"a\\\\b", m_dos + "\\A\\B", m_dir + "/a/b"},
      {"..\\x", dos_form(parent_posix) + "\\X", parent_posix + "/x"},
      {"C:", m_dos, m_dir},
      {".", m_dos, m_dir},
      {"/", "C:\\", "/"},
      {"c:\\", "C:\\", "/"},
      {"C:/tmp", "C:\\TMP", "/tmp"},
      {"\\..\\..\\tmp", "C:\\TMP", "/tmp"},
      {m_dir + "/x", m_dos + "\\X", m_dir + "/x"},
      {"C:" + m_dir + "\\x", m_dos + "\\X", m_dir + "/x"},
      {"#~@{}-_.\xe9", m_dos + "\\#~@{}-_.\xe9", m_dir + "/#~@{}-_.\xe9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResolvedName resolved = resolved_name(m_os, Drives(m_os), row.name);
    EXPECT_EQ(resolved.dos_name, row.dos_name);
    EXPECT_EQ(resolved.host_path, row.host_path);
  }
}

TEST_F(FileNamesTest, RefusesBadNames) {
  struct Row {
    std::string name;
    FailureKind kind;
    FailureCause cause = FailureCause::name_bad_character;
  };
  const Row rows[] = {
      {"", FailureKind::bad_file_name_or_number, FailureCause::name_empty},
      {"D:X", FailureKind::device_unavailable, FailureCause::drive_missing},
      {"d:\\x", FailureKind::device_unavailable, FailureCause::drive_missing},
      {"1:x", FailureKind::device_unavailable, FailureCause::drive_missing},
      {"C:x:y", FailureKind::bad_file_name},
      {"*.TMP", FailureKind::bad_file_name},
      {"DIR0?", FailureKind::bad_file_name},
      {std::string("a\x01", 2), FailureKind::bad_file_name},
      {std::string("a\0b", 3), FailureKind::bad_file_name},
      {"a\tb", FailureKind::bad_file_name},
      {"a\"b", FailureKind::bad_file_name},
      {"a+b", FailureKind::bad_file_name},
      {"a,b", FailureKind::bad_file_name},
      {"a;b", FailureKind::bad_file_name},
      {"a<b", FailureKind::bad_file_name},
      {"a=b", FailureKind::bad_file_name},
      {"a>b", FailureKind::bad_file_name},
      {"a[b", FailureKind::bad_file_name},
      {"a]b", FailureKind::bad_file_name},
      {"a|b", FailureKind::bad_file_name},
      // What a command interpreter would take as syntax.
      {"a b", FailureKind::bad_file_name},
      {"a&b", FailureKind::bad_file_name},
      {"a^b", FailureKind::bad_file_name},
      {"a`b", FailureKind::bad_file_name},
      {"a$b", FailureKind::bad_file_name},
      {"a'b", FailureKind::bad_file_name},
      {"a(b", FailureKind::bad_file_name},
      {"a)b", FailureKind::bad_file_name},
      {"a%b", FailureKind::bad_file_name},
      {"a!b", FailureKind::bad_file_name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Status failure = refusal_of(m_os, Drives(m_os), row.name);
    EXPECT_EQ(failure.kind(), row.kind);
    EXPECT_EQ(failure.cause(), row.cause);
    EXPECT_EQ(is_missing_drive(failure),
              row.cause == FailureCause::drive_missing);
    // The reason a note gives is the failure's report; a drive that is
    // not present has a note of its own.
    EXPECT_EQ(failure.report().empty(),
              row.cause == FailureCause::drive_missing);
    if (row.name == "a;b") {
      EXPECT_EQ(failure.report(),
                "the name holds the character ';', which no name may hold: "
                "names are handed to a command interpreter, which would read "
                "it as a wildcard or as syntax");
    }
  }
}

TEST_F(FileNamesTest, ResolvedNameUpTo129Characters) {
  // "C:\" and 126 more: 129 in all.
  std::string longest = "\\" + std::string(126, 'a');
  EXPECT_EQ(resolved_name(m_os, Drives(m_os), longest).dos_name.size(), 129u);
  const Status too_long = refusal_of(m_os, Drives(m_os), longest + "a");
  EXPECT_EQ(too_long.kind(), FailureKind::bad_file_name);
  EXPECT_EQ(too_long.report(),
            "the name is longer than 129 characters once resolved from its "
            "drive's root");
  // The working directory counts too; ".." that comes back under the
  // limit is resolved first.
  std::size_t room = 129 - m_dos.size() - 1;
  EXPECT_EQ(
      resolved_name(m_os, Drives(m_os), std::string(room, 'b')).dos_name.size(),
      129u);
  EXPECT_EQ(refusal_of(m_os, Drives(m_os), std::string(room + 1, 'b')).kind(),
            FailureKind::bad_file_name);
  resolved_name(m_os, Drives(m_os), "x\\..\\" + std::string(room, 'b'));
}

TEST_F(FileNamesTest, LooksNamesUpWithoutRegardToCase) {
  write("DIR01", "");
  fs::create_directory(m_dir + "/Sub");
  write("Sub/Data.txt", "");
  write("abc", "");
  write("Abc", "");
  write("ABC", "");
  struct Row {
    std::string name;
    std::string host_path;
    bool exists;
  };
  const Row rows[] = {
      {"dir01", m_dir + "/DIR01", true},
      {"DIR01", m_dir + "/DIR01", true},
      // A new file keeps the spelling the utility formed.
      {"dir01.BAK", m_dir + "/dir01.BAK", false},
      {"SUB\\DATA.TXT", m_dir + "/Sub/Data.txt", true},
      {"sub\\new.Tmp", m_dir + "/Sub/new.Tmp", false},
      // A missing directory keeps its spelling; so does all after it.
      {"nodir\\Data.txt", m_dir + "/nodir/Data.txt", false},
      // The spelling given wins; otherwise the smallest byte string.
      {"abc", m_dir + "/abc", true},
      {"Abc", m_dir + "/Abc", true},
      {"aBc", m_dir + "/ABC", true},
      {m_dos + "\\DIR01", m_dir + "/DIR01", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ResolvedName resolved = resolved_name(m_os, Drives(m_os), row.name);
    EXPECT_EQ(resolved.host_path, row.host_path);
    EXPECT_EQ(resolved.exists, row.exists);
    EXPECT_EQ(resolved.dos_name, dos_form(row.host_path));
  }
}

// A board laid out as a DOS emulator mounts it: host folders standing for
// the drives C: and D:, the run started somewhere inside C:.
class MappedDrives : public ::testing::Test {
 protected:
  MappedDrives() {
    fs::create_directories(m_c + "/pcb/main");
    fs::create_directories(m_d + "/FILES");
    std::ofstream(m_c + "/pcb/DIR1");
    std::ofstream(m_d + "/DIR5");
    m_os.env = {"PATH=/bin", "VELDRIX_DRIVE_C=" + m_c,
                "VELDRIX_DRIVE_D=" + m_d + "/"};
  }
  ~MappedDrives() override { fs::current_path(m_old_cwd); }

  ResolvedName resolve(const std::string& name) {
    return resolved_name(m_os, Drives(m_os), name);
  }
  Status refuse(const std::string& name) {
    return refusal_of(m_os, Drives(m_os), name);
  }
  void enter(const std::string& directory) { fs::current_path(directory); }

  TestTempDir m_temp{"vmd"};
  std::string m_c = m_temp.path() + "/emulator/drive_c";
  std::string m_d = m_temp.path() + "/emulator/drive_d";
  fs::path m_old_cwd = fs::current_path();
  FakeOs m_os;
};

TEST_F(MappedDrives, DosNamesReachTheFoldersThatStandForTheirDrives) {
  struct Row {
    std::string cwd;
    std::string name;
    std::string dos_name;
    std::string host_path;
  };
  const Row rows[] = {
      {m_temp.path(), "C:\\PCB\\DIR1", "C:\\PCB\\DIR1", m_c + "/pcb/DIR1"},
      {m_c + "/pcb/main", "\\PCB\\DIR1", "C:\\PCB\\DIR1", m_c + "/pcb/DIR1"},
      {m_c, "PCB\\DIR1", "C:\\PCB\\DIR1", m_c + "/pcb/DIR1"},
      {m_c + "/pcb/main", "..\\dir1", "C:\\PCB\\DIR1", m_c + "/pcb/DIR1"},
      {m_c + "/pcb", "D:DIR5", "D:\\DIR5", m_d + "/DIR5"},
      {m_d + "/FILES", "dir5.bak", "D:\\FILES\\DIR5.BAK",
       m_d + "/FILES/dir5.bak"},
      {m_d + "/FILES", "C:PCB\\DIR1", "C:\\PCB\\DIR1", m_c + "/pcb/DIR1"},
      // No name leaves its drive's folder: ".." at a drive's root stays.
      {m_c, "D:\\..\\..\\DIR5", "D:\\DIR5", m_d + "/DIR5"},
      {m_c + "/pcb", "..\\..\\..\\PCB\\DIR1", "C:\\PCB\\DIR1",
       m_c + "/pcb/DIR1"},
      {m_c, "/../../etc/passwd", "C:\\ETC\\PASSWD", m_c + "/etc/passwd"},
      // Outside every mapped folder C: is the current drive, and it stands
      // at its root: no name starts from the host's working directory. A
      // name with its drive, or from the root, says where it goes.
      {m_temp.path(), "\\PCB\\DIR1", "C:\\PCB\\DIR1", m_c + "/pcb/DIR1"},
      {m_temp.path() + "/emulator", "C:..\\..\\..\\OTHER\\DIR1",
       "C:\\OTHER\\DIR1", m_c + "/OTHER/DIR1"},
      {m_temp.path(), "C:PCB\\DIR1", "C:\\PCB\\DIR1", m_c + "/pcb/DIR1"},
      {m_temp.path(), "D:..\\DIR5", "D:\\DIR5", m_d + "/DIR5"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cwd + " " + row.name);
    enter(row.cwd);
    const ResolvedName resolved = resolve(row.name);
    EXPECT_EQ(resolved.dos_name, row.dos_name);
    EXPECT_EQ(resolved.host_path, row.host_path);
  }
}

// A name typed as if from the folder the user stands in would land at the
// root of C: when that folder lies in none of the drives: it is refused,
// from the folder outside and from ones beside the drives' folders alike.
TEST_F(MappedDrives, ARelativeNameFromOutsideEveryDriveIsRefused) {
  fs::create_directories(m_temp.path() + "/emulator");
  for (const std::string& cwd :
       {m_temp.path(), m_temp.path() + "/emulator"}) {
    for (const char* name :
         {"PCB\\DIR1", "emulator\\drive_d\\DIR5", "..\\drive_d\\DIR5", "DIR1"}) {
      SCOPED_TRACE(cwd + " " + name);
      enter(cwd);
      const Status failure = refuse(name);
      EXPECT_EQ(failure.kind(), FailureKind::path_not_found);
      EXPECT_EQ(failure.cause(), FailureCause::outside_drives);
    }
  }
  // Only a mapped C: stands at a root the user did not stand in.
  m_os.env = {"VELDRIX_DRIVE_D=" + m_d};
  enter(m_temp.path());
  EXPECT_EQ(resolve("emulator\\drive_d\\DIR5").host_path, m_d + "/DIR5");
}

TEST_F(MappedDrives, TheLimitIsOnTheDosNameNotTheHostPath) {
  const std::string deep = m_temp.path() + "/" + std::string(120, 'h');
  fs::create_directory(deep);
  m_os.env = {"VELDRIX_DRIVE_E=" + deep};
  const ResolvedName resolved = resolve("E:\\DIR1");
  EXPECT_EQ(resolved.dos_name, "E:\\DIR1");
  EXPECT_EQ(resolved.host_path, deep + "/DIR1");
}

TEST_F(MappedDrives, AFolderReachedThroughALinkStillHoldsTheWorkingDirectory) {
  fs::create_directory_symlink(m_c, m_temp.path() + "/c-link");
  m_os.env = {"VELDRIX_DRIVE_C=" + m_temp.path() + "/c-link"};
  enter(m_c + "/pcb");
  EXPECT_EQ(resolve("dir1").dos_name, "C:\\PCB\\DIR1");
}

// A folder below a drive's folder may be a link to other storage: the
// system names the working directory where the link points, the shell
// (PWD) through the link, and only the shell's name lies in the drive.
TEST_F(MappedDrives, TheShellsNameForTheWorkingDirectoryCountsWhenItIsTheSame) {
  const std::string storage = m_temp.path() + "/storage";
  fs::create_directories(storage + "/sub");
  fs::create_directory_symlink(storage, m_c + "/pcb/link");
  const std::string through_link = m_c + "/pcb/link/sub";
  enter(through_link);
  struct Row {
    std::string pwd;
    std::string name;
    std::string dos_name;
    std::string host_path;
  };
  const Row rows[] = {
      {through_link, "..\\..\\DIR1", "C:\\PCB\\DIR1", m_c + "/pcb/DIR1"},
      {through_link, "..\\..\\..\\..\\..\\DIR1", "C:\\DIR1", m_c + "/DIR1"},
      {through_link, "X", "C:\\PCB\\LINK\\SUB\\X", through_link + "/X"},
      // A PWD that names another folder, or names it in a roundabout way,
      // is not taken: C: then stands at its root, which a name with its
      // drive reaches; one without is refused.
      {m_c + "/pcb/main", "C:..\\..\\DIR1", "C:\\DIR1", m_c + "/DIR1"},
      {m_c + "/pcb/main", "..\\..\\DIR1", "", ""},
      {m_c + "/pcb/link/sub/../sub", "..\\..\\DIR1", "", ""},
      {"pcb/link/sub", "X", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pwd + " " + row.name);
    m_os.env = {"PWD=" + row.pwd, "VELDRIX_DRIVE_C=" + m_c};
    if (row.dos_name.empty()) {
      EXPECT_EQ(refuse(row.name).cause(), FailureCause::outside_drives);
      continue;
    }
    const ResolvedName resolved = resolve(row.name);
    EXPECT_EQ(resolved.dos_name, row.dos_name);
    EXPECT_EQ(resolved.host_path, row.host_path);
  }
}

// When C: is not mapped it is the root of the file system, and a relative
// name comes from the working directory even with other drives mapped.
TEST_F(MappedDrives, AnUnmappedCTakesRelativeNamesFromTheWorkingDirectory) {
  m_os.env = {"VELDRIX_DRIVE_D=" + m_d};
  enter(m_c + "/pcb");
  const ResolvedName resolved = resolve("..\\x");
  EXPECT_EQ(resolved.host_path, m_c + "/x");
  EXPECT_EQ(resolved.dos_name, dos_form(m_c) + "\\X");
}

TEST_F(MappedDrives, AnUnusableEntryLeavesItsDriveAbsentAndSaysSo) {
  // A relative name counts as absent even where it names a folder.
  enter(m_temp.path());
  m_os.env = {"VELDRIX_DRIVE_D=relative/folder",
              "VELDRIX_DRIVE_G=emulator/drive_d",
              "VELDRIX_DRIVE_E=" + m_temp.path() + "/missing",
              "VELDRIX_DRIVE_F=" + m_c + "/pcb/DIR1"};
  const Drives drives(m_os);
  EXPECT_EQ(m_os.errors,
            "veldrix: VELDRIX_DRIVE_D=relative/folder is not an absolute path "
            "to a folder; drive D: is not present\n"
            "veldrix: VELDRIX_DRIVE_G=emulator/drive_d is not an absolute "
            "path to a folder; drive G: is not present\n"
            "veldrix: VELDRIX_DRIVE_E=" +
                m_temp.path() +
                "/missing is not an absolute path to a folder; drive E: is "
                "not present\n"
                "veldrix: VELDRIX_DRIVE_F=" +
                m_c +
                "/pcb/DIR1 is not an absolute path to a folder; drive F: is "
                "not present\n");
  for (const char* name :
       {"D:\\DIR5", "E:X", "F:\\X", "G:\\DIR5", "Q:\\X", "1:\\X"}) {
    SCOPED_TRACE(name);
    const Status failure = refusal_of(m_os, drives, name);
    EXPECT_EQ(failure.kind(), FailureKind::device_unavailable);
    EXPECT_TRUE(is_missing_drive(failure));
  }
}

// C: too: an entry that names no folder leaves no C: at all, rather than
// the root of the file system that stands for C: without one, for every
// name; and without any entry, C: is that root.
TEST_F(MappedDrives, AnUnusableEntryForCLeavesNoCEither) {
  enter(m_c + "/pcb");
  for (const std::string& value :
       {std::string("relative/path"), std::string(""),
        m_temp.path() + "/missing"}) {
    SCOPED_TRACE(value);
    m_os.env = {"VELDRIX_DRIVE_C=" + value};
    m_os.errors.clear();
    const Drives drives(m_os);
    EXPECT_EQ(m_os.errors, "veldrix: VELDRIX_DRIVE_C=" + value +
                               " is not an absolute path to a folder; drive "
                               "C: is not present\n");
    EXPECT_EQ(drives.root('C'), "");
    for (const std::string& name :
         {std::string("DIR1"), std::string("\\PCB\\DIR1"),
          std::string("C:DIR1"), "C:" + m_c + "\\pcb\\DIR1", m_c + "/pcb/DIR1"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(is_missing_drive(refusal_of(m_os, drives, name)));
      EXPECT_EQ(drive_of_name(m_os, drives, name), 'C');
    }
  }
  m_os.env = {};
  EXPECT_EQ(resolve("DIR1").host_path, m_c + "/pcb/DIR1");
  EXPECT_EQ(resolve(m_c + "/pcb/DIR1").host_path, m_c + "/pcb/DIR1");
}

// On POSIX "C:/emulator" names the folder "C:" below the working
// directory, and is as relative as any other such name.
TEST_F(MappedDrives, AnEntryWithADriveLetterIsRelativeOnPosix) {
  if (m_os.paths_have_drives()) {
    GTEST_SKIP() << "the system's paths have drives";
  }
  enter(m_temp.path());
  fs::create_directories(m_temp.path() + "/C:/emulator");
  m_os.env = {"VELDRIX_DRIVE_H=C:/emulator"};
  const Drives drives(m_os);
  EXPECT_FALSE(drives.mapped('H'));
  EXPECT_EQ(m_os.errors,
            "veldrix: VELDRIX_DRIVE_H=C:/emulator is not an absolute path to "
            "a folder; drive H: is not present\n");
}

TEST(FileNames, RelativeNamesFailWhenTheWorkingDirectoryIsGone) {
  const fs::path old_cwd = fs::current_path();
  TestTempDir outer("vgone");
  const std::string gone = outer.path() + "/gone";
  fs::create_directory(gone);
  std::ofstream(outer.path() + "/DIR01");
  fs::current_path(gone);
  fs::remove(gone);
  FakeOs os;
  for (const char* name : {"DIR01", "..\\DIR01", "C:DIR01"}) {
    SCOPED_TRACE(name);
    const Status failure = refusal_of(os, Drives(os), name);
    EXPECT_EQ(failure.kind(), FailureKind::path_not_found);
    EXPECT_EQ(failure.report(),
              "the working directory no longer exists, and the name is taken "
              "from it");
  }
  EXPECT_EQ(resolved_name(os, Drives(os), outer.path() + "/DIR01").host_path,
            outer.path() + "/DIR01");
  fs::current_path(old_cwd);
}

// The working directory is found at the first name that needs it, and
// kept: one removed after that leaves relative names where it was, and
// their opens fail as a missing path.
TEST(FileNames, TheWorkingDirectoryIsFoundOnce) {
  const fs::path old_cwd = fs::current_path();
  TestTempDir outer("vonce");
  const std::string here = outer.path() + "/here";
  fs::create_directory(here);
  std::ofstream(here + "/DIR01");
  fs::current_path(here);
  FakeOs os;
  const Drives drives(os);
  EXPECT_EQ(resolved_name(os, drives, "DIR01").host_path, here + "/DIR01");
  os.working_directory_gone = true;
  EXPECT_EQ(resolved_name(os, drives, "..\\X").host_path,
            outer.path() + "/X");
  fs::current_path(outer.path());
  fs::remove_all(here);
  const ResolvedName gone = resolved_name(os, drives, "DIR01");
  EXPECT_EQ(gone.host_path, here + "/DIR01");
  EXPECT_FALSE(gone.exists);
  int handle = -1;
  EXPECT_EQ(os.open_read(gone.host_path, &handle), SysError::path_not_found);
  fs::current_path(old_cwd);
}

}  // namespace
}  // namespace veldrix
