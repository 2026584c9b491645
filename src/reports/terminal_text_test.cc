#include "reports/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_os.h"

namespace veldrix {
namespace {

TEST(TerminalText, NoControlByteReachesATerminalRaw) {
  using C = TerminalCharset;
  const struct {
    std::string bytes;
    C charset;
    std::string shown;
  } rows[] = {
      {"plain text ~", C::utf8, "plain text ~"},
      // C0 controls, the tab among them, and DEL in caret form.
      {std::string("\0\x01\t\n\r\x1b[2J\x1f\x7f", 11), C::utf8,
       "^@^A^I^J^M^[[2J^_^?"},
      {"AB\x1b]0;x\x07", C::eight_bit, "AB^[]0;x^G"},
      // Code page 437 as the characters it holds.
      {"Caf\x82 \x9b \xb0\xdb \xe1 \xff", C::utf8,
       "Caf\xc3\xa9 \xc2\xa2 \xe2\x96\x91\xe2\x96\x88 \xc3\x9f \xc2\xa0"},
      // Where 80h to 9Fh are C1 controls (9Bh a CSI), they are shown so.
      {"\x80\x9b\x9f\xa0\xe9\xff", C::eight_bit, "M-^@M-^[M-^_\xa0\xe9\xff"},
      // A console that shows code page 437 has no C1 controls.
      {"\x80\x9b\xff\x1b", C::cp437, "\x80\x9b\xff^["},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(terminal_text(row.bytes, row.charset), row.shown);
  }
}

TEST(TerminalText, TheCharsetIsTheConsolesOrTheLocales) {
  using C = TerminalCharset;
  const struct {
    std::vector<std::string> env;
    unsigned code_page;
    C charset;
  } rows[] = {
      {{}, 0, C::eight_bit},
      {{"LANG=en_US.UTF-8"}, 0, C::utf8},
      {{"LANG=de_DE.utf8@euro"}, 0, C::utf8},
      {{"LANG=C.UTF_8"}, 0, C::utf8},
      {{"LANG=en_US"}, 0, C::eight_bit},
      {{"LANG=en_US.ISO-8859-1"}, 0, C::eight_bit},
      // The first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
      {{"LANG=en_US.UTF-8", "LC_ALL=C"}, 0, C::eight_bit},
      {{"LC_ALL=", "LC_CTYPE=C.UTF-8", "LANG=C"}, 0, C::utf8},
      {{"LC_CTYPE=POSIX", "LANG=C.UTF-8"}, 0, C::eight_bit},
      {{"XLANG=C.UTF-8", "LANGUAGE=C.UTF-8"}, 0, C::eight_bit},
      // A console's own code page decides where it has one.
      {{"LANG=C.UTF-8"}, 437, C::cp437},
      {{}, 65001, C::utf8},
      {{"LANG=C.UTF-8"}, 850, C::eight_bit},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.env) + " " +
                 std::to_string(row.code_page));
    FakeOs os;
    os.env = row.env;
    os.code_page = row.code_page;
    EXPECT_EQ(terminal_charset(os), row.charset);
  }
}

}  // namespace
}  // namespace veldrix
