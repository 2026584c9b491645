#include "values/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace veldrix {
namespace {

// Both sides of each edge of "a" to "z", and bytes beyond ASCII.
TEST(ToCapital, OnlySmallAsciiLettersChange) {
  struct Row {
    char in;
    char out;
  };
  for (const Row row :
       {Row{'a', 'A'}, Row{'z', 'Z'}, Row{'m', 'M'}, Row{'`', '`'},
        Row{'{', '{'}, Row{'A', 'A'}, Row{'@', '@'}, Row{'[', '['},
        Row{'\0', '\0'}, Row{'\x81', '\x81'}, Row{'\xe1', '\xe1'}}) {
    SCOPED_TRACE(std::string(1, row.in));
    EXPECT_EQ(to_capital(row.in), row.out);
  }
}

TEST(EqualIgnoringCase, LettersOnly) {
  EXPECT_TRUE(equal_ignoring_case("", ""));
  EXPECT_TRUE(equal_ignoring_case("Dir01.bak", "DIR01.BAK"));
  EXPECT_FALSE(equal_ignoring_case("DIR01", "DIR01 "));
  // "{" is not a small "[", nor "\x81" (a code-page letter) one of "\xa1".
  EXPECT_FALSE(equal_ignoring_case("{", "["));
  EXPECT_FALSE(equal_ignoring_case("\x81", "\xa1"));
}

}  // namespace
}  // namespace veldrix
