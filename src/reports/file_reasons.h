#pragma once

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
  // while the working directory lies outside it; then also the working
  // directory and the drive's folder.
  char drive = 0;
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
  Failure failure{};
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
// another run holds, a drive that is not present.
std::string open_failure_reason(const Failure& failure,
                                const OpenAttempt& attempt);

// Why a relative name was refused while the working directory lies in no
// mapped drive's folder, and how to name the file instead.
std::string outside_drives_reason(const OpenAttempt& attempt);

// That the lock a pass holds on `name` is only a read lock, which a run of
// the Windows build does not see.
std::string read_lock_only_note(std::string_view name);

// That another program or run holds a write lock on a part of `name`,
// from byte `start` on, so the pass leaves it alone.
std::string foreign_write_lock_note(std::string_view name, std::uint64_t start);

// What `fault` was, when it is the failure `failure`, in a few words for a
// note: "line 1234 of 'DIR01' is longer than 32,766 bytes", "the disk of
// 'DIR01.TMP' is full"; empty when `failure` is no fault of a channel's
// read, write or close, or not `fault`'s.
std::string channel_fault_reason(const Failure& failure,
                                 const ChannelFault& fault);

// Why standard output could not be written (`error`, what the write met),
// for a note: "standard output could not be written: the disk is full".
std::string output_failure_reason(SysError error);

}  // namespace veldrix
