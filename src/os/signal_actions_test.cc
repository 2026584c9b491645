#include "os/signal_actions.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_os.h"

namespace veldrix {
namespace {

// What the actions did, in order. Plain functions, as a signal handler
// takes them.
std::string g_ran;
void copy_waits() { g_ran += 'c'; }
void keyboard_back() { g_ran += 'k'; }
void console_back() { g_ran += 't'; }

// The signal's arrival, acted out: what the one handler does.
std::string on_signal(FakeOs& os) {
  g_ran.clear();
  EXPECT_NE(os.terminating_signal_handler, nullptr);
  if (os.terminating_signal_handler != nullptr) {
    os.terminating_signal_handler();
  }
  return g_ran;
}

// One handler for the process while any action is there, none after; the
// actions run newest first, as the destructors of what set them up would.
TEST(SignalActions, NewestFirstWhileAnyIsThere) {
  FakeOs os;
  signal_actions::add(os, &console_back);
  signal_actions::add(os, &keyboard_back);
  signal_actions::add(os, &copy_waits);
  EXPECT_EQ(on_signal(os), "ckt");

  // A copy that ends before the keyboard: the others stay in their order.
  signal_actions::remove(os, &copy_waits);
  EXPECT_EQ(on_signal(os), "kt");
  // One removed from the middle; one added later still runs first.
  signal_actions::remove(os, &keyboard_back);
  signal_actions::add(os, &copy_waits);
  EXPECT_EQ(on_signal(os), "ct");
  signal_actions::add(os, &keyboard_back);
  EXPECT_EQ(on_signal(os), "kct");
  // Removing one that is not there changes nothing.
  signal_actions::remove(os, &keyboard_back);
  signal_actions::remove(os, &keyboard_back);
  EXPECT_EQ(on_signal(os), "ct");

  signal_actions::remove(os, &console_back);
  signal_actions::remove(os, &copy_waits);
  EXPECT_EQ(os.terminating_signal_handler, nullptr);
  // A new first action puts the handler back.
  signal_actions::add(os, &keyboard_back);
  EXPECT_EQ(on_signal(os), "k");
  signal_actions::remove(os, &keyboard_back);
  EXPECT_EQ(os.terminating_signal_handler, nullptr);
}

}  // namespace
}  // namespace veldrix
