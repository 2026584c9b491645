#include "run/preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run/run_control.h"
#include "testing/fake_os.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"

namespace veldrix {
namespace {

// Old line i (from 1) is "a<i>"; `changes` maps a line to 'c' (it becomes
// "b<i>") or 'd' (dropped); every other line stays.
std::string diff_of(int lines, const std::map<int, char>& changes,
                    const DiffStyle& style = {}) {
  FakeOs os;
  UnifiedDiff diff(os, "OLD", "OLD (cleaned)", style);
  for (int i = 1; i <= lines; ++i) {
    const std::string old_line = "a" + std::to_string(i);
    const auto found = changes.find(i);
    if (found == changes.end()) {
      diff.unchanged(old_line);
    } else if (found->second == 'c') {
      const std::string new_line = "b" + std::to_string(i);
      const std::string_view view = new_line;
      diff.changed(old_line, &view);
    } else {
      diff.changed(old_line, nullptr);
    }
  }
  diff.finish();
  return os.output;
}

const std::string k_names = "--- OLD\n+++ OLD (cleaned)\n";

// The expected texts are what `diff -u` prints for the same two files.
TEST(UnifiedDiff, HunksAsDiffPrintsThem) {
  struct Row {
    int lines;
    std::map<int, char> changes;
    std::string hunks;  // empty: no diff at all
  };
  const Row rows[] = {
      {0, {}, ""},
      {5, {}, ""},
      {10,
       {{5, 'c'}},
       "@@ -2,7 +2,7 @@\n a2\n a3\n a4\n-a5\n+b5\n a6\n a7\n a8\n"},
      // Six unchanged lines between two changes: one hunk.
      {12,
       {{1, 'c'}, {8, 'c'}},
       "@@ -1,11 +1,11 @@\n-a1\n+b1\n a2\n a3\n a4\n a5\n a6\n a7\n-a8\n+b8\n"
       " a9\n a10\n a11\n"},
      // Seven: two.
      {12,
       {{1, 'c'}, {9, 'c'}},
       "@@ -1,4 +1,4 @@\n-a1\n+b1\n a2\n a3\n a4\n"
       "@@ -6,7 +6,7 @@\n a6\n a7\n a8\n-a9\n+b9\n a10\n a11\n a12\n"},
      // A range of one line is its number alone; an empty one names the
      // line before it.
      {1, {{1, 'd'}}, "@@ -1 +0,0 @@\n-a1\n"},
      // Removed lines of a run of changes come before its added ones.
      {6,
       {{2, 'd'}, {3, 'c'}, {6, 'd'}},
       "@@ -1,6 +1,4 @@\n a1\n-a2\n-a3\n+b3\n a4\n a5\n-a6\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hunks);
    EXPECT_EQ(diff_of(row.lines, row.changes),
              row.hunks.empty() ? "" : k_names + row.hunks);
  }
}

TEST(UnifiedDiff, ColoursAndControlBytesOnlyOnATerminal) {
  DiffStyle style;
  style.colour = true;
  style.terminal = true;
  EXPECT_EQ(diff_of(2, {{2, 'c'}}, style),
            "--- OLD\r\n+++ OLD (cleaned)\r\n@@ -1,2 +1,2 @@\r\n a1\r\n"
            "\033[31m-a2\033[m\r\n\033[32m+b2\033[m\r\n");

  FakeOs os;
  UnifiedDiff diff(os, "OLD", "NEW", style);
  const std::string_view tabbed = "x\ty";
  diff.changed("\033[2J\x7f\x01", &tabbed);
  diff.finish();
  EXPECT_EQ(os.output,
            "--- OLD\r\n+++ NEW\r\n@@ -1 +1 @@\r\n\033[31m-?[2J??\033[m\r\n"
            "\033[32m+x\ty\033[m\r\n");
}

// A hunk as `patch` reads it.
struct Hunk {
  std::uint64_t old_start = 0, old_count = 0, new_start = 0, new_count = 0;
  std::vector<std::string> lines;  // with their marks
};

std::uint64_t range_start(const std::string& range, std::uint64_t* count) {
  const std::size_t comma = range.find(',');
  *count =
      comma == std::string::npos ? 1 : std::stoull(range.substr(comma + 1));
  const std::uint64_t start = std::stoull(range.substr(0, comma));
  // An empty range names the line before it.
  return *count == 0 ? start + 1 : start;
}

// `line_end`: how every line must end.
std::vector<Hunk> parse_hunks(const std::string& diff,
                              std::string_view line_end) {
  std::vector<Hunk> hunks;
  std::istringstream in(diff);
  std::string line;
  const auto next = [&] {
    if (!std::getline(in, line)) {
      return false;
    }
    line += '\n';
    EXPECT_TRUE(line.ends_with(line_end)) << line;
    line.resize(line.size() - line_end.size());
    return true;
  };
  next();
  EXPECT_EQ(line, "--- OLD");
  next();
  EXPECT_EQ(line, "+++ OLD (cleaned)");
  while (next()) {
    if (line.starts_with("@@ -")) {
      Hunk hunk;
      const std::size_t plus = line.find(" +");
      const std::size_t end = line.find(" @@");
      hunk.old_start = range_start(line.substr(4, plus - 4), &hunk.old_count);
      hunk.new_start =
          range_start(line.substr(plus + 2, end - plus - 2), &hunk.new_count);
      EXPECT_EQ(line.substr(end), " @@");
      hunks.push_back(hunk);
    } else {
      EXPECT_FALSE(hunks.empty());
      hunks.back().lines.push_back(line);
    }
  }
  return hunks;
}

// Random FileDirs of distinct lines in which each line stays, changes or
// goes, with runs of changes long enough to reach a small hunk bound: the
// diff applies hunk by hunk, exactly where its headers say, and gives the
// new lines; hunks never share a line; context is at most three lines;
// and no hunk has less context after its changes than before them unless
// it ends the file, which `patch` would take to mean the file's end.
TEST(UnifiedDiff, AppliesExactlyAndKeepsPatchsContextRules) {
  std::mt19937 random(1993);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int lines = static_cast<int>(random() % 120);
    std::map<int, char> changes;
    int i = 1;
    while (i <= lines) {
      const int run = static_cast<int>(random() % 12) + 1;
      const auto kind = random() % 3;
      for (int k = 0; k < run && i <= lines; ++k, ++i) {
        if (kind == 1) {
          changes[i] = random() % 4 == 0 ? 'd' : 'c';
        }
      }
    }
    std::vector<std::string> old_lines, new_lines;
    for (int n = 1; n <= lines; ++n) {
      old_lines.push_back("a" + std::to_string(n));
      const auto found = changes.find(n);
      if (found == changes.end()) {
        new_lines.push_back(old_lines.back());
      } else if (found->second == 'c') {
        new_lines.push_back("b" + std::to_string(n));
      }
    }
    DiffStyle style;
    style.hunk_limit = random() % 2 == 0 ? 40 : 1 << 20;
    style.terminal = random() % 3 == 0;
    const std::string diff = diff_of(lines, changes, style);
    if (changes.empty()) {
      EXPECT_EQ(diff, "");
      continue;
    }

    std::vector<std::string> result;
    std::uint64_t old_next = 1;  // the first old line not yet used
    for (const Hunk& hunk : parse_hunks(diff, style.line_end())) {
      ASSERT_GE(hunk.old_start, old_next) << diff;
      ASSERT_EQ(hunk.new_start, result.size() + 1 + (hunk.old_start - old_next))
          << diff;
      while (old_next < hunk.old_start) {
        result.push_back(old_lines[old_next++ - 1]);
      }
      std::uint64_t old_seen = 0, new_seen = 0;
      int leading = 0, trailing = 0;
      bool any_change = false;
      for (const std::string& line : hunk.lines) {
        ASSERT_FALSE(line.empty());
        const std::string text = line.substr(1);
        if (line[0] == ' ' || line[0] == '-') {
          ASSERT_LT(old_next - 1, old_lines.size());
          EXPECT_EQ(old_lines[old_next - 1], text) << diff;
          ++old_next;
          ++old_seen;
        }
        if (line[0] == ' ' || line[0] == '+') {
          result.push_back(text);
          ++new_seen;
        }
        if (line[0] == ' ') {
          (any_change ? trailing : leading) += 1;
        } else {
          any_change = true;
          trailing = 0;
        }
      }
      EXPECT_TRUE(any_change);
      EXPECT_EQ(old_seen, hunk.old_count);
      EXPECT_EQ(new_seen, hunk.new_count);
      EXPECT_LE(leading, 3);
      EXPECT_LE(trailing, 3);
      if (trailing < leading) {
        EXPECT_EQ(old_next - 1, old_lines.size()) << diff;
      }
    }
    while (old_next <= old_lines.size()) {
      result.push_back(old_lines[old_next++ - 1]);
    }
    EXPECT_EQ(result, new_lines) << diff;
  }
}

class PreviewRun : public ::testing::Test {
 protected:
  TestTempDir m_temp{"vpv.", TestTempDir::Cwd::enter};
};

constexpr const char* k_line =
    "GAMES.ZIP      123456  01-12-93 Great games. Newest: 01/12/93";
// The date ended the line, so the continuation line after it goes too.
constexpr const char* k_cleaned =
    "GAMES.ZIP      123456  01-12-93 Great games.";

TEST_F(PreviewRun, ShowsTheChangesAndTouchesNothing) {
  const std::string original = std::string("HEADER\r\n") + k_line +
                               "\r\n                               | dropped\n";
  write_file("DIR01", original);
  FakeOs os;  // no keys at all: a run would stop at its first poll
  EXPECT_EQ(run_program(os, {"--dry-run", "-a", "dir01"}), 0);
  EXPECT_EQ(os.output, std::string("--- DIR01\n+++ DIR01 (cleaned)\n"
                                   "@@ -1,3 +1,2 @@\n HEADER\n-") +
                           k_line +
                           "\n-                               | dropped\n+" +
                           k_cleaned +
                           "\nRecords processed in 'DIR01': 3 \n"
                           "Comments removed in 'DIR01': 1 \n"
                           "Total records processed: 3 \n"
                           "Total comments removed: 1 \n");
  EXPECT_EQ(os.errors, "");
  EXPECT_EQ(read_file("DIR01"), original);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"DIR01"});
}

// A FileDir that a stopped replace left aside (where the system replaces
// in two steps) is read where it stands: a run would put it back and clean
// it, and the preview moves nothing, opens nothing for writing and locks
// nothing.
TEST_F(PreviewRun, AFileDirLeftAsideIsReadWhereItStands) {
  const std::string original = std::string(k_line) + "\r\n";
  write_file(".DIR01.veldrix-old1.tmp", original);
  FakeOs os;
  os.side_files = true;
  EXPECT_EQ(run_program(os, {"--dry-run", "-a", "dir01"}), 0);
  EXPECT_EQ(os.written_paths(), std::vector<std::string>{});
  EXPECT_EQ(os.locked_paths(), std::vector<std::string>{});
  EXPECT_NE(os.output.find(std::string("\n+") + k_cleaned + "\n"),
            std::string::npos)
      << os.output;
  EXPECT_NE(os.errors.find("a run puts it back, and this reads it where it "
                           "stands"),
            std::string::npos)
      << os.errors;
  EXPECT_EQ(read_file(".DIR01.veldrix-old1.tmp"), original);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{".DIR01.veldrix-old1.tmp"});

  // Where the system makes no side files, none is the FileDir's.
  FakeOs posix;
  posix.side_files = false;
  EXPECT_EQ(run_program(posix, {"--dry-run", "-a", "dir01"}), 1);
  EXPECT_EQ(read_file(".DIR01.veldrix-old1.tmp"), original);
}

TEST_F(PreviewRun, AFileDirNotReadOrRefusedIsExitStatusOne) {
  write_file("DIR01", std::string(k_line) + "\r\n");
  write_file("LIST", "DIR01\r\n  MISSING  \r\n\r\nDIR01\r\n");
  {
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "missing"}), 1);
    EXPECT_EQ(os.output, "");
    EXPECT_TRUE(os.errors.starts_with(
        "veldrix: could not open PCBoard FileDir 'MISSING': File not "
        "found\nveldrix: cannot open 'MISSING' ("))
        << os.errors;
    EXPECT_TRUE(os.errors.ends_with("/missing): no such file\n")) << os.errors;
  }
  {
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "@list"}), 1);
    EXPECT_NE(os.errors.find("'MISSING'"), std::string::npos);
    // Both readings of DIR01 count, as a run counts a FileDir listed twice.
    EXPECT_TRUE(
        os.output.ends_with("Total records processed: 2 \n"
                            "Total comments removed: 2 \n"))
        << os.output;
  }
  {
    // A name from which a run could not copy back: a run refuses it, and
    // the preview says so instead of showing changes no run makes.
    const std::string name = std::string(55, 'D');
    write_file(name, std::string(k_line) + "\r\n");
    write_file(name.substr(1), std::string(k_line) + "\r\n");
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", name}), 1);
    EXPECT_EQ(os.output, "");
    EXPECT_NE(os.errors.find("a run would not clean '" + name + "'"),
              std::string::npos)
        << os.errors;
    FakeOs shorter;
    EXPECT_EQ(run_program(shorter, {"--dry-run", "-n", name.substr(1)}), 0);
  }
  {
    FakeOs os;
    EXPECT_EQ(run_program(os, {"--dry-run", "-n", "@nolist"}), 1);
    EXPECT_EQ(os.output, "");
    EXPECT_NE(os.errors.find("'NOLIST'"), std::string::npos);
  }
}

}  // namespace
}  // namespace veldrix
