#include "values/numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>


namespace veldrix {
namespace {

struct ValueCase {
  std::string text;
  double value;
};

// The rows form a half-open range. A failed ASSERT returns from this helper only: the remaining
// rows are skipped, but the test that called it goes on.
void expect_values(const ValueCase* begin, const ValueCase* end) {
  for (const ValueCase* row = begin; row != end; ++row) {
    SCOPED_TRACE("text: \"" + row->text + "\"");
    const std::optional<double> got = text_value(row->text);
    ASSERT_TRUE(got.has_value());
    // Compared exactly, without a tolerance. Since -0.0 equals 0.0, a row such as "-" passes with
    // an expected 0 although its result is a negated zero.
    EXPECT_EQ(*got, row->value);
  }
}

TEST(TextValue, DescriptionsOfTheDateOnlyKind) {
  // Reading stops at the first byte that cannot continue the number, so "1,234 bytes" gives 1.
  // Blanks do not stop it: "1 2/3/93" runs together to 12. A text that starts with no number, like
  // "Jan 1/93", gives 0 rather than no value.
  const ValueCase cases[] = {
      {"01/15/93", 1},  {"12/31/92", 12},   {"00/00/00", 0},
      {"-1/15/93", -1}, {"  12-31-92", 12}, {"1,234 bytes", 1},
      {"1 2/3/93", 12}, {"&H1F/2/3", 31},   {"1E3/4/56", 1000},
      {"5%/month", 5},  {"Jan 1/93", 0},
  };
  expect_values(std::begin(cases), std::end(cases));
}

// Edges where the decimal and the prefixed forms meet their suffixes and
// the double's range.
TEST(TextValue, FormsMeetingSuffixesAndRange) {
  // "&1F" is octal, so the F ends it after 1. "1e-999" underflows to 0, which is accepted, and
  // "0E999/xx" stays 0 because a leading zero is not kept as a mantissa digit, leaving nothing to
  // convert.
  const ValueCase values[] = {
      {"&1F", 1},        {"5&", 5},        {" &H1F", 31},
      {"- 1 e 2", -100}, {"1e-999", 0},    {"1.7E308x", 1.7e308},
      {"0E999/xx", 0},   {".5/1/93", 0.5}, {"1e5e5", 100000},
      {"1d+2/3", 100},
  };
  expect_values(std::begin(values), std::end(values));
  // "3 2 7 6 8 %" is one past the 16-bit limit. In "-&H1F" the sign has already led to the decimal
  // form, so the "&" counts as a suffix with no digits before it.
  for (const char* text :
       {"3 2 7 6 8 %", "1.5&", "-&H1F", "\r&H1F", "1.8E308x"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text_value(text), std::nullopt);
  }
}

TEST(TextValue, DecimalForms) {
  // A point only lowers the exponent: "1.5E3" becomes the digits 15 with exponent 3 - 1 = 2, thus
  // 1500. A second "." or a second sign ends the number, and an exponent letter without digits
  // means exponent 0.
  const ValueCase cases[] = {
      {"", 0},
      {" \t\n ", 0},
      {"-", 0},
      {".", 0},
      {"+", 0},
      {"1.2.3", 1.2},
      {"5-", 5},
      {"1E", 1},
      {"2D2", 200},
      {"2d2", 200},
      {"2e+2", 200},
      {"25E-1", 2.5},
      {"1E-", 1},
      {".5", 0.5},
      {"-.5", -0.5},
      {"+7", 7},
      {"--5", 0},
      {"5+3", 5},
      {"1.5E3", 1500},
      {"0012", 12},
      // Blanks inside the number, carriage returns among them.
      {"- 1 . 5 E 2", -150},
      {"1\r2", 12},
      {"\t\n3\r\n4x", 34},
      {"1E\r2", 100},
      // No digits in the mantissa: 0 whatever exponent follows.
      {"E5", 0},
      {"-.E9", 0},
      {"0E999", 0},
      // "!" and "#" ask for no check.
      {"1.5!", 1.5},
      {"1.5#", 1.5},
      // Decimal is exact, not a product of binary steps.
      {"0.1", 0.1},
      {"123456789012345678", 123456789012345678.0},
      {"1E-400", 0},
  };
  expect_values(std::begin(cases), std::end(cases));
}

TEST(TextValue, PrefixedForms) {
  // A pattern of up to 16 bits is read as a signed 16-bit number, so &HFFFF and octal &177777 are
  // both -1. &H10000 needs a 17th bit and is read as 32 bits, giving 65536.
  const ValueCase cases[] = {
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H1F", 31},
      {"&h1f", 31},
      {"&HfFfF", -1},
      {"&H10000", 65536},
      {"&HFFFF&", 65535},
      {"&H1F&", 31},
      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},  // 8 is no octal digit
      {"&O8", 0},
      {"&", 0},
      {"&H", 0},
      {"&HG", 0},
      {"&Q1", 0},  // any other byte means octal and is not consumed
      {"  &H10", 16},
      {"&H 10", 0},  // no blanks inside this form
      {"&HFFFF%", -1},
      {"&177777", -1},
      {"&HFFFF!", -1},
  };
  expect_values(std::begin(cases), std::end(cases));
}

TEST(TextValue, BlankRulesDifferBeforeAndInsideTheNumber) {
  // A carriage return is not a leading blank, so it stops the search for
  // "&" and the text is read as decimal: no digits, then a "&" suffix.
  EXPECT_FALSE(text_value("\r&H10").has_value());
  // Inside the decimal form it is skipped like a space.
  EXPECT_EQ(text_value("\r5"), 5.0);
}

TEST(TextValue, NoValue) {
  // A whole-number suffix refuses a point or an exponent even when the value is whole, as in
  // "1E2%". "&H100000000&" has low 32 bits of 0, so it is refused only because the reader
  // remembers that the number was wider.
  const std::string cases[] = {
      "1.5%/day",  // "." before "%"
      "%1/2/93x",  // no digits before "%"
      "1E999/xx",  // beyond the double range
      "-1E999",
      "1E2%",
      "32768%",
      "-32769%",
      "1 . 0 %",
      "-%",
      "2147483648&",
      "-2147483649&",
      "1.0&",
      "1D1&",
      "&%",
      "&H%",
      "&H10000%",
      "&H100000000&",
      "&HFFFFFFFFF&",
      std::string(400, '9'),
      // Rounds to the largest finite double, which already counts as out
      // of range.
      "1.7976931348623157E308",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE("text: \"" + text + "\"");
    EXPECT_FALSE(text_value(text).has_value());
  }
}

TEST(TextValue, WholeSuffixesAtTheirLimits) {
  // The last row is the double just below DBL_MAX, the largest value still accepted. "007%" shows
  // that dropped leading zeros still count as digits for the suffix check.
  const ValueCase cases[] = {
      {"32767%", 32767},
      {"-32768%", -32768},
      {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0},
      {"12 %", 12},
      {"007%", 7},
      {"&HFFFFFFFF&", -1},
      {"1.7976931348623155E308", 1.7976931348623155E308},
  };
  expect_values(std::begin(cases), std::end(cases));
  EXPECT_LT(*text_value("1.7976931348623155E308"), DBL_MAX);
}

TEST(TextValue, TinyValuesBecomeSubnormalOrZero) {
  const std::optional<double> tiny = text_value("5E-324");
  ASSERT_TRUE(tiny.has_value());
  EXPECT_EQ(*tiny, std::numeric_limits<double>::denorm_min());
  const std::optional<double> negative_zero = text_value("-0");
  ASSERT_TRUE(negative_zero.has_value());
  EXPECT_EQ(*negative_zero, 0.0);
}

TEST(TextValue, LongTextsStayExact) {
  // A long run of zeros after the point, then a digit.
  std::string text = "0." + std::string(30000, '0') + "1E30005";
  // The zeros are dropped but still counted as fraction digits: the 1 is digit 30001 after the
  // point, so the exponent is 30005 - 30001 = 4.
  EXPECT_EQ(text_value(text), 10000.0);
  // The exponent stops growing once it reaches 1000000, here at 9999999, so twenty digits cannot
  // overflow the long that holds it.
  EXPECT_EQ(text_value("1E" + std::string(20, '9')), std::nullopt);
  EXPECT_EQ(text_value("1E-" + std::string(20, '9')), 0.0);
}

TEST(CountText, Table) {
  // Rounding looks at the eighth digit alone: 10000005 keeps 1000000 and rounds up to
  // 1.000001E+07. In 99999995 the carry gives 10000000, which is cut back to 1000000 with the
  // exponent raised to 8. The last row is the largest Counter.
  const struct {
    Counter value;
    const char* text;
  } cases[] = {
      {0, " 0 "},
      {7, " 7 "},
      {1234, " 1234 "},
      {9999999, " 9999999 "},
      {10000000, " 1E+07 "},
      {10000004, " 1E+07 "},
      {10000005, " 1.000001E+07 "},
      {12345678, " 1.234568E+07 "},
      {15000000, " 1.5E+07 "},
      {16777216, " 1.677722E+07 "},
      {10000010, " 1.000001E+07 "},
      {10100000, " 1.01E+07 "},
      // Past the reach of single precision, every count still counts.
      {16777217, " 1.677722E+07 "},
      {16777250, " 1.677725E+07 "},
      {24000000, " 2.4E+07 "},
      {99999994, " 9.999999E+07 "},
      {99999995, " 1E+08 "},
      {100000000, " 1E+08 "},
      {123456789, " 1.234568E+08 "},
      {999999950, " 1E+09 "},
      {4294967296, " 4.294967E+09 "},
      {12345678901, " 1.234568E+10 "},
      {18446744073709551615u, " 1.844674E+19 "},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(count_text(row.value), row.text);
  }
}

TEST(Counter, GrowsPastTwoToTheTwentyFour) {
  // Starts at 2^24 - 1. A single-precision count would stick at 16777216, since adding 1 there
  // rounds back to the same value.
  Counter total = 16777215;
  add_one(total);
  EXPECT_EQ(total, 16777216u);
  add_one(total);
  EXPECT_EQ(total, 16777217u);
  total = 4294967295u;
  add_one(total);
  EXPECT_EQ(total, 4294967296u);
}

TEST(Counter, NineMillionsToTenMillions) {
  Counter total = 9999999;
  EXPECT_EQ(count_text(total), " 9999999 ");
  add_one(total);
  EXPECT_EQ(count_text(total), " 1E+07 ");
}

TEST(Counter, CountsEveryStepFromZero) {
  Counter total = 0;
  for (int i = 0; i < 100000; ++i) {
    add_one(total);
  }
  EXPECT_EQ(total, 100000u);
}

}  // namespace
}  // namespace veldrix
