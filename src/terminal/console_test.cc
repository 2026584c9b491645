/*
 * Runs the console against a fake system that collects its output, and compares exact bytes and
 * the tracked column. The first fixture has output redirected, and the second makes it a terminal
 * before the console is built, because the console decides once, in its constructor. A test in
 * between runs the same lines both ways, to show that holding the output back changes when the
 * bytes go out and not what they are. On a terminal the constructor writes a set-up sequence and
 * the destructor a reset, so those tests measure from a recorded offset.
 */
#include "terminal/console.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/fake_os.h"

namespace veldrix {
namespace {

// Output redirected to a file or pipe: the exact bytes.
class RedirectedConsole : public ::testing::Test {
 protected:
  // Declared before `console`, which keeps a reference to it and still uses it in its destructor.
  FakeOs os;
  Console console{os};
};

TEST_F(RedirectedConsole, DecidesOnceFromTheStreams) {
  EXPECT_FALSE(console.input_is_console());
  EXPECT_FALSE(console.output_is_console());
  EXPECT_EQ(console.width(), 80);
  os.output_terminal = true;  // later changes do not count
  // An 80-column terminal would wrap this after 80 characters. The unbroken 100 show that the
  // redirected path is still in use after the flag changed.
  console.print_text(std::string(100, 'x'));
  EXPECT_EQ(os.output, std::string(100, 'x'));
}

TEST_F(RedirectedConsole, WidthIsEightyWhateverTheWindow) {
  FakeOs wide;
  wide.columns = 132;
  Console other(wide);
  EXPECT_EQ(other.width(), 80);
}

TEST_F(RedirectedConsole, Bytes) {
  struct Case {
    const char* name;
    std::string item;
    bool line;
    std::string bytes;
  };
  // CR and LF are each a line end of their own, so the pair gives two. The NUL case passes its
  // length, as the string would otherwise end at the NUL.
  const Case cases[] = {
      {"empty line", "", true, "\r\n"},
      {"Done!", "Done!", true, "Done!\r\n"},
      {"text stays on the line", "abc", false, "abc"},
      {"CR inside", "a\rb", false, "a\r\nb"},
      {"LF inside", "a\nb", false, "a\r\nb"},
      {"CR LF inside gives two", "a\r\nb", false, "a\r\n\r\nb"},
      {"NUL dropped", std::string("a\0b", 3), true, "ab\r\n"},
      {"BEL kept", "a\ab", false, "a\ab"},
      {"escape kept", "\033[2J\xff", false, "\033[2J\xff"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // A new console for each row starts at column 1, where the fit rule never breaks the line.
    FakeOs fresh;
    Console out(fresh);
    if (row.line) {
      out.print_line(row.item);
    } else {
      out.print_text(row.item);
    }
    EXPECT_EQ(fresh.output, row.bytes);
  }
}

// Lines written while a `OneWrite` lives go out in one write, byte for
// byte as they would without it, on a terminal as well as redirected;
// nested ones hand over only at the end of the outer one.
TEST(OneWrite, GivesTheSameBytesInOneWrite) {
  // The first item is 12 characters, which leaves 68 columns, so the 70 that follow force a break.
  // The bell and the raw bytes go through `put_through`, which must queue them behind the held
  // items to keep the order.
  auto lines = [](Console& console) {
    console.print_text("Backing up '");
    console.print_text(std::string(70, 'n'));
    console.print_line("'...");
    console.beep();
    console.print_line("");
    console.write_raw("raw\r\n");
  };
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    // One console at a time on a terminal.
    FakeOs apart;
    apart.output_terminal = terminal;
    int column = 0;
    {
      Console console(apart);
      lines(console);
      // Taken before the destructor runs, for comparison with the held run below.
      column = console.column();
    }
    FakeOs together;
    together.output_terminal = terminal;
    {
      Console console(together);
      // On a terminal the constructor has already written its set-up, so the checks count from
      // here.
      const std::size_t set_up = together.output.size();
      const int writes = together.output_writes;
      {
        const Console::OneWrite outer(console);
        {
          const Console::OneWrite inner(console);
          lines(console);
        }
        // The inner end lowers the count from 2 to 1, so nothing may have been handed over yet.
        EXPECT_EQ(together.output.size(), set_up);
      }
      EXPECT_EQ(together.output_writes, writes + 1);
      // The column moves as items are formed, not when they are written, so holding them does not
      // change it.
      EXPECT_EQ(console.column(), column);
    }
    // Compared after both consoles are gone, so on a terminal the reset sequence is part of both.
    EXPECT_EQ(together.output, apart.output);
  }
}

TEST_F(RedirectedConsole, ColumnCountsCharactersWritten) {
  console.print_text(std::string("ab\0c", 4));
  EXPECT_EQ(console.column(), 4);  // NUL not written, not counted
  console.print_text("x\ay");
  EXPECT_EQ(console.column(), 7);  // a BEL in a text is written, so counted
  // The 'p' still belongs to the old line; the LF sets the column to 1, and "qr" brings it to 3.
  console.print_text("p\nqr");
  EXPECT_EQ(console.column(), 3);
  console.beep();
  EXPECT_EQ(console.column(), 3);
  EXPECT_EQ(os.output, "abcx\ayp\r\nqr\a");
}

TEST_F(RedirectedConsole, FitRule) {
  struct Case {
    const char* name;
    int start_column;
    std::size_t length;
    bool new_line;
  };
  // The room left is 80 - (column - 1): 21 at column 60, 79 at column 2 and 0 at column 81. An
  // item breaks the line when it is longer than that, but not at column 1, where a new line would
  // gain nothing.
  const Case cases[] = {
      {"21 at column 60 fits", 60, 21, false},
      {"22 at column 60 breaks", 60, 22, true},
      {"longer than W at column 1", 1, 100, false},
      {"longer than W at column 2", 2, 100, true},
      {"exactly W at column 1", 1, 80, false},
      {"empty at column 81", 81, 0, false},
      {"one at column 81", 81, 1, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FakeOs fresh;
    Console out(fresh);
    // Written from column 1, this cannot break, so its length alone sets the start column.
    std::string before(static_cast<std::size_t>(row.start_column - 1), 'a');
    out.print_text(before);
    ASSERT_EQ(out.column(), row.start_column);
    std::string item(row.length, 'b');
    out.print_text(item);
    std::string expected = before + (row.new_line ? "\r\n" : "") + item;
    EXPECT_EQ(fresh.output, expected);
  }
}

TEST_F(RedirectedConsole, PastWidthEveryItemStartsANewLine) {
  // 81 characters leave -1 columns, and even an empty item is longer than that, so it breaks the
  // line. The second empty item finds column 1 and adds nothing.
  console.print_text(std::string(81, 'a'));
  console.print_text("");
  console.print_text("");
  EXPECT_EQ(os.output, std::string(81, 'a') + "\r\n");
  EXPECT_EQ(console.column(), 1);

  FakeOs second;
  Console line(second);
  line.print_text(std::string(90, 'a'));
  // Two line ends: one from the fit rule, since 90 characters are past the width, and the line's
  // own.
  line.print_line("");
  EXPECT_EQ(second.output, std::string(90, 'a') + "\r\n\r\n");
}

TEST_F(RedirectedConsole, WriteRawSkipsTheFitRule) {
  console.print_text(std::string(70, 'a'));
  // As an item, these 22 bytes would not fit in the 10 columns left and would get an extra break,
  // and their CR LF would count as two line ends.
  console.write_raw("\r\n" + std::string(20, 'b'));
  EXPECT_EQ(os.output, std::string(70, 'a') + "\r\n" + std::string(20, 'b'));
  EXPECT_EQ(console.column(), 21);
}

TEST_F(RedirectedConsole, NoTerminalControlAtAll) {
  console.suspend();
  console.resume();
  console.restore();
  EXPECT_EQ(os.output, "");
}

// Output on a terminal.
class TerminalConsole : public ::testing::Test {
 protected:
  TerminalConsole() {
    os.output_terminal = true;
    os.input_terminal = true;
  }
  // What the console writes after setting up the terminal.
  std::string written() const { return os.output.substr(m_setup); }
  // Separate from the fixture's constructor, so that a test can change the window size before the
  // console asks for it.
  void start() {
    console = std::make_unique<Console>(os);
    m_setup = os.output.size();
  }

  // Must outlive the console, whose destructor writes the reset through it; members are destroyed
  // in reverse order.
  FakeOs os;
  std::unique_ptr<Console> console;

 private:
  std::size_t m_setup = 0;
};

// Whatever row the cursor stands on: index then cursor-up scrolls the
// screen only when it is the bottom row, and leaves the cursor above it.
constexpr std::string_view k_make_room = "\r\033D\033[A";

TEST_F(TerminalConsole, SetsTheScrollRegionAboveTheBottomRow) {
  start();
  EXPECT_EQ(os.output, std::string(k_make_room) + "\0337\033[1;24r\0338");
  EXPECT_EQ(console->width(), 80);
  EXPECT_EQ(console->rows(), 25);
  EXPECT_EQ(console->column(), 1);
  console->restore();
  // The first call cleared the set-up flag, so this one writes nothing.
  console->restore();
  EXPECT_EQ(written(), "\0337\033[r\0338");
}

TEST_F(TerminalConsole, TerminalWithoutASizeIsEightyByTwentyFive) {
  os.has_window_size = false;
  // A width that must not show up: without a reported size the console falls back to 80 by 25.
  os.columns = 132;
  start();
  EXPECT_EQ(os.output, std::string(k_make_room) + "\0337\033[1;24r\0338");
  EXPECT_EQ(console->width(), 80);
  EXPECT_EQ(console->rows(), 25);
}

TEST_F(TerminalConsole, WindowSizeGivesWidthAndRows) {
  os.columns = 40;
  os.rows = 10;
  start();
  EXPECT_EQ(os.output, std::string(k_make_room) + "\0337\033[1;9r\0338");
  // At column 1 the fit rule lets the long item through; the wrap comes from the 41st character
  // finding the 40-column row full.
  console->print_text(std::string(41, 'a'));
  EXPECT_EQ(written(), std::string(40, 'a') + "\r\na");
}

TEST_F(TerminalConsole, FullRowIsNotFollowedByAnEmptyRow) {
  start();
  console->print_line(std::string(80, 'a'));
  console->print_line("next");
  EXPECT_EQ(written(), std::string(80, 'a') + "\r\nnext\r\n");

  // An item written past the end of a full row goes to the next one.
  console->print_text(std::string(80, 'b'));
  // At column 81 no room is left, but an empty item needs none, so the line stays unbroken.
  console->print_text("");
  EXPECT_EQ(console->column(), 81);
  console->print_text("c");
  EXPECT_EQ(written(), std::string(80, 'a') + "\r\nnext\r\n" +
                           std::string(80, 'b') + "\r\nc");
}

TEST_F(TerminalConsole, LongItemWrapsAtTheWidth) {
  start();
  console->print_line(std::string(170, 'x'));
  EXPECT_EQ(written(), std::string(80, 'x') + "\r\n" + std::string(80, 'x') +
                           "\r\n" + std::string(10, 'x') + "\r\n");
}

TEST_F(TerminalConsole, ControlBytesShowAsQuestionMarks) {
  start();
  // The 16 counts the NUL inside. ESC, NUL, tab, 7Fh, 80h and FFh each become '?', while BEL
  // passes through and CR and LF each end the line.
  console->print_text(std::string("a\033[2J\0\t\x7f\x80\xff\ab\rc\nd", 16));
  EXPECT_EQ(written(), std::string("a?[2J?????\ab\r\nc\r\nd"));
  EXPECT_EQ(console->column(), 2);
}

TEST_F(TerminalConsole, FitRuleAtColumnSixty) {
  start();
  console->print_text(std::string(59, 'a'));
  console->print_text(std::string(21, 'b'));
  EXPECT_EQ(console->column(), 81);
  console->print_text("");
  // 59 characters do not fit at column 81, so this starts a new row and ends at column 60 again,
  // where 22 is one too many.
  console->print_text(std::string(59, 'a'));
  console->print_text(std::string(22, 'b'));
  EXPECT_EQ(written(), std::string(59, 'a') + std::string(21, 'b') + "\r\n" +
                           std::string(59, 'a') + "\r\n" +
                           std::string(22, 'b'));
}

TEST_F(TerminalConsole, BeepDoesNotMoveTheColumn) {
  start();
  console->print_text("ab");
  console->beep();
  EXPECT_EQ(console->column(), 3);
  EXPECT_EQ(written(), "ab\a");
}

TEST_F(TerminalConsole, SuspendAndResumeAroundAChild) {
  start();
  console->print_text("abc");
  console->suspend();
  EXPECT_EQ(written(), "abc\0337\033[r\0338");
  console->resume();
  EXPECT_EQ(written(), "abc\0337\033[r\0338" + std::string(k_make_room) +
                           "\0337\033[1;24r\0338");
  // "abc" had left the column at 4; setting up again starts the count afresh, as the child may
  // have moved the cursor.
  EXPECT_EQ(console->column(), 1);
  console->print_line("x");
  console->restore();
  console.reset();
  // Ending in exactly one reset after the "x" line shows that the destructor added no second one
  // after `restore`.
  std::string end = "x\r\n\0337\033[r\0338";
  EXPECT_EQ(os.output.substr(os.output.size() - end.size()), end);
}

TEST_F(TerminalConsole, DestructorRestoresOnce) {
  start();
  console.reset();
  EXPECT_EQ(written(), "\0337\033[r\0338");
  EXPECT_EQ(os.terminating_signal_handler, nullptr);
}

TEST_F(TerminalConsole, TerminatingSignalRestoresTheTerminal) {
  start();
  // An assertion that stops the test, because the next line calls through this pointer.
  ASSERT_NE(os.terminating_signal_handler, nullptr);
  os.terminating_signal_handler();
  EXPECT_EQ(written(), "\0337\033[r\0338");
  // The handler has already cleared the set-up flag, so the destructor must not write the reset
  // again.
  console.reset();
  EXPECT_EQ(written(), "\0337\033[r\0338");
}

}  // namespace
}  // namespace veldrix
