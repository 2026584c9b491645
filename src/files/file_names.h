#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// A name as the channel opens resolve it.
struct ResolvedName {
  // The DOS name: the drive, then the names from its root in capitals with
  // "\" between them, "." and ".." resolved (C:\PCB\DIR1). This is what
  // the 129-character limit and the already-open test see.
  std::string dos_name;
  // The host path to use. Each name on the way is looked up as spelt,
  // then without regard to letter case where the host tells them apart; a
  // last name that does not exist keeps the spelling it was given.
  std::string host_path;
  // The last name was found (and `host_path` names that entry).
  bool exists = false;
};

// The DOS drives of a run: the host folder that is each drive's root. The
// environment entries VELDRIX_DRIVE_A to VELDRIX_DRIVE_Z map a drive to an
// absolute host folder (an emulated board's layout); a drive without one
// is what the system has there (on POSIX, C: is the root of the file
// system, and no other drive is present). An entry whose value is not an
// absolute path to an existing folder makes its drive not present, the
// system's own drive of that letter included, with a note on standard
// error. Read once, when the run starts.
class Drives {
 public:
  explicit Drives(Os& os);

  // The host folder of drive `letter` (A to Z, either case), without a
  // final "/" unless it is the root; empty when the drive is not present.
  std::string root(char letter) const;
  // The drive has an entry of its own in the environment.
  bool mapped(char letter) const;
  bool any_mapped() const;
  // The mapped drive whose folder is `folder` (by device and inode); 0
  // when none is.
  char mapped_drive_of(const FileStatus& folder) const;

 private:
  struct Drive {
    std::string root;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Its entry named no folder: not present, not even as the system's.
    bool refused = false;
  };

  Os& m_os;
  Drive m_mapped[26];
};

// The environment entry that maps drive `letter`: "VELDRIX_DRIVE_D".
std::string drive_entry_name(char letter);

// The drive, in capitals, of a name refused as on a drive not present: the
// letter it names ("D:\FILES\DIR02"), or, for a name without one
// ("DIR01"), C:, the only current drive that may be missing (any other
// current drive is a mapped folder holding the working directory).
char missing_drive_of(std::string_view name);

// Resolves `name`. The current drive is the mapped drive whose folder holds
// the working directory (the deepest such folder; the shell's PWD counts
// when it names the working directory through a mapped folder) and its
// current directory the rest of the working directory; every other mapped
// drive stands at its root. When the working directory lies in no mapped
// folder, the current drive is C: (or the system's own drive that holds
// it); only a drive that is not mapped takes relative names from the
// working directory. A mapped current drive that does not hold the working
// directory takes no name without a drive letter or a leading separator:
// such a name was typed for the folder the user stands in, and would land
// at that drive's root instead. Both "\" and "/" separate names; ".." is
// resolved on the DOS name and at a drive's root stays there.
// Raises "Bad file name or number" (empty name), "Device unavailable"
// (a drive that is not present), "Path not found" (a relative name while
// the working directory is gone, or lies in no mapped drive's folder while
// the current drive is mapped), "Bad file name" (a control character, a
// character that has a meaning of its own to a command interpreter, a
// wildcard, more than 129 characters resolved).
ResolvedName resolve_name(Os& os, const Drives& drives, std::string_view name);

// The current drive: the mapped drive whose folder holds the working
// directory, else the system's own that does, else C:.
char current_drive(Os& os, const Drives& drives);
// The drive `name` is on: the letter it begins with, else the current one.
char drive_of_name(Os& os, const Drives& drives, std::string_view name);

// Whether `failure` is the one a name on a drive that is not present
// raises.
bool is_missing_drive(const Failure& failure);

// Why `resolve_name` refused `name` with `failure`, in a few words for a
// note ("the name holds the character ';', ..."); empty when `failure` is
// no refusal of a name, or one named elsewhere (a drive not present).
std::string name_refusal_reason(const Failure& failure, std::string_view name);

}  // namespace veldrix
