#include "run/unified_diff.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/diff_hunks.h"
#include "testing/fake_os.h"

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

TEST(UnifiedDiff, ColoursAndTerminalTextOnlyOnATerminal) {
  DiffStyle style;
  style.colour = true;
  style.terminal = true;
  EXPECT_EQ(diff_of(2, {{2, 'c'}}, style),
            "--- OLD\r\n+++ OLD (cleaned)\r\n@@ -1,2 +1,2 @@\r\n a1\r\n"
            "\033[31m-a2\033[m\r\n\033[32m+b2\033[m\r\n");

  // The lines' bytes and the names as the terminal may be given them.
  const std::string_view new_line = "x\ty";
  const struct {
    TerminalCharset charset;
    bool terminal;
    std::string removed;
  } rows[] = {
      {TerminalCharset::utf8, true, "-^[[2J^?^ACaf\xc3\xa9\xc2\xa2"},
      {TerminalCharset::eight_bit, true, "-^[[2J^?^ACafM-^BM-^["},
      {TerminalCharset::cp437, true, "-^[[2J^?^ACaf\x82\x9b"},
      // A pipe or a file gets the file's own bytes.
      {TerminalCharset::utf8, false, "-\033[2J\x7f\x01" "Caf\x82\x9b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.removed);
    DiffStyle shown;
    shown.terminal = row.terminal;
    shown.charset = row.charset;
    FakeOs os;
    UnifiedDiff diff(os, "OLD\x1b", "NEW", shown);
    const std::string old_text = "\033[2J\x7f\x01" "Caf\x82\x9b";
    diff.changed(old_text, &new_line);
    diff.finish();
    const std::string end = row.terminal ? "\r\n" : "\n";
    EXPECT_EQ(os.output, (row.terminal ? "--- OLD^[" : "--- OLD\x1b") + end +
                             "+++ NEW" + end + "@@ -1 +1 @@" +
                             end + row.removed + end +
                             (row.terminal ? "+x^Iy" : "+x\ty") + end);
  }
}

// A hunk cut at its size bound shows its leading context again as lines
// removed and added: in the terminal's form once, not made again.
TEST(UnifiedDiff, AHunkCutAtItsBoundShowsItsContextOnce) {
  DiffStyle style;
  style.terminal = true;
  style.charset = TerminalCharset::utf8;
  style.hunk_limit = 10;
  FakeOs os;
  UnifiedDiff diff(os, "OLD", "NEW", style);
  diff.unchanged("Caf\x82");
  const std::string_view changed = "b";
  diff.changed("a", &changed);
  diff.finish();
  EXPECT_EQ(os.output,
            "--- OLD\r\n+++ NEW\r\n@@ -1,2 +1,2 @@\r\n-Caf\xc3\xa9\r\n"
            "+Caf\xc3\xa9\r\n-a\r\n+b\r\n");
}

// A write that fails is kept, and nothing is written after it.
TEST(UnifiedDiff, NothingIsWrittenAfterAWriteFailed) {
  FakeOs os;
  os.fail_output = SysError::no_space;
  DiffStyle style;
  style.hunk_limit = 8;
  UnifiedDiff diff(os, "OLD", "NEW", style);
  const std::string_view changed = "b";
  diff.changed("a", &changed);
  EXPECT_EQ(diff.output_error(), SysError::none);  // nothing written yet
  diff.finish();
  EXPECT_EQ(diff.output_error(), SysError::no_space);
  os.fail_output = SysError::none;
  diff.changed("a", &changed);
  diff.finish();
  EXPECT_EQ(os.output, "");
  EXPECT_EQ(diff.output_error(), SysError::no_space);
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

    const ParsedDiff parsed = parse_diff(diff, style.line_end());
    ASSERT_EQ(parsed.error, "") << diff;
    EXPECT_EQ(parsed.old_name, "OLD");
    EXPECT_EQ(parsed.new_name, "OLD (cleaned)");
    std::string why;
    const std::optional<std::vector<std::string>> result =
        apply_hunks(old_lines, parsed.hunks, &why);
    ASSERT_TRUE(result.has_value()) << why << "\n" << diff;
    EXPECT_EQ(*result, new_lines) << diff;
    for (const DiffHunk& hunk : parsed.hunks) {
      int leading = 0, trailing = 0;
      bool any_change = false;
      for (const std::string& line : hunk.lines) {
        if (line[0] == ' ') {
          (any_change ? trailing : leading) += 1;
        } else {
          any_change = true;
          trailing = 0;
        }
      }
      EXPECT_TRUE(any_change);
      EXPECT_LE(leading, 3);
      EXPECT_LE(trailing, 3);
      if (trailing < leading) {
        EXPECT_EQ(hunk.old_start + hunk.old_count - 1, old_lines.size())
            << diff;
      }
    }
  }
}

}  // namespace
}  // namespace veldrix

namespace veldrix {
namespace {

// New lines that no old line became: a missing file made whole, lines put
// back among old ones, and runs of them long enough to reach a small hunk
// bound, applied exactly as their headers say.
TEST(UnifiedDiff, AddedLinesAsDiffPrintsThemAndApply) {
  {
    FakeOs os;
    UnifiedDiff diff(os, "OLD", "NEW", DiffStyle{});
    diff.added("x1");
    diff.added("x2");
    diff.finish();
    EXPECT_EQ(os.output, "--- OLD\n+++ NEW\n@@ -0,0 +1,2 @@\n+x1\n+x2\n");
  }
  {
    FakeOs os;
    UnifiedDiff diff(os, "OLD", "NEW", DiffStyle{});
    for (const char* line : {"a1", "a2", "a3", "a4"}) {
      diff.unchanged(line);
    }
    diff.added("x");
    diff.unchanged("a5");
    diff.finish();
    EXPECT_EQ(os.output,
              "--- OLD\n+++ NEW\n@@ -2,4 +2,5 @@\n a2\n a3\n a4\n+x\n a5\n");
  }
  std::mt19937 random(24);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    DiffStyle style;
    style.hunk_limit = random() % 2 == 0 ? 40 : 1 << 20;
    FakeOs os;
    UnifiedDiff diff(os, "OLD", "NEW", style);
    std::vector<std::string> old_lines, new_lines;
    const int steps = static_cast<int>(random() % 80);
    for (int i = 0; i < steps; ++i) {
      const std::string old_line = "a" + std::to_string(i);
      const std::string new_line = "n" + std::to_string(i);
      switch (random() % 4) {
        case 0:
          old_lines.push_back(old_line);
          new_lines.push_back(old_line);
          diff.unchanged(old_line);
          break;
        case 1:
          new_lines.push_back(new_line);
          diff.added(new_line);
          break;
        case 2:
          old_lines.push_back(old_line);
          diff.changed(old_line, nullptr);
          break;
        default: {
          old_lines.push_back(old_line);
          new_lines.push_back(new_line);
          const std::string_view view = new_line;
          diff.changed(old_line, &view);
        }
      }
    }
    diff.finish();
    if (old_lines == new_lines) {
      continue;
    }
    const ParsedDiff parsed = parse_diff(os.output, style.line_end());
    ASSERT_EQ(parsed.error, "") << os.output;
    std::string why;
    const std::optional<std::vector<std::string>> applied =
        apply_hunks(old_lines, parsed.hunks, &why);
    ASSERT_TRUE(applied.has_value()) << why << "\n" << os.output;
    EXPECT_EQ(*applied, new_lines) << os.output;
  }
}

}  // namespace
}  // namespace veldrix
