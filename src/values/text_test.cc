#include "values/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/dos_text.h"
#include "testing/failure_checks.h"
#include "values/failures.h"

namespace veldrix {
namespace {

// Runs `operation` and expects it to raise `kind`.
void expect_failure(const std::function<void()>& operation, FailureKind kind) {
  EXPECT_EQ(raised(operation).kind(), kind);
}

void expect_illegal(const std::function<void()>& operation) {
  expect_failure(operation, FailureKind::illegal_function_call);
}

std::string bytes_of(int length, char fill = 'x') {
  return std::string(static_cast<std::size_t>(length), fill);
}

// A 37-byte text whose "Size:" stands at positions 33 to 37, and a 38-byte
// one whose "Size:" stands at 34 to 38.
const std::string k_size_at_33 = bytes_of(32, '.') + "Size:";
const std::string k_size_at_34 = bytes_of(33, '.') + "Size:";

constexpr int k_to_end = -1;  // in a table: the count left out

TEST(MidText, Table) {
  const struct {
    std::string t;
    int start;
    int count;
    std::string expected;
  } cases[] = {
      {bytes_of(33), 34, k_to_end, ""},
      {bytes_of(33) + "Z", 34, k_to_end, "Z"},
      {"abcdefgh", 1, 0, ""},
      {"abcdefgh", 5, 0, ""},
      {"", 1, 3, ""},
      {"", 2, k_to_end, ""},
      {"-F", 2, 1, "F"},
      {"-", 2, 1, ""},
      {"@", 2, k_to_end, ""},
      {"@list", 2, k_to_end, "list"},
      {"abcdefgh", 1, 3, "abc"},
      {"abcdefgh", 3, 2, "cd"},
      {"abcdefgh", 6, 100, "fgh"},
      {"abcdefgh", 8, 1, "h"},
      {"abcdefgh", 8, 32767, "h"},
      {"abcdefgh", 9, 1, ""},
      {"abcdefgh", 32767, 32767, ""},
      {std::string("a\0b\xff", 4), 2, 2, std::string("\0b", 2)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("t: \"" + row.t + "\" start " + std::to_string(row.start) +
                 " count " + std::to_string(row.count));
    const Text t(row.t);
    const Text got = row.count == k_to_end ? mid_text(t, row.start)
                                           : mid_text(t, row.start, row.count);
    EXPECT_EQ(got.view(), row.expected);
    EXPECT_EQ(t.view(), row.t);
  }
}

TEST(MidText, StartOneIsLeftText) {
  const Text t("abcdef");
  for (int count = 0; count <= 8; ++count) {
    SCOPED_TRACE(count);
    EXPECT_EQ(mid_text(t, 1, count), left_text(t, count));
  }
}

TEST(MidText, OutOfRangeArgumentsAreIllegal) {
  const struct {
    std::string t;
    int start;
    int count;
  } cases[] = {
      {"", 1, -4},   {"abc", 1, -4}, {"abc", 1, -1}, {"abc", 99, -1},
      {"abc", 0, 5}, {"abc", -3, 5}, {"", 0, 0},     {"abc", 0, -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("t: \"" + row.t + "\" start " + std::to_string(row.start) +
                 " count " + std::to_string(row.count));
    const Text t(row.t);
    expect_illegal([&] { mid_text(t, row.start, row.count); });
  }
}

TEST(MidText, CountIsCheckedBeforeStart) {
  // Both are illegal; the step that reports it shows which check fired.
  const StepCode count_step =
      raised([] { mid_text(Text("abc"), 1, -1); }).step();
  const StepCode both_step =
      raised([] { mid_text(Text("abc"), 0, -1); }).step();
  EXPECT_EQ(both_step.segment, count_step.segment);
  EXPECT_EQ(both_step.offset, count_step.offset);
  EXPECT_NE(count_step.offset, 0);
}

TEST(LeftAndRightText, Table) {
  const struct {
    std::string t;
    int n;
    std::string left;
    std::string right;
  } cases[] = {
      {"", 0, "", ""},          {"", 1, "", ""},
      {"A.B", 0, "", ""},       {"A.B", 1, "A", "B"},
      {"A.B", 2, "A.", ".B"},   {"A.B", 3, "A.B", "A.B"},
      {"A.B", 4, "A.B", "A.B"}, {"A.B", 32767, "A.B", "A.B"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("t: \"" + row.t + "\" n " + std::to_string(row.n));
    const Text t(row.t);
    EXPECT_EQ(left_text(t, row.n).view(), row.left);
    EXPECT_EQ(right_text(t, row.n).view(), row.right);
  }
}

TEST(LeftAndRightText, NegativeCountIsIllegal) {
  for (const char* t : {"", "abc"}) {
    SCOPED_TRACE(t);
    expect_illegal([&] { left_text(Text(t), -1); });
    expect_illegal([&] { right_text(Text(t), -1); });
    expect_illegal([&] { left_text(Text(t), -32768); });
  }
}

TEST(FindTextFrom, Table) {
  const struct {
    int start;
    std::string t;
    std::string pattern;
    int expected;
  } cases[] = {
      {34, k_size_at_33, "Size:", 0},
      {34, k_size_at_34, "Size:", 34},
      {33, k_size_at_33, "Size:", 33},
      {35, k_size_at_34, "Size:", 0},
      {1, "", "|", 0},
      {1, "", "", 0},
      {5, "", "", 0},
      {1, "abc", "", 1},
      {3, "abc", "", 3},
      {4, "abc", "", 0},
      {1, "aaab", "aab", 2},
      {2, "aaab", "aab", 2},
      {3, "aaab", "aab", 0},
      {1, "File -", "file -", 0},
      {1, "File -", "File -", 1},
      {1, "ab", "abc", 0},
      {1, "abc", "abc", 1},
      {2, "abcabc", "abc", 4},
      {4, "abcabc", "abc", 4},
      {5, "abcabc", "abc", 0},
      {32767, "abc", "c", 0},
      {32767, "abc", "", 0},
      {1, std::string("a\0b", 3), std::string("\0b", 2), 2},
      {1, "x\xff|", "|", 3},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("start " + std::to_string(row.start) + " t: \"" + row.t +
                 "\" pattern: \"" + row.pattern + "\"");
    const Text t(row.t);
    const Text pattern(row.pattern);
    EXPECT_EQ(find_text_from(row.start, t, pattern), row.expected);
    if (row.start == 1) {
      EXPECT_EQ(find_text(t, pattern), row.expected);
    }
  }
}

TEST(FindTextFrom, StartBelowOneIsIllegal) {
  for (const int start : {0, -1, -32768}) {
    for (const char* t : {"", "abc"}) {
      for (const char* pattern : {"", "a", "zz"}) {
        SCOPED_TRACE(std::to_string(start) + " \"" + t + "\" \"" + pattern +
                     "\"");
        expect_illegal([&] { find_text_from(start, Text(t), Text(pattern)); });
      }
    }
  }
}

TEST(Trim, OnlySpacesAreTrimmed) {
  const struct {
    std::string t;
    std::string left;
    std::string right;
  } cases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {"  a b  ", "a b  ", "  a b"},
      {"a\t", "a\t", "a\t"},
      {"a\t  ", "a\t  ", "a\t"},
      {"\t  a", "\t  a", "\t  a"},
      {" \r\n", "\r\n", " \r\n"},
      {std::string(" \0 ", 3), std::string("\0 ", 2), std::string(" \0", 2)},
      {" \xff ", "\xff ", " \xff"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("t: \"" + row.t + "\"");
    const Text t(row.t);
    EXPECT_EQ(trim_left(t).view(), row.left);
    EXPECT_EQ(trim_right(t).view(), row.right);
  }
  EXPECT_EQ(trim_left(trim_right(Text("  path  "))).view(), "path");
}

TEST(CharCodes, RoundTripEveryByte) {
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE(code);
    const Text one = char_of(code);
    ASSERT_EQ(one.length(), 1);
    EXPECT_EQ(char_code(one), code);
  }
  EXPECT_EQ(char_of(124).view(), "|");
  EXPECT_EQ(char_code(Text("@")), 64);
  EXPECT_EQ(char_code(Text("@list")), 64);
  EXPECT_EQ(char_code(Text(std::string("\0H", 2))), 0);
  EXPECT_EQ(char_code(Text("\xff")), 255);
}

TEST(CharCodes, OutOfRangeIsIllegal) {
  expect_illegal([] { char_code(Text()); });
  for (const int code : {-1, 256, -32768, 32767}) {
    SCOPED_TRACE(code);
    expect_illegal([&] { char_of(code); });
  }
}

TEST(SameText, ComparesEveryByte) {
  const struct {
    std::string a;
    std::string b;
    bool same;
  } cases[] = {
      {"bytes", "bytes", true},
      {"bytes", "bytes ", false},
      {"bytes", "Bytes", false},
      {"", "", true},
      {"", " ", false},
      {std::string("a\0", 2), "a", false},
      {std::string("a\0b", 3), std::string("a\0b", 3), true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("\"" + row.a + "\" \"" + row.b + "\"");
    EXPECT_EQ(same_text(Text(row.a), Text(row.b)), row.same);
    EXPECT_EQ(same_text(Text(row.b), Text(row.a)), row.same);
  }
}

TEST(JoinText, JoinsAndChecksTheLength) {
  EXPECT_EQ(join_text(Text("COPY "), Text("A.B")).view(), "COPY A.B");
  EXPECT_EQ(join_text(Text(), Text("x")).view(), "x");
  EXPECT_EQ(join_text(Text("x"), Text()).view(), "x");
  EXPECT_EQ(join_text(Text(), Text()).view(), "");
  EXPECT_EQ(join_text(Text(bytes_of(16000)), Text(bytes_of(16000))).length(),
            32000);
  expect_illegal([] { join_text(Text(bytes_of(32767)), Text("x")); });
}

TEST(JoinText, TooLongIsIllegalBeforeTakingRoom) {
  const Text a(bytes_of(20000));
  const Text b(bytes_of(20000, 'y'));
  const std::size_t before = text_pool::in_use();
  // The pool could never hold the joined text either; the length check
  // must come first, so the failure is the illegal call.
  expect_illegal([&] { join_text(a, b); });
  EXPECT_EQ(text_pool::in_use(), before);
}

TEST(TextValues, CopiesAreIndependent) {
  Text a("alpha");
  Text b = a;
  b.append("!");
  Text c;
  c = a;
  a.erase(0, 1);
  EXPECT_EQ(a.view(), "lpha");
  EXPECT_EQ(b.view(), "alpha!");
  EXPECT_EQ(c.view(), "alpha");
}

class TextPool : public ::testing::Test {
 protected:
  void SetUp() override { m_baseline = text_pool::in_use(); }
  void TearDown() override { EXPECT_EQ(text_pool::in_use(), m_baseline); }

  std::size_t m_baseline = 0;
};

TEST_F(TextPool, AccountsForEveryLiveText) {
  {
    Text a("hello");
    EXPECT_EQ(text_pool::in_use(), m_baseline + 5);
    Text b = a;
    EXPECT_EQ(text_pool::in_use(), m_baseline + 10);
    Text c = std::move(a);
    EXPECT_EQ(text_pool::in_use(), m_baseline + 10);
    c = Text("xy");
    EXPECT_EQ(text_pool::in_use(), m_baseline + 7);
    b.assign("a longer value");
    EXPECT_EQ(text_pool::in_use(), m_baseline + 16);
    b = c;
    EXPECT_EQ(text_pool::in_use(), m_baseline + 4);
    b.push_back('z');
    b.append("zz");
    EXPECT_EQ(text_pool::in_use(), m_baseline + 7);
    b.clear();
    EXPECT_EQ(text_pool::in_use(), m_baseline + 2);
  }
}

TEST_F(TextPool, OutOfStringSpaceWhenLiveTextsFillIt) {
  std::vector<Text> held;
  held.reserve(8);
  while (text_pool::k_size - text_pool::in_use() > 30000) {
    held.emplace_back(bytes_of(30000));
  }
  held.emplace_back(
      bytes_of(static_cast<int>(text_pool::k_size - text_pool::in_use())));
  ASSERT_EQ(text_pool::in_use(), text_pool::k_size);
  // Even the empty text fits; one byte more does not, by any way a text
  // is made or grown.
  EXPECT_NO_THROW(Text());
  expect_failure([] { Text one("x"); }, FailureKind::out_of_string_space);
  expect_failure([] { char_of(65); }, FailureKind::out_of_string_space);
  expect_failure([&] { Text copy = held.front(); },
                 FailureKind::out_of_string_space);
  expect_failure([&] { held.back().push_back('x'); },
                 FailureKind::out_of_string_space);
  expect_failure([&] { mid_text(held.front(), 1, 1); },
                 FailureKind::out_of_string_space);
  EXPECT_EQ(text_pool::in_use(), text_pool::k_size);
  EXPECT_EQ(held.back().length(),
            static_cast<int>(text_pool::k_size - (held.size() - 1) * 30000 -
                             m_baseline));

  // Room comes back as soon as a text shrinks.
  held.front().truncate(29990);
  EXPECT_EQ(mid_text(held.front(), 1, 10).length(), 10);
}

TEST_F(TextPool, TextsThatDieGiveTheirRoomBack) {
  Text kept("kept");
  for (int i = 0; i < 20000; ++i) {
    const Text made(bytes_of(1000 + i % 7));
    const Text joined = join_text(made, kept);
    ASSERT_EQ(mid_text(joined, 1000 + i % 7 + 1).view(), "kept");
  }
}

TEST_F(TextPool, LongestLineIsEditedInPlaceBesideSmallTexts) {
  const Text path("C:\\PCB\\DIR1");
  const Text phrase("Uploaded by:");
  const Text backup = join_text(path, Text(".BAK"));

  Text line;
  line.reserve(Text::k_max_length);
  std::string long_line = bytes_of(32760, 'a') + "Size:";
  long_line += ' ';
  line.assign(long_line);
  ASSERT_EQ(line.length(), 32766);

  // Reading the next line of the same length into it must not need room
  // for both at once.
  line.assign(bytes_of(32766, 'b'));
  line.assign(long_line);
  ASSERT_EQ(line.length(), 32766);

  line.erase(10, 100);
  EXPECT_EQ(line.length(), 32666);
  line.trim_right_in_place();
  EXPECT_EQ(line.length(), 32665);
  EXPECT_EQ(line.view().substr(32660), "Size:");
  line.truncate(33);
  EXPECT_EQ(line.view(), bytes_of(33, 'a'));

  // Grown back to the longest text, and not one byte past it.
  line.append(bytes_of(Text::k_max_length - 33, 'c'));
  EXPECT_EQ(line.length(), Text::k_max_length);
  expect_illegal([&] { line.push_back('x'); });
  expect_illegal([&] { line.append("x"); });
  EXPECT_EQ(line.length(), Text::k_max_length);
  EXPECT_EQ(backup.view(), "C:\\PCB\\DIR1.BAK");
  EXPECT_EQ(phrase.view(), "Uploaded by:");
}

}  // namespace
}  // namespace veldrix
