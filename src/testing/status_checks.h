#pragma once

// Test builds only: GoogleTest checks of the failure value.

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

}  // namespace veldrix
