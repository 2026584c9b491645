/*
 * Checks what a Status holds, then how system errors become failure kinds and reports. The table
 * takes each error through the common mapping, the full mapping and Status::refused, so the three
 * have to agree on a row. An error added to either mapping wants a row here, since nothing in the
 * loop notices one that is absent.
 */
#include "reports/status.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reports/command_messages.h"

namespace veldrix {
namespace {

// A report does not mean failure: a Status that is done may carry one, so success has to be asked
// of ok() and not read from an empty report.
TEST(Status, DoneMayCarryAReportAndFailedCarriesItsKind) {
  EXPECT_TRUE(Status().ok());
  EXPECT_EQ(Status().report(), "");
  const Status flushed = Status::done(std::string(k_directory_not_flushed));
  EXPECT_TRUE(flushed.ok());
  EXPECT_EQ(flushed.report(), k_directory_not_flushed);
  const Status failed =
      Status::failed(FailureKind::disk_full, "Insufficient disk space");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.kind(), FailureKind::disk_full);
  EXPECT_EQ(failed.report(), "Insufficient disk space");
}

// What a refused step of the copy or the built-in interpreter becomes:
// the kind its caller decides by, and the line the operator reads. The
// kinds every service shares are the same whatever the step.
TEST(Status, ASystemErrorIsOneKindAndOneReport) {
  // Marks the errors without a shared kind. The kind in such a row comes from the fallback of
  // failure_kind_of: disk_full for no_space, path_file_access_error for the others.
  constexpr std::optional<FailureKind> k_by_step = std::nullopt;
  // Reports are coarser than errors: access_denied, is_directory, is_link and not_a_file all read
  // "Access denied", and unsupported reads the same as other.
  const struct {
    SysError error;
    std::optional<FailureKind> common;
    FailureKind kind;
    const char* report;
  } rows[] = {
      {SysError::not_found, k_by_step, FailureKind::path_file_access_error,
       "File not found - DIR01.BAK"},
      {SysError::path_not_found, k_by_step, FailureKind::path_file_access_error,
       "Path not found - DIR01.BAK"},
      {SysError::access_denied, FailureKind::path_file_access_error,
       FailureKind::path_file_access_error, "Access denied - DIR01.BAK"},
      {SysError::locked, FailureKind::permission_denied,
       FailureKind::permission_denied, "Sharing violation - DIR01.BAK"},
      {SysError::write_protected, FailureKind::permission_denied,
       FailureKind::permission_denied, "Write protect error - DIR01.BAK"},
      {SysError::is_directory, FailureKind::path_file_access_error,
       FailureKind::path_file_access_error, "Access denied - DIR01.BAK"},
      {SysError::is_link, FailureKind::path_file_access_error,
       FailureKind::path_file_access_error, "Access denied - DIR01.BAK"},
      {SysError::not_a_file, FailureKind::path_file_access_error,
       FailureKind::path_file_access_error, "Access denied - DIR01.BAK"},
      {SysError::exists, k_by_step, FailureKind::path_file_access_error,
       "File exists - DIR01.BAK"},
      {SysError::no_space, k_by_step, FailureKind::disk_full,
       "Insufficient disk space - DIR01.BAK"},
      {SysError::too_many_files, k_by_step, FailureKind::path_file_access_error,
       "Too many open files - DIR01.BAK"},
      {SysError::name_too_long, k_by_step, FailureKind::path_file_access_error,
       "File name too long - DIR01.BAK"},
      {SysError::out_of_memory, FailureKind::out_of_memory,
       FailureKind::out_of_memory, "Insufficient memory - DIR01.BAK"},
      {SysError::unsupported, k_by_step, FailureKind::path_file_access_error,
       "System error - DIR01.BAK"},
      {SysError::io_error, FailureKind::device_io_error,
       FailureKind::device_io_error, "Device I/O error - DIR01.BAK"},
      {SysError::other, k_by_step, FailureKind::path_file_access_error,
       "System error - DIR01.BAK"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.report);
    // An empty optional equals only another empty one, so a k_by_step row fails if the error ever
    // gains a shared kind.
    EXPECT_EQ(common_failure_kind(row.error), row.common);
    EXPECT_EQ(failure_kind_of(row.error), row.kind);
    // The word given here is what follows " - " in the expected reports.
    const Status refused = Status::refused(row.error, "DIR01.BAK");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.kind(), row.kind);
    EXPECT_EQ(refused.report(), row.report);
  }
}

}  // namespace
}  // namespace veldrix
