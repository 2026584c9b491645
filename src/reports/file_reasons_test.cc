#include "reports/file_reasons.h"

#include <gtest/gtest.h>

#include <string>

namespace veldrix {
namespace {

Status failure_of(FailureKind kind,
                  FailureCause cause = FailureCause::unspecified) {
  return Status::failed(kind, StepCode{0x1200, 0x0010}, cause);
}

// Why an open failed: the cause the channel found first, then what the
// system said; nothing where another note says it.
TEST(OpenFailureReason, TheCauseBeforeTheSystemsError) {
  const struct {
    const char* what;
    FailureKind kind;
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
    OpenAttempt attempt;
    attempt.host_path = "/srv/bbs/DIR01";
    attempt.error = row.error;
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
  OpenAttempt attempt;
  EXPECT_EQ(open_failure_reason(failure_of(FailureKind::path_not_found,
                                           FailureCause::outside_drives),
                                attempt),
            "the working directory lies in no mapped drive's folder, so a "
            "name without a drive letter would be taken from the root of C:, "
            "not from there: give it with its drive and folder, as "
            "C:\\PCB\\DIR01, or run from inside the board's folder");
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
    EXPECT_EQ(
        output_failure_reason(row.error),
        std::string("standard output could not be written: ") + row.reason);
  }
}

// The note beside the fatal stop says which line of which file failed,
// and how.
TEST(ChannelFaultReason, NamesTheLineAndTheFile) {
  constexpr FailureCause k_transfer = FailureCause::channel_transfer;
  const struct {
    const char* what;
    FailureKind kind;
    FailureCause cause;
    ChannelFault fault;
    const char* reason;
  } rows[] = {
      {"too long",
       FailureKind::illegal_function_call,
       FailureCause::line_too_long,
       {"DIR01", false, 1234},
       "line 1234 of 'DIR01' is longer than 32,766 bytes, the longest line a "
       "FileDir may hold"},
      {"full",
       FailureKind::disk_full,
       k_transfer,
       {"DIR01.TMP", true, 7},
       "the disk of 'DIR01.TMP' is full"},
      {"reading",
       FailureKind::device_io_error,
       k_transfer,
       {"DIR01", false, 5},
       "the device failed while reading line 5 of 'DIR01'"},
      {"writing",
       FailureKind::device_io_error,
       k_transfer,
       {"DIR01.TMP", true, 5},
       "the device failed while writing line 5 of 'DIR01.TMP'"},
      {"closing",
       FailureKind::device_io_error,
       k_transfer,
       {"DIR01.TMP", true, 0},
       "the device failed while closing 'DIR01.TMP'"},
      {"a lock on a part",
       FailureKind::permission_denied,
       k_transfer,
       {"DIR01", false, 3},
       "another program holds a lock on a part of 'DIR01' (while reading line "
       "3 of 'DIR01')"},
      {"anything else",
       FailureKind::path_file_access_error,
       k_transfer,
       {"DIR01.TMP", true, 2},
       "the system refused writing line 2 of 'DIR01.TMP'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(channel_fault_reason(row.kind, row.cause, row.fault), row.reason);
  }
}

// What a note says of a failed open, and the few words of its reason for
// the log: the cause first, then the name's own refusal (the failure's
// report), then what the system said, with the host file.
TEST(OpenFailureNote, TheLineAndTheReasonByTheCause) {
  OpenAttempt attempt;
  attempt.host_path = "/srv/bbs/DIR01";
  attempt.error = SysError::not_found;
  attempt.lock_start = 100;
  OpenAttempt drive;
  drive.drive = 'Q';
  drive.drive_entry = "VELDRIX_DRIVE_Q";
  const struct {
    const char* what;
    Status failure;
    const OpenAttempt* attempt;
    const char* line;
    const char* reason;
  } rows[] = {
      {"another run's lock",
       failure_of(FailureKind::permission_denied,
                  FailureCause::held_by_another_run),
       &attempt, "another run holds 'DIR01' locked; it is left to that run",
       "another run holds it locked"},
      {"another program's write lock",
       failure_of(FailureKind::permission_denied,
                  FailureCause::held_by_another_program),
       &attempt,
       "another program or run holds a write lock on 'DIR01' (from byte "
       "100), and may be writing it; it is left as it is",
       "another program or run holds a write lock on it"},
      {"replaced meanwhile",
       failure_of(FailureKind::permission_denied, FailureCause::replaced),
       &attempt,
       "'DIR01' was replaced by another program while it was opened; it is "
       "left as it is",
       "another program replaced it while it was opened"},
      {"a drive not present",
       failure_of(FailureKind::device_unavailable, FailureCause::drive_missing),
       &drive,
       "drive Q: of 'DIR01' is not present; set VELDRIX_DRIVE_Q to the "
       "folder that stands for it",
       "drive Q: is not present"},
      {"a name refused",
       Status::failed(FailureKind::bad_file_name, StepCode{0x1200, 0x0130},
                      FailureCause::name_bad_character, "the name holds ';'"),
       &drive, "cannot open 'DIR01': the name holds ';'", "the name holds ';'"},
      {"what the system said", failure_of(FailureKind::file_not_found),
       &attempt, "cannot open 'DIR01' (/srv/bbs/DIR01): no such file",
       "no such file"},
      {"open already", failure_of(FailureKind::file_already_open), &drive,
       "cannot open 'DIR01': the same file is open already in this run",
       "the same file is open already in this run"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const OpenFailureNote said =
        open_failure_note(row.failure, "DIR01", *row.attempt);
    EXPECT_EQ(said.line, row.line);
    EXPECT_EQ(said.reason, row.reason);
  }
  // A failure the system's words do not explain has no note.
  const OpenFailureNote none =
      open_failure_note(failure_of(FailureKind::device_fault), "DIR01", {});
  EXPECT_EQ(none.line, "");
  EXPECT_EQ(none.reason, "");
}

// The end of a list's note on a file it names: the drive and its entry, a
// lock, or the reason with the host file; at least the failure's message.
TEST(OpenRefusalText, EndsAListsNote) {
  OpenAttempt drive;
  drive.drive = 'D';
  drive.drive_entry = "VELDRIX_DRIVE_D";
  EXPECT_EQ(open_refusal_text(failure_of(FailureKind::device_unavailable,
                                         FailureCause::drive_missing),
                              drive),
            ": drive D: is not present; set VELDRIX_DRIVE_D to the folder "
            "that stands for it");
  EXPECT_EQ(open_refusal_text(failure_of(FailureKind::permission_denied,
                                         FailureCause::held_by_another_run),
                              {}),
            ": another run holds it locked");
  OpenAttempt missing;
  missing.host_path = "/srv/bbs/MAIN/DIR.LST";
  missing.error = SysError::not_found;
  EXPECT_EQ(open_refusal_text(failure_of(FailureKind::file_not_found), missing),
            " (/srv/bbs/MAIN/DIR.LST): no such file");
  EXPECT_EQ(open_refusal_text(failure_of(FailureKind::device_fault), {}),
            ": Device fault");
}

// Why a name was refused, by its cause.
TEST(NameRefusalReason, ByTheCause) {
  EXPECT_EQ(name_refusal_reason(FailureCause::name_empty), "the name is empty");
  EXPECT_EQ(name_refusal_reason(FailureCause::no_working_directory),
            "the working directory no longer exists, and the name is taken "
            "from it");
  EXPECT_EQ(name_refusal_reason(FailureCause::name_too_long, 0, 129),
            "the name is longer than 129 characters once resolved from its "
            "drive's root");
  EXPECT_EQ(name_refusal_reason(FailureCause::name_bad_character, '*'),
            "the name holds the character '*', which no name may hold: names "
            "are handed to a command interpreter, which would read it as a "
            "wildcard or as syntax");
  EXPECT_EQ(name_refusal_reason(FailureCause::name_bad_character, 0x1B),
            "the name holds the control character 0x1B, which no name may "
            "hold: names are handed to a command interpreter, which would "
            "read it as a wildcard or as syntax");
  EXPECT_EQ(name_refusal_reason(FailureCause::drive_missing), "");
  EXPECT_EQ(name_refusal_reason(FailureCause::unspecified), "");
}

}  // namespace
}  // namespace veldrix
