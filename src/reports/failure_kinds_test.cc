#include "reports/failure_kinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veldrix {
namespace {

// What a refused step of the copy or the built-in interpreter becomes:
// the kind its caller decides by, and the line the operator reads. The
// kinds every service shares are the same whatever the step.
TEST(FailureKinds, ASystemErrorIsOneKindAndOneReport) {
  constexpr std::optional<FailureKind> k_by_step = std::nullopt;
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
    EXPECT_EQ(common_failure_kind(row.error), row.common);
    EXPECT_EQ(failure_kind_of(row.error), row.kind);
    const Status step = refused(row.error, "DIR01.BAK");
    EXPECT_FALSE(step.ok());
    EXPECT_EQ(step.kind(), row.kind);
    EXPECT_EQ(step.report(), row.report);
  }
}

// An open meets a missing name or folder, and the limits of the system,
// as kinds of its own: a missing file for reading, a missing folder for
// writing (a create names no missing file), no free handle.
TEST(FailureKinds, AnOpenMeetsMissingNamesByItsDirection) {
  const struct {
    SysError error;
    FailureKind reading;
    FailureKind writing;
  } rows[] = {
      {SysError::not_found, FailureKind::file_not_found,
       FailureKind::path_not_found},
      {SysError::path_not_found, FailureKind::path_not_found,
       FailureKind::path_not_found},
      {SysError::too_many_files, FailureKind::file_not_found,
       FailureKind::too_many_files},
      {SysError::name_too_long, FailureKind::file_not_found,
       FailureKind::too_many_files},
      {SysError::locked, FailureKind::permission_denied,
       FailureKind::permission_denied},
      {SysError::is_directory, FailureKind::path_file_access_error,
       FailureKind::path_file_access_error},
      {SysError::io_error, FailureKind::device_io_error,
       FailureKind::device_io_error},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.error));
    EXPECT_EQ(input_open_failure_kind(row.error), row.reading);
    EXPECT_EQ(output_open_failure_kind(row.error), row.writing);
  }
}

}  // namespace
}  // namespace veldrix
