#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"
#include "reports/file_reasons.h"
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
  // The resolution's look at `host_path` itself, where it made one: what
  // `Os::link_status` gave (`status` where the name `exists`, or that it
  // was missing from a folder that is there). False where the name was
  // found otherwise (in other letters, or by the folders on its way).
  bool looked = false;
  FileStatus status;
};

// The DOS drives of a run: the host folder that is each drive's root. The
// environment entries VELDRIX_DRIVE_A to VELDRIX_DRIVE_Z map a drive to an
// absolute host folder (an emulated board's layout); a drive without one
// is what the system has there (on POSIX, C: is the root of the file
// system, and no other drive is present). An entry whose value is not an
// absolute path to an existing folder makes its drive not present, the
// system's own drive of that letter included, with a note on standard
// error. Read once, when the run starts.
//
// The working directory's drive and folder are found once too, at the
// first name that needs them, and kept: the run never changes its working
// directory, and every name typed from it starts at the same place. One
// that is removed later leaves the names taken from it in a folder that
// is no longer there, so their opens fail as a missing path.
class Drives {
 public:
  explicit Drives(Os& os);
  Drives(const Drives&) = delete;
  Drives& operator=(const Drives&) = delete;

  // The host folder of drive `letter` (A to Z, either case), without a
  // final "/" unless it is the root; empty when the drive is not present.
  std::string root(char letter) const;
  // The drive has an entry of its own in the environment.
  bool mapped(char letter) const;
  bool any_mapped() const;
  // The mapped drive whose folder is `folder` (by device and inode); 0
  // when none is.
  char mapped_drive_of(const FileStatus& folder) const;

  // Where a name typed from the working directory starts: a drive, the
  // host folder of its root, and the names below that root.
  struct Anchor {
    char letter = 'C';
    std::string root;
    std::vector<std::string> parts;
    // The current drive is a mapped one whose folder does not hold the
    // working directory: it stands at its root, where no relative name the
    // user typed was meant to go.
    bool outside = false;
    // The current drive is not present (its entry named no folder).
    bool missing = false;
  };
  // The working directory as the system named it (`Os::current_directory`)
  // and its anchor, found at the first call; none when it was gone then.
  const std::optional<Anchor>& working_anchor() const;
  const std::string& working_directory() const;

 private:
  struct Drive {
    std::string root;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Its entry named no folder: not present, not even as the system's.
    bool refused = false;
  };

  void find_working_directory() const;

  Os& m_os;
  Drive m_mapped[26];
  mutable std::once_flag m_working_found;
  mutable std::string m_working_directory;
  mutable std::optional<Anchor> m_working_anchor;
};

// The environment entry that maps drive `letter`: "VELDRIX_DRIVE_D".
std::string drive_entry_name(char letter);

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
// Fails with "Bad file name or number" (empty name), "Device unavailable"
// (a drive that is not present), "Path not found" (a relative name where
// the working directory was gone when the first name needed it, or lies in
// no mapped drive's folder while the current drive is mapped), "Bad file name" (a control character, a
// character that has a meaning of its own to a command interpreter, a
// wildcard, more than 129 characters resolved); each with its cause, and,
// where the name itself is refused, the reason in a few words for a note
// as its report ("the name holds the character ';', ..."). `*resolved` is
// set only when it succeeds.
Status resolve_name(Os& os, const Drives& drives, std::string_view name,
                    ResolvedName* resolved);

// The DOS name that `resolve_name` gives `name`, and its failures, without
// a look at the host: for a caller that only compares names.
Status resolve_dos_name(const Drives& drives, std::string_view name,
                        std::string* dos_name);

// The current drive: the mapped drive whose folder holds the working
// directory, else the system's own that does, else C:.
char current_drive(Os& os, const Drives& drives);
// The drive `name` is on: the letter it begins with, else the current one.
char drive_of_name(Os& os, const Drives& drives, std::string_view name);

// Whether `failure` is the one a name on a drive that is not present
// fails with.
bool is_missing_drive(const Status& failure);

// What a note on `failure`, the refusal of `name` by `resolve_name`, needs
// beyond it: for a drive that is not present, or a relative name outside
// every mapped folder, the drive and its entry; for the latter also the
// working directory and the drive's folder.
OpenAttempt refused_name_attempt(Os& os, const Drives& drives,
                                 std::string_view name, const Status& failure);

}  // namespace veldrix
