#include "values/failures.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/failure_checks.h"

namespace veldrix {
namespace {

// The one failure value: done, with a report or none, or failed with its
// kind, cause, step and report.
TEST(Status, DoneOrFailedWithItsKindCauseStepAndReport) {
  EXPECT_TRUE(Status().ok());
  EXPECT_EQ(Status().report(), "");
  EXPECT_EQ(Status().cause(), FailureCause::unspecified);
  const Status flushed =
      Status::done("Copied, but its directory could not be flushed to disk");
  EXPECT_TRUE(flushed.ok());
  EXPECT_EQ(flushed.report(),
            "Copied, but its directory could not be flushed to disk");
  const Status failed =
      Status::failed(FailureKind::disk_full, "Insufficient disk space");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.kind(), FailureKind::disk_full);
  EXPECT_EQ(failed.report(), "Insufficient disk space");
  EXPECT_EQ(failed.step().segment, 0);
  EXPECT_EQ(failed.step().offset, 0);
  const Status held =
      Status::failed(FailureKind::permission_denied, StepCode{0x1200, 0x0080},
                     FailureCause::held_by_another_run);
  EXPECT_FALSE(held.ok());
  EXPECT_EQ(held.kind(), FailureKind::permission_denied);
  EXPECT_EQ(held.cause(), FailureCause::held_by_another_run);
  EXPECT_EQ(held.step().segment, 0x1200);
  EXPECT_EQ(held.step().offset, 0x0080);
  EXPECT_EQ(held.report(), "");
}

// A fault that ends the run is raised as a Failure that carries the value
// whole, its report included.
TEST(RaiseFailure, CarriesTheValueWhole) {
  const Status kind_only = raised([] {
    raise_failure(FailureKind::overflow, StepCode{0x1100, 0x0010});
  });
  EXPECT_EQ(kind_only.kind(), FailureKind::overflow);
  EXPECT_EQ(kind_only.step().segment, 0x1100);
  EXPECT_EQ(kind_only.cause(), FailureCause::unspecified);
  const Status whole = raised([] {
    raise_failure(Status::failed(
        FailureKind::disk_full, StepCode{0x1200, 0x0064},
        FailureCause::channel_transfer, "the disk of 'DIR01.TMP' is full"));
  });
  EXPECT_EQ(whole.kind(), FailureKind::disk_full);
  EXPECT_EQ(whole.cause(), FailureCause::channel_transfer);
  EXPECT_EQ(whole.report(), "the disk of 'DIR01.TMP' is full");
}

}  // namespace
}  // namespace veldrix
