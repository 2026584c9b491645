/*
 * Pins the exact bytes of the fatal report and the order in which a fatal stop writes, runs its
 * actions and waits. The console and the end-of-run actions both write to the fake system's one
 * output string, so a single comparison checks text and order together. The key wait is checked
 * apart, by the fake's counters, for the redirected and console cases.
 */
#include "run/fatal_stop.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/console.h"
#include "terminal/keyboard.h"
#include "testing/fake_os.h"

namespace veldrix {
namespace {

const std::string k_disk_full_report =
    "\r\nDisk full in line No line number in module VELDRIX  at address "
    "0A1F:00C3\r\n";

TEST(FatalReport, Bytes) {
  EXPECT_EQ(fatal_report(Status::failed(FailureKind::disk_full,
                                        StepCode{0x0A1F, 0x00C3})),
            k_disk_full_report);
  // The extremes of an address part: FFFF fills all four digits, and 0 is still padded to 0000.
  EXPECT_EQ(fatal_report(Status::failed(FailureKind::illegal_function_call,
                                        StepCode{0xFFFF, 0})),
            "\r\nIllegal function call in line No line number in module "
            "VELDRIX  at address FFFF:0000\r\n");
}

class FatalStop : public ::testing::Test {
 protected:
  // Stops with "Disk full" and gives everything written after the
  // console's own set-up.
  std::string stop(bool input_terminal, bool output_terminal) {
    os.input_terminal = input_terminal;
    os.output_terminal = output_terminal;
    Console console(os);
    Keyboard keyboard(os, console.input_is_console());
    std::size_t start = os.output.size();
    EndOfRunActions actions;
    // Leaves its mark, then fails: the second mark shows that the failure neither ends the stop
    // nor skips later actions.
    actions.add([this] {
      os.output += "<closed>";
      raise_failure(FailureKind::device_io_error, {0, 0});
    });
    actions.add([this] { os.output += "<second>"; });
    fatal_stop(Status::failed(FailureKind::disk_full, StepCode{0x0A1F, 0x00C3}),
               console, keyboard, actions);
    return os.output.substr(start);
  }

  FakeOs os;
};

TEST_F(FatalStop, RedirectedOutputGetsTheReportAndNoWait) {
  EXPECT_EQ(stop(false, false), k_disk_full_report + "<closed><second>");
  EXPECT_EQ(os.waited_keys, 0);
}

TEST_F(FatalStop, NoWaitWhenOnlyOneStreamIsTheConsole) {
  EXPECT_EQ(stop(true, false), k_disk_full_report + "<closed><second>");
  EXPECT_EQ(os.waited_keys, 0);
  os.output.clear();
  EXPECT_EQ(stop(false, true), k_disk_full_report + "<closed><second>");
  // Both stops share one fake system, so zero here covers the two together.
  EXPECT_EQ(os.waited_keys, 0);
}

TEST_F(FatalStop, OnTheConsoleWaitsForOneKeyAfterDiscardingTheRest) {
  os.key_bursts = {"typed ahead"};
  std::string written = stop(true, true);
  // 16 is the length of the two marks, 8 characters each.
  EXPECT_EQ(written.substr(0, k_disk_full_report.size() + 16),
            k_disk_full_report + "<closed><second>");
  EXPECT_EQ(written.substr(k_disk_full_report.size() + 16),
            "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(os.waited_keys, 1);
  EXPECT_TRUE(os.key_bursts.empty());
  EXPECT_GE(os.clock_ms, 100u);  // paused before the wait
  EXPECT_FALSE(os.raw);
}

}  // namespace
}  // namespace veldrix
