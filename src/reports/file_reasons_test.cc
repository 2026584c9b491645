/*
 * Pins the exact wording of the reasons that notes give when an open, a write to standard output
 * or a channel transfer fails. Three of the tests walk tables whose rows pair an error or a
 * failure with the sentence expected for it; the other two fill one attempt by hand and call on it
 * twice. The tests open no files themselves. Whole sentences are compared, so a change of wording
 * in the functions has to be made here too.
 */
#include "reports/file_reasons.h"

#include <gtest/gtest.h>

#include <string>

namespace veldrix {
namespace {

// The step code is the same in every failure, so it cannot account for a difference between two
// texts. Leaving `cause` out gives `unspecified`, and then the kind and the system's error decide
// the wording.
Failure failure_of(FailureKind kind,
                   FailureCause cause = FailureCause::unspecified) {
  return Failure{kind, StepCode{0x1200, 0x0010}, cause};
}

// Why an open failed: the cause the channel found first, then what the
// system said; nothing where another note says it.
TEST(OpenFailureReason, TheCauseBeforeTheSystemsError) {
  // Kind and error both count once the cause is `unspecified`: `not_found` reads "no such file"
  // under `file_not_found`, but "no such folder on the way to it" under `path_not_found`.
  const struct {
    const char* what;
    FailureKind kind;
    // A cause can settle the sentence and still take a detail from the error: `not_writable` has
    // "permission denied" in its parentheses for `access_denied`, and "its file system takes no
    // writes" for `write_protected`. `locked` gives no text under `held_by_another_run`, but
    // "locked by another program" without a cause.
    FailureCause cause;
    SysError error;
    const char* reason;
  } rows[] = {
      {"another run's lock, told by its own note",
       FailureKind::permission_denied, FailureCause::held_by_another_run,
       SysError::locked, ""},
      {"a drive not present, told by its own note", FailureKind::path_not_found,
       FailureCause::drive_missing, SysError::none, ""},
      {"read-only, whatever the system said", FailureKind::permission_denied,
       FailureCause::read_only, SysError::access_denied,
       "read-only: the file has no write permission bit"},
      {"hard links", FailureKind::permission_denied, FailureCause::linked,
       SysError::none,
       "the file has other names (hard links), which emptying it would empty "
       "too"},
      {"open on another channel", FailureKind::file_already_open,
       FailureCause::unspecified, SysError::none,
       "the same file is open already in this run"},
      {"another owner", FailureKind::permission_denied, FailureCause::not_owner,
       SysError::none,
       "it belongs to uid 1001, this run is uid 1002, and the cleaned file "
       "would not be that user's: run as that user, or as root"},
      {"not writable", FailureKind::permission_denied,
       FailureCause::not_writable, SysError::access_denied,
       "this run may not write it (permission denied), so it would not be "
       "replaced"},
      {"not writable on its medium", FailureKind::permission_denied,
       FailureCause::not_writable, SysError::write_protected,
       "this run may not write it (its file system takes no writes), so it "
       "would not be replaced"},
      {"folder not writable", FailureKind::permission_denied,
       FailureCause::folder_not_writable, SysError::access_denied,
       "this run may not make files in its folder '/srv/bbs' (permission "
       "denied), where the cleaned file is made before it takes the name"},
      {"missing file", FailureKind::file_not_found, FailureCause::unspecified,
       SysError::not_found, "no such file"},
      {"missing folder, as POSIX says it", FailureKind::path_not_found,
       FailureCause::unspecified, SysError::not_found,
       "no such folder on the way to it"},
      {"missing folder", FailureKind::path_not_found, FailureCause::unspecified,
       SysError::path_not_found, "no such folder on the way to it"},
      {"permission bits", FailureKind::path_file_access_error,
       FailureCause::unspecified, SysError::access_denied, "permission denied"},
      {"another program's sharing mode", FailureKind::permission_denied,
       FailureCause::unspecified, SysError::locked,
       "locked by another program"},
      {"read-only medium", FailureKind::permission_denied,
       FailureCause::unspecified, SysError::write_protected,
       "read-only: its medium or file system takes no writes"},
      {"folder", FailureKind::path_file_access_error, FailureCause::unspecified,
       SysError::is_directory, "is a directory"},
      {"link", FailureKind::path_file_access_error, FailureCause::unspecified,
       SysError::is_link, "is a symbolic link, which is never written through"},
      {"device", FailureKind::path_file_access_error, FailureCause::unspecified,
       SysError::not_a_file,
       "not a regular file (a device, a FIFO or a socket), which a run never "
       "reads or writes"},
      {"name taken", FailureKind::path_file_access_error,
       FailureCause::unspecified, SysError::exists,
       "the name was taken while it was opened"},
      {"full disk", FailureKind::disk_full, FailureCause::unspecified,
       SysError::no_space, "the disk is full"},
      {"handles", FailureKind::too_many_files, FailureCause::unspecified,
       SysError::too_many_files, "no free file handle"},
      {"long name", FailureKind::path_file_access_error,
       FailureCause::unspecified, SysError::name_too_long,
       "the name is too long for the file system"},
      {"memory", FailureKind::out_of_memory, FailureCause::unspecified,
       SysError::out_of_memory, "out of memory"},
      {"device error", FailureKind::device_io_error, FailureCause::unspecified,
       SysError::io_error, "device I/O error"},
      {"anything else", FailureKind::path_file_access_error,
       FailureCause::unspecified, SysError::other, "the system refused it"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A new attempt per row keeps one row's error out of the next. The drive fields and
    // `side_file` stay empty, so the missing file of the table is plainly "no such file".
    OpenAttempt attempt;
    // No row expects this path in its text: the reason leaves it out, and the note's line has its
    // own place for it.
    attempt.host_path = "/srv/bbs/DIR01";
    attempt.error = row.error;
    // Owners and folder are set for every row, though just one row shows 1001 and 1002 and one
    // shows '/srv/bbs'. The others thereby check that these values stay out of unrelated reasons.
    attempt.owner = 1001;
    attempt.run_owner = 1002;
    attempt.folder = "/srv/bbs";
    EXPECT_EQ(open_failure_reason(failure_of(row.kind, row.cause), attempt),
              row.reason);
  }
}

// A missing FileDir whose old file stands aside while another run
// replaces it in two steps: the note says to run again, not that it is
// gone.
TEST(OpenFailureReason, AFileStandingAsideIsNoMissingFile) {
  // Both calls use this same attempt, so the kind alone decides whether the side file counts:
  // `file_not_found` names it, while `path_not_found` gives the plain text for a missing folder
  // although `side_file` is still set.
  OpenAttempt attempt;
  attempt.error = SysError::not_found;
  attempt.side_file = "/srv/bbs/.DIR01.veldrix-old1.tmp";
  EXPECT_EQ(
      open_failure_reason(failure_of(FailureKind::file_not_found), attempt),
      "no such file at this moment: another run is replacing it, and "
      "its old file stands aside, locked, as "
      "'/srv/bbs/.DIR01.veldrix-old1.tmp'; run again once that run is "
      "done");
  // A missing folder on the way is not such a replace.
  EXPECT_EQ(
      open_failure_reason(failure_of(FailureKind::path_not_found), attempt),
      "no such folder on the way to it");
}

// A relative name while the working directory lies in no mapped drive's
// folder: the note names both, where they are known, and how to name the
// FileDir instead.
TEST(OpenFailureReason, ARelativeNameOutsideEveryDriveSaysHowToNameIt) {
  // With nothing filled in, `drive` is 0 and the folders are empty. The text then falls back to
  // C:, for the root and for the example path, and leaves out the quoted working directory and the
  // drive's folder in parentheses.
  OpenAttempt attempt;
  EXPECT_EQ(open_failure_reason(failure_of(FailureKind::path_not_found,
                                           FailureCause::outside_drives),
                                attempt),
            "the working directory lies in no mapped drive's folder, so a "
            "name without a drive letter would be taken from the root of C:, "
            "not from there: give it with its drive and folder, as "
            "C:\\PCB\\DIR01, or run from inside the board's folder");
  // Filling the attempt changes four places: the working directory appears in quotes, the drive's
  // folder in parentheses, and D replaces C in the root and in the example path. The call below
  // goes straight to `outside_drives_reason`; the one above gets the same wording from
  // `open_failure_reason` through the cause `outside_drives`.
  attempt.drive = 'D';
  attempt.working_directory = "/home/sysop";
  attempt.drive_folder = "/srv/dosbox/d";
  EXPECT_EQ(outside_drives_reason(attempt),
            "the working directory '/home/sysop' lies in no mapped drive's "
            "folder, so a name without a drive letter would be taken from the "
            "root of D: ('/srv/dosbox/d'), not from there: give it with its "
            "drive and folder, as D:\\PCB\\DIR01, or run from inside the "
            "board's folder");
}

TEST(OutputFailureReason, SaysWhatTheWriteMet) {
  // `write_protected` shares "permission denied" with `access_denied` here, whereas an open that
  // meets it says "read-only: its medium or file system takes no writes". The two wordings must be
  // kept apart.
  const struct {
    SysError error;
    const char* reason;
  } rows[] = {
      {SysError::no_space, "the disk is full"},
      {SysError::io_error, "device I/O error"},
      {SysError::access_denied, "permission denied"},
      {SysError::write_protected, "permission denied"},
      {SysError::other, "the system refused it"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    // The rows hold just the part after the colon, as the lead is common to them: `no_space` has
    // to give "standard output could not be written: the disk is full".
    EXPECT_EQ(
        output_failure_reason(row.error),
        std::string("standard output could not be written: ") + row.reason);
  }
}

// The note beside the fatal stop says which line of which file failed, and
// only for the fault that the channel itself recorded.
TEST(ChannelFaultReason, NamesTheLineAndTheFileOfItsOwnFaultOnly) {
  const Failure io =
      failure_of(FailureKind::device_io_error, FailureCause::channel_transfer);
  const struct {
    const char* what;
    Failure failure;
    ChannelFault fault;
    // Empty in the last four rows: no recorded fault, a cause left `unspecified`, a differing
    // kind, and a differing cause.
    const char* reason;
  } rows[] = {
      {"too long",
       failure_of(FailureKind::illegal_function_call,
                  FailureCause::line_too_long),
       {failure_of(FailureKind::illegal_function_call,
                   FailureCause::line_too_long),
        "DIR01", false, 1234},
       "line 1234 of 'DIR01' is longer than 32,766 bytes, the longest line a "
       "FileDir may hold"},
      {"full",
       failure_of(FailureKind::disk_full, FailureCause::channel_transfer),
       {failure_of(FailureKind::disk_full, FailureCause::channel_transfer),
        "DIR01.TMP", true, 7},
       "the disk of 'DIR01.TMP' is full"},
      {"reading",
       io,
       {io, "DIR01", false, 5},
       "the device failed while reading line 5 of 'DIR01'"},
      {"writing",
       io,
       {io, "DIR01.TMP", true, 5},
       "the device failed while writing line 5 of 'DIR01.TMP'"},
      {"closing",
       io,
       {io, "DIR01.TMP", true, 0},
       "the device failed while closing 'DIR01.TMP'"},
      {"a lock on a part",
       failure_of(FailureKind::permission_denied,
                  FailureCause::channel_transfer),
       {failure_of(FailureKind::permission_denied,
                   FailureCause::channel_transfer),
        "DIR01", false, 3},
       "another program holds a lock on a part of 'DIR01' (while reading line "
       "3 of 'DIR01')"},
      {"anything else",
       failure_of(FailureKind::path_file_access_error,
                  FailureCause::channel_transfer),
       {failure_of(FailureKind::path_file_access_error,
                   FailureCause::channel_transfer),
        "DIR01.TMP", true, 2},
       "the system refused writing line 2 of 'DIR01.TMP'"},
      // Faults that are not this failure's.
      {"no fault recorded", io, {}, ""},
      {"a failure of no channel",
       failure_of(FailureKind::device_io_error),
       {failure_of(FailureKind::device_io_error), "DIR01", false, 5},
       ""},
      {"another kind",
       io,
       {failure_of(FailureKind::disk_full, FailureCause::channel_transfer),
        "DIR01", false, 5},
       ""},
      {"another cause",
       io,
       {failure_of(FailureKind::device_io_error, FailureCause::line_too_long),
        "DIR01", false, 5},
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(channel_fault_reason(row.failure, row.fault), row.reason);
  }
}

}  // namespace
}  // namespace veldrix
