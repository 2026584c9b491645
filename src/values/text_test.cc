#include "values/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "values/failures.h"

namespace veldrix {
namespace {

// Runs `operation` and expects it to raise `kind`.
void expect_failure(const std::function<void()>& operation, FailureKind kind) {
  // Only a Failure is caught, so an exception of another type leaves this helper and fails the
  // test. ADD_FAILURE is reached only when the operation returns normally.
  try {
    operation();
    ADD_FAILURE() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind, kind);
  }
}

void expect_illegal(const std::function<void()>& operation) {
  expect_failure(operation, FailureKind::illegal_function_call);
}

// The length must not be negative: the cast would turn it into a huge size.
std::string bytes_of(int length, char fill = 'x') {
  return std::string(static_cast<std::size_t>(length), fill);
}

// A 37-byte text whose "Size:" stands at positions 33 to 37, and a 38-byte
// one whose "Size:" stands at 34 to 38.
const std::string k_size_at_33 = bytes_of(32, '.') + "Size:";
const std::string k_size_at_34 = bytes_of(33, '.') + "Size:";

constexpr std::size_t k_none = std::string_view::npos;

// The search the comment cuts make from the description column: every
// byte compared, nothing found that begins before the start, overlapping
// candidates not missed.
TEST(TextViewFindFrom, Table) {
  const struct {
    std::size_t from0;
    std::string t;
    std::string pattern;
    std::size_t expected;
  } cases[] = {
      {33, k_size_at_33, "Size:", k_none},
      {33, k_size_at_34, "Size:", 33},
      {32, k_size_at_33, "Size:", 32},
      {34, k_size_at_34, "Size:", k_none},
      // A line that ends before the description column.
      {33, bytes_of(20), "Size:", k_none},
      {33, bytes_of(33), "", 33},
      {0, "", "|", k_none},
      {0, "abc", "", 0},
      {3, "abc", "", 3},
      {4, "abc", "", k_none},
      {0, "aaab", "aab", 1},
      {1, "aaab", "aab", 1},
      {2, "aaab", "aab", k_none},
      {0, "File -", "file -", k_none},
      {0, "File -", "File -", 0},
      {0, "ab", "abc", k_none},
      {0, "abc", "abc", 0},
      {1, "abcabc", "abc", 3},
      {3, "abcabc", "abc", 3},
      {4, "abcabc", "abc", k_none},
      {32766, "abc", "c", k_none},
      {0, std::string("a\0b", 3), std::string("\0b", 2), 1},
      {0, "x\xff|", "|", 2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("from " + std::to_string(row.from0) + " t: \"" + row.t +
                 "\" pattern: \"" + row.pattern + "\"");
    EXPECT_EQ(text_view::find_from(row.t, row.from0, row.pattern),
              row.expected);
  }
}

// The description of a line: from its 34th byte to its end.
TEST(TextViewRestFrom, Table) {
  const struct {
    std::string t;
    std::size_t start;
    std::string expected;
  } cases[] = {
      {bytes_of(33), 34, ""},
      {bytes_of(33) + "Z", 34, "Z"},
      {"", 1, ""},
      {"", 2, ""},
      {"@", 2, ""},
      {"@list", 2, "list"},
      {"abc", 1, "abc"},
      {"abc", 3, "c"},
      {"abc", 4, ""},
      {"abc", 32767, ""},
      {std::string("a\0b\xff", 4), 2, std::string("\0b\xff", 3)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE("t: \"" + row.t + "\" start " + std::to_string(row.start));
    EXPECT_EQ(text_view::rest_from(row.t, row.start), row.expected);
  }
}

// A line's trailing spaces, a list entry's and a command tail's: byte 32
// only, so tabs, line ends, NULs and code-page bytes stay.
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
    EXPECT_EQ(text_view::trim_left(row.t), row.left);
    EXPECT_EQ(text_view::trim_right(row.t), row.right);
    Text in_place(row.t);
    in_place.trim_right_in_place();
    EXPECT_EQ(in_place.view(), row.right);
  }
  EXPECT_EQ(text_view::trim_left(text_view::trim_right("  path  ")), "path");
}

TEST(JoinText, JoinsAndChecksTheLength) {
  EXPECT_EQ(join_text(Text("COPY "), Text("A.B")).view(), "COPY A.B");
  EXPECT_EQ(join_text(Text(), Text("x")).view(), "x");
  EXPECT_EQ(join_text(Text("x"), Text()).view(), "x");
  EXPECT_EQ(join_text(Text(), Text()).view(), "");
  // The two arguments and the result are alive together and take 64000 of the pool's 65000 bytes,
  // so larger halves would soon run out of space instead of testing the join.
  EXPECT_EQ(join_text(Text(bytes_of(16000)), Text(bytes_of(16000))).length(),
            32000);
  expect_illegal([] { join_text(Text(bytes_of(32767)), Text("x")); });
}

TEST(JoinText, TooLongIsIllegalBeforeTakingRoom) {
  // These two take 40000 bytes, leaving at most 25000 free for a joined text of 40000.
  const Text a(bytes_of(20000));
  const Text b(bytes_of(20000, 'y'));
  const std::size_t before = text_pool::in_use();
  // The pool could never hold the joined text either; the length check
  // must come first, so the failure is the illegal call.
  expect_illegal([&] { join_text(a, b); });
  EXPECT_EQ(text_pool::in_use(), before);
}

TEST(TextValues, CopiesAreIndependent) {
  // One copy is made by construction and one by assignment. Changing the first copy and then the
  // source shows that neither shares bytes with the other texts.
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

// Measures pool use against a baseline, since texts outside the test may already hold room.
// TearDown runs after the test body's own texts have died, so a byte not given back, or given back
// twice, shows as a difference there.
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
    // A move hands the bytes over without touching the account: the source is left empty, so its
    // five bytes are still counted once.
    Text c = std::move(a);
    EXPECT_EQ(text_pool::in_use(), m_baseline + 10);
    // The temporary takes 2 bytes, then the move assignment gives back the 5 that c held: 10 + 2 -
    // 5 = 7.
    c = Text("xy");
    EXPECT_EQ(text_pool::in_use(), m_baseline + 7);
    // The new value has 14 bytes and the old one 5, so only the 9 extra are taken: 7 + 9 = 16.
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
  expect_failure(
      [] {
        Text line;
        line.assign("x");
      },
      FailureKind::out_of_string_space);
  expect_failure([&] { Text copy = held.front(); },
                 FailureKind::out_of_string_space);
  expect_failure([&] { held.back().push_back('x'); },
                 FailureKind::out_of_string_space);
  expect_failure([&] { join_text(held.front(), Text()); },
                 FailureKind::out_of_string_space);
  EXPECT_EQ(text_pool::in_use(), text_pool::k_size);
  EXPECT_EQ(held.back().length(),
            static_cast<int>(text_pool::k_size - (held.size() - 1) * 30000 -
                             m_baseline));

  // Room comes back as soon as a text shrinks.
  held.front().truncate(29990);
  EXPECT_EQ(Text(held.front().view().substr(0, 10)).length(), 10);
}

TEST_F(TextPool, TextsThatDieGiveTheirRoomBack) {
  Text kept("kept");
  for (int i = 0; i < 20000; ++i) {
    const Text made(bytes_of(1000 + i % 7));
    const Text joined = join_text(made, kept);
    const Text rest(text_view::rest_from(joined.view(), 1000 + i % 7 + 1));
    ASSERT_EQ(rest.view(), "kept");
  }
}

TEST_F(TextPool, LongestLineIsEditedInPlaceBesideSmallTexts) {
  const Text path("C:\\PCB\\DIR1");
  const Text phrase("Uploaded by:");
  const Text backup = join_text(path, Text(".BAK"));

  Text line;
  line.reserve(Text::k_max_length);
  // 32760 + 5 + 1 = 32766 bytes, one short of the longest text. Two such lines would need 65532
  // bytes, more than the whole pool.
  std::string long_line = bytes_of(32760, 'a') + "Size:";
  long_line += ' ';
  line.assign(long_line);
  ASSERT_EQ(line.length(), 32766);

  // Reading the next line of the same length into it must not need room
  // for both at once.
  line.assign(bytes_of(32766, 'b'));
  // Puts the first line back, because the edits below rely on its "Size:" and its single trailing
  // space.
  line.assign(long_line);
  ASSERT_EQ(line.length(), 32766);

  line.erase(10, 100);
  EXPECT_EQ(line.length(), 32666);
  line.trim_right_in_place();
  EXPECT_EQ(line.length(), 32665);
  // Erasing 100 bytes moved the tail down, and the trim removed just the one space, so the five
  // bytes end at length 32665.
  EXPECT_EQ(line.view().substr(32660), "Size:");
  line.truncate(33);
  EXPECT_EQ(line.view(), bytes_of(33, 'a'));

  // Grown back to the longest text, and not one byte past it.
  line.append(bytes_of(Text::k_max_length - 33, 'c'));
  EXPECT_EQ(line.length(), Text::k_max_length);
  // The pool still has plenty of room here, so the refusal comes from the length limit, which is
  // tested before any room is taken.
  expect_illegal([&] { line.push_back('x'); });
  expect_illegal([&] { line.append("x"); });
  EXPECT_EQ(line.length(), Text::k_max_length);
  EXPECT_EQ(backup.view(), "C:\\PCB\\DIR1.BAK");
  EXPECT_EQ(phrase.view(), "Uploaded by:");
}

}  // namespace
}  // namespace veldrix
