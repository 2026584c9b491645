#include "terminal/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/console.h"
#include "testing/fake_os.h"
#include "values/failures.h"

namespace veldrix {
namespace {

class TerminalKeyboard : public ::testing::Test {
 protected:
  TerminalKeyboard() { os.input_terminal = true; }

  // Polls until a poll gives a key other than 0 or `limit` polls have
  // been made, with the clock moving on a millisecond per reading.
  int poll_until_key(Keyboard& keyboard, int limit = 1000) {
    os.clock_step_ms = 1;
    for (int i = 0; i < limit; ++i) {
      int key = keyboard.poll_key().key;
      if (key != 0) {
        return key;
      }
    }
    return 0;
  }

  FakeOs os;
};

TEST_F(TerminalKeyboard, KeysFromOneBurst) {
  struct Case {
    const char* name;
    std::string burst;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"nothing typed", "", {0}},
      {"F1", "\033OP", {0}},
      {"Escape alone", "\033", {27}},
      {"A then Escape", "A\033", {65, 27}},
      {"arrow up", "\033[A", {0}},
      {"F5 with parameters", "\033[15~", {0}},
      {"Ctrl and arrow, then q", "\033[1;5Aq", {0, 'q'}},
      {"Linux console F1", "\033[[A", {0}},
      {"Ctrl-C", "\x03", {3}},
      {"Enter", "\r", {13}},
      {"Escape then q typed ahead", "\033q", {27, 'q'}},
      {"two Escapes", "\033\033", {27, 27}},
      {"Escape then Ctrl-C", "\033\x03", {27, 3}},
      {"sequence cut by Ctrl-C", "\033[1\x03", {0, 3}},
      {"byte above 7Fh", "\xe9", {0xE9}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    FakeOs fresh;
    fresh.input_terminal = true;
    if (!row.burst.empty()) {
      fresh.key_bursts.push_back(row.burst);
    }
    Keyboard keyboard(fresh, true);
    std::vector<int> got;
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
      got.push_back(keyboard.poll_key().key);
    }
    EXPECT_EQ(got, row.keys);
    EXPECT_TRUE(fresh.key_bursts.empty());
    EXPECT_EQ(keyboard.poll_key().key, 0);
    EXPECT_EQ(keyboard.keys_taken(), row.burst.empty() ? 0u : row.keys.size());
  }
}

TEST_F(TerminalKeyboard, SequenceCutBetweenTwoReadsIsOneKey) {
  os.key_bursts = {"\033[1;", "5A", "q"};
  Keyboard keyboard(os, true);
  EXPECT_EQ(keyboard.poll_key().key, 0);
  EXPECT_EQ(keyboard.keys_taken(), 1u);
  EXPECT_EQ(poll_until_key(keyboard), 'q');
  EXPECT_EQ(keyboard.keys_taken(), 2u);
}

TEST_F(TerminalKeyboard, EscapeInItsOwnBurstIsEscape) {
  // A lone ESC at the end of what has arrived is the Escape key, even if
  // the operator then types '[' and 'A'.
  os.key_bursts = {"\033", "[A"};
  Keyboard keyboard(os, true);
  EXPECT_EQ(keyboard.poll_key().key, 27);
  EXPECT_EQ(poll_until_key(keyboard), '[');
  EXPECT_EQ(keyboard.poll_key().key, 'A');
}

TEST_F(TerminalKeyboard, LooksAtTheTerminalOnlyNowAndThen) {
  Keyboard keyboard(os, true);
  for (int i = 0; i < 1000000; ++i) {
    ASSERT_EQ(keyboard.poll_key().key, 0);
  }
  // The clock never moved: only the first poll looked.
  EXPECT_EQ(os.key_reads, 1u);

  // Once time has passed, a typed key arrives within a few dozen polls.
  os.key_bursts.push_back("q");
  os.clock_ms += 100;
  int key = 0;
  int polls = 0;
  while (key == 0 && polls < 64) {
    key = keyboard.poll_key().key;
    ++polls;
  }
  EXPECT_EQ(key, 'q');
  EXPECT_EQ(os.key_reads, 2u);
}

TEST_F(TerminalKeyboard, ClockIsReadOnlyEverySixtyFourPolls) {
  os.clock_step_ms = 1;
  Keyboard keyboard(os, true);
  for (int i = 0; i < 64 * 1000; ++i) {
    EXPECT_EQ(keyboard.poll_key().key, 0);
  }
  // 1000 clock readings a millisecond apart: a look every 5 ms.
  EXPECT_EQ(os.clock_ms, 1000u);
  EXPECT_LE(os.key_reads, 201u);
  EXPECT_GE(os.key_reads, 150u);
}

TEST_F(TerminalKeyboard, RawForTheRunAndAroundAChild) {
  {
    Keyboard keyboard(os, true);
    EXPECT_TRUE(os.raw);
    keyboard.suspend();
    EXPECT_FALSE(os.raw);
    keyboard.resume();
    EXPECT_TRUE(os.raw);
    keyboard.restore();
    EXPECT_FALSE(os.raw);
    keyboard.resume();  // restored is not suspended
    EXPECT_FALSE(os.raw);
  }
  EXPECT_EQ(os.raw_changes, 4);
}

TEST_F(TerminalKeyboard, TerminatingSignalRestoresKeyboardAndConsole) {
  os.output_terminal = true;
  Console console(os);
  Keyboard keyboard(os, console.input_is_console());
  ASSERT_TRUE(os.raw);
  std::size_t before = os.output.size();
  ASSERT_NE(os.terminating_signal_handler, nullptr);
  os.terminating_signal_handler();
  EXPECT_FALSE(os.raw);
  EXPECT_EQ(os.output.substr(before), "\0337\033[r\0338");
}

TEST_F(TerminalKeyboard, DiscardThenWait) {
  os.key_bursts = {"ab", "c", "d"};
  Keyboard keyboard(os, true);
  EXPECT_EQ(keyboard.poll_key().key, 'a');
  keyboard.discard_waiting_and_wait();
  EXPECT_TRUE(os.key_bursts.empty());
  EXPECT_EQ(os.waited_keys, 1);
  EXPECT_EQ(poll_until_key(keyboard), 0);  // 'b' went with the rest
}

TEST(RedirectedKeyboard, OneByteAPollThenTheRunEnds) {
  FakeOs os;
  os.input = std::string("x\033\0", 3);
  Keyboard keyboard(os, false);
  EXPECT_EQ(os.raw_changes, 0);
  EXPECT_EQ(keyboard.poll_key().key, 'x');
  EXPECT_EQ(keyboard.poll_key().key, 27);
  EXPECT_EQ(keyboard.poll_key().key, 0);
  EXPECT_TRUE(keyboard.poll_key().input_ran_out);
  EXPECT_EQ(os.key_reads, 0u);
}

TEST(RedirectedKeyboard, EmptyInputEndsTheRunAtTheFirstPoll) {
  FakeOs os;
  Keyboard keyboard(os, false);
  EXPECT_TRUE(keyboard.poll_key().input_ran_out);
}

TEST(RedirectedKeyboard, ReadsABlockAtATime) {
  FakeOs os;
  os.input = std::string(10000, 'k');
  Keyboard keyboard(os, false);
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(keyboard.poll_key().key, 'k');
  }
  EXPECT_LE(os.input_reads, 3u);
  EXPECT_TRUE(keyboard.poll_key().input_ran_out);
}

TEST(RedirectedKeyboard, GivesBackWhatItReadAheadOfAFile) {
  FakeOs os;
  os.input = "abcdefgh";
  Keyboard keyboard(os, false);
  EXPECT_EQ(keyboard.poll_key().key, 'a');
  EXPECT_EQ(keyboard.poll_key().key, 'b');
  // A child may read standard input: it starts after the two bytes taken.
  keyboard.suspend();
  EXPECT_EQ(os.input_given_back, 6u);
  keyboard.resume();
  EXPECT_EQ(keyboard.poll_key().key, 'c');
  keyboard.restore();
  EXPECT_EQ(os.input_given_back, 6u + 5u);
}

// With the built-in interpreter a pipe is read ahead; what was read cannot
// go back into it, so it stays here across the hand-over of the terminal.
TEST(RedirectedKeyboard, KeepsWhatItReadAheadOfAPipeAcrossAHandOver) {
  FakeOs os;
  os.stdin_kind = InputKind::pipe;
  os.input = "abcdef";
  Keyboard keyboard(os, false, /*children_may_read_input=*/false);
  EXPECT_EQ(keyboard.poll_key().key, 'a');
  keyboard.suspend();
  keyboard.resume();
  EXPECT_EQ(keyboard.poll_key().key, 'b');
  EXPECT_EQ(os.input_reads, 1u);
  keyboard.restore();
  EXPECT_EQ(os.input_given_back, 0u);
}

TEST(RedirectedKeyboard, ReadsAPipeAByteAtATimeWhenChildrenMayReadIt) {
  FakeOs os;
  os.stdin_kind = InputKind::pipe;
  os.input = "abc";
  Keyboard keyboard(os, false);
  EXPECT_EQ(keyboard.poll_key().key, 'a');
  EXPECT_EQ(keyboard.poll_key().key, 'b');
  EXPECT_EQ(os.input_reads, 2u);
  keyboard.restore();
  EXPECT_EQ(os.input_given_back, 0u);
}

}  // namespace
}  // namespace veldrix
