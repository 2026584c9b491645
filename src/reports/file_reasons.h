#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// What the last open of a channel met, for a note on why it failed.
struct OpenAttempt {
  // The host path its name resolved to; empty when the name was refused.
  std::string host_path;
  // What the system said; `none` when the refusal was the channel's own.
  SysError error = SysError::none;
  // The drive of a name refused for its drive: not present, or mapped
  // while the working directory lies outside it, and the environment entry
  // that maps it; for the latter also the working directory and the
  // drive's folder.
  char drive = 0;
  std::string drive_entry;
  std::string working_directory;
  std::string drive_folder;
  // A file that belongs to an owner this run cannot give files to: its
  // owner, and the run's.
  std::uint32_t owner = 0;
  std::uint32_t run_owner = 0;
  // The folder this run cannot make files in.
  std::string folder;
  // Where the write lock of another program starts.
  std::uint64_t lock_start = 0;
  // The old file of a missing name, standing aside, locked, while a replace
  // in two steps is under way.
  std::string side_file;
};

// Where a channel's read, write or close failed, for the note that goes
// with the fatal error stop.
struct ChannelFault {
  // The name the channel was opened with, as the console shows it.
  std::string name;
  bool output = false;
  // The line being read or written when it failed (1 the first); 0 at
  // the close.
  std::uint64_t line = 0;
};

// Why an open failed with `failure`, having met `attempt`, in a few words
// for a note: "no such file", "is a directory", "permission denied",
// "read-only: ...", ... Empty for the causes said elsewhere: a lock that
// another run holds, a drive that is not present, a name refused (its
// reason is the failure's report).
std::string open_failure_reason(const Status& failure,
                                const OpenAttempt& attempt);

// What the system said (`error`), in a few words for a note: "no such
// file", "no such folder on the way to it", "is a directory", "permission
// denied", ... Empty for `none`.
std::string system_error_reason(SysError error);

// What a note says of an open of `name` that failed with `failure`, having
// met `attempt` (for a drive that is not present, `attempt.drive` and
// `attempt.drive_entry` are set).
struct OpenFailureNote {
  // The note's line: "another run holds 'DIR01' locked; it is left to that
  // run", "cannot open 'DIR01' (/srv/bbs/DIR01): no such file". Empty where
  // there is nothing to say beyond the failure's message.
  std::string line;
  // The reason in a few words, without the name, for the run's log:
  // "another run holds it locked", "no such file"; empty likewise.
  std::string reason;
};
OpenFailureNote open_failure_note(const Status& failure, std::string_view name,
                                  const OpenAttempt& attempt);

// Why an open of a file that a list names failed with `failure`, having met
// `attempt`, as the end of a note: " ('/srv/dosbox/c/PCB/X'): no such
// file", or ": drive Q: is not present; set VELDRIX_DRIVE_Q to the folder
// that stands for it".
std::string open_refusal_text(const Status& failure,
                              const OpenAttempt& attempt);

// Why a name was refused for `cause` (one of the causes of a name), in a
// few words for a note: "the name is empty", "the name holds the character
// ';', which no name may hold: ...". `byte`: the character that a name
// refused for one holds; `longest`: the longest a resolved name may be.
// Empty for any other cause.
std::string name_refusal_reason(FailureCause cause, unsigned char byte = 0,
                                std::size_t longest = 0);

// Why a relative name was refused while the working directory lies in no
// mapped drive's folder, and how to name the file instead.
std::string outside_drives_reason(const OpenAttempt& attempt);

// That the lock a pass holds on `name` is only a read lock, which a run of
// the Windows build does not see.
std::string read_lock_only_note(std::string_view name);

// That another program or run holds a write lock on a part of `name`,
// from byte `start` on, so the pass leaves it alone.
std::string foreign_write_lock_note(std::string_view name, std::uint64_t start);

// What a failure of kind `kind` and cause `cause` at `fault` was, in a few
// words for a note: "line 1234 of 'DIR01' is longer than 32,766 bytes",
// "the disk of 'DIR01.TMP' is full".
std::string channel_fault_reason(FailureKind kind, FailureCause cause,
                                 const ChannelFault& fault);

// Why standard output could not be written (`error`, what the write met),
// for a note: "standard output could not be written: the disk is full".
std::string output_failure_reason(SysError error);

}  // namespace veldrix
