#pragma once

// Test builds only: GoogleTest checks of the failure value, given back or
// raised.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "values/failures.h"

namespace veldrix {

// Whether `status` is done; when not, the failure says its message, its
// cause, its step and its report: ASSERT_TRUE(succeeded(channels.open_input(
// "DIR01", 1))).
inline ::testing::AssertionResult succeeded(const Status& status) {
  if (status.ok()) {
    return ::testing::AssertionSuccess();
  }
  char step[16];
  std::snprintf(step, sizeof step, "%04X:%04X", status.step().segment,
                status.step().offset);
  return ::testing::AssertionFailure()
         << "failed with \"" << failure_message(status.kind()) << "\", cause "
         << static_cast<int>(status.cause()) << ", at " << step
         << (status.report().empty() ? "" : ": " + status.report());
}

// The failure `action` raised (a fault in the middle of a pass: a read or a
// write of a channel, a text out of range); when it raised none, the test
// fails and the result is done.
template <typename Action>
Status raised(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.status();
  }
  ADD_FAILURE() << "no failure raised";
  return {};
}

}  // namespace veldrix
