#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "files/folder_flushes.h"
#include "files/new_file.h"
#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// What a copy works on: the host paths to use and the words the command
// line gave for them, which its messages name.
struct CopyNames {
  std::string source_path;
  std::string destination_path;
  std::string_view source_word;
  std::string_view destination_word;
};

// What a look at a name met just now (`Os::link_status`, not followed):
// whether it was made, and the status where the name exists.
struct NameLook {
  bool made = false;
  bool exists = false;
  FileStatus status;
};

// Where a chain of symbolic links from a name ends.
enum class [[nodiscard]] LinkChain {
  file,      // at a file (or a folder) of that name
  missing,   // the name itself is missing
  dangling,  // a link leads to nothing
  too_long,  // a loop, or a chain too long to follow
  failed,    // the system would not say
};

// Follows the chain of links from the host path `path` as the copy back
// onto a FileDir follows it: a relative target is read from the folder of
// the link that holds it, and the chain is only followed, never tidied up
// as text. `*target` gets the last name of the chain and `*status` what it
// names (not followed); `*error` (when given) the system's refusal.
// `first` (when given and made) is what a look at `path` met just now.
LinkChain follow_link_chain(Os& os, const std::string& path,
                            std::string* target, FileStatus* status,
                            SysError* error = nullptr,
                            const NameLook* first = nullptr);

// A source that is the caller's own new file: written by the caller, open
// on `handle` for writing since, and known to nobody else.
struct OwnFile {
  int handle = -1;
  // Its status when the caller had written it: a file changed since is no
  // longer only the caller's.
  FileStatus written;
  // Set by the copy: the file itself was put in place of the destination,
  // and its name is gone.
  bool renamed = false;
};

// What the caller asks of the destination beyond being replaced whole.
struct CopyTerms {
  // The status (device, inode, size, modification time) the destination
  // must still have at the moment it is replaced: the FileDir a pass read,
  // which nobody may have written since. A destination that is a symbolic
  // link is then followed to its target, which is replaced only if it is
  // still that file. Null: a destination that is a symbolic link is itself
  // replaced by a regular file, and its target is never touched.
  const FileStatus* destination_must_be = nullptr;
  // The file the copy replaces is not gone with the rename: it is set
  // aside first under a hidden name (`HiddenKind::aside`), as a second
  // name of it where the file system has them, so that the destination's
  // name is never missing, and else by a move. The caller learns where
  // (`ReplacingCopy::set_aside`) and decides later what becomes of it
  // (`end_set_aside`). A copy that fails after it set the old file aside
  // gives it its name again.
  bool set_aside_replaced = false;
  // The file whose owner and group the new file takes, where the process
  // may give them, rather than the owner of the file it replaces: a
  // FileDir's own backup follows its FileDir. Null: the owner of the
  // replaced file is kept.
  const FileStatus* owner_from = nullptr;
  // Runs just before the destination is replaced, after it was tested
  // unchanged (`destination_must_be`), which it is once more afterwards;
  // when it gives false the copy fails, with no report of its own.
  std::function<bool()> before_rename;
  // The source is the caller's own file (see `OwnFile`). Where a rename can
  // serve, that file is put in place itself rather than a copy of it: it
  // is flushed, given the bits, owner and group the copy would give, and
  // renamed over the destination, after the same tests as a copy's. A
  // rename serves only a destination that is a plain file of one name (no
  // symbolic link, no other hard link) in the source's own folder, whose
  // owner the file could be given (where it could not, the copy refuses as
  // it always does), and only while the source's name still names that
  // file, unchanged since it was written. Anywhere else the copy is made.
  OwnFile* own_source = nullptr;
  // What the resolution of the names met at each path just before, where
  // it looked at the path itself (`ResolvedName::looked`): the copy's first
  // tests take that rather than look again. The tests just before the
  // destination is replaced always look anew.
  NameLook source_look;
  NameLook destination_look;
  // The destination's folder may be flushed later, by the time `flushes`
  // is flushed (see `FolderFlushes`), rather than at once. Null: at once.
  FolderFlushes* flush_folder_later = nullptr;
};

// Copies the source's bytes over the destination so that the destination
// is at every moment either whole and old or whole and new: the bytes go
// into a new file beside it, which is flushed to disk and renamed over it
// (the caller's own source file may be that file itself: `own_source`).
// A replaced file keeps its permission bits, owner and group; a new one
// gets the source's bits and, where the process may give it, its group. A
// read-only destination (no write bit) is not replaced, and a file is not
// copied onto itself. Once the rename is done the copy has succeeded.
// Where the system could replace only in two steps and failed between them
// (`rename_file`), the old file is put back, or a note names the side file
// that keeps it. Hidden copies of killed runs beside the destination are
// swept. Failed, with its report, when it was not done; done with a report
// when its directory could not be flushed.
Status copy_file(Os& os, const CopyNames& names, const CopyTerms& terms);

// One replacing copy, step by step, for `copy_file` and the copy in the
// background, which runs its last steps on a thread of its own. Each step
// that fails leaves its failure in `status()` and returns false; the steps
// run in the order they are declared.
class ReplacingCopy {
 public:
  ReplacingCopy(Os& os, const CopyNames& names, const CopyTerms& terms)
      : m_os(os),
        m_source_path(names.source_path),
        m_destination_path(names.destination_path),
        m_source_word(names.source_word),
        m_destination_word(names.destination_word),
        m_must_be(terms.destination_must_be != nullptr),
        m_set_aside(terms.set_aside_replaced),
        m_has_owner(terms.owner_from != nullptr),
        m_source_look(terms.source_look),
        m_destination_look(terms.destination_look),
        m_flush_later(terms.flush_folder_later),
        m_before_rename(terms.before_rename),
        m_own(terms.own_source),
        m_input(os),
        m_output(os) {
    if (m_must_be) {
      m_expected = *terms.destination_must_be;
    }
    if (m_has_owner) {
      m_owner = *terms.owner_from;
    }
  }

  bool open_source();
  bool check_destination();
  bool write_beside();
  bool flush();
  bool put_in_place();
  void flush_directory();

  const Status& status() const { return m_status; }
  // Whether the copy replaces a file, rather than making one.
  bool replaces_file() const { return m_replaces_file; }
  // Where the file it replaced was set aside (`set_aside_replaced`); empty
  // when none was.
  const std::string& set_aside() const { return m_aside; }

 private:
  bool fail(FailureKind kind, std::string_view what, std::string_view word);
  bool fail(SysError error, std::string_view word);
  bool open_source_by_name();
  bool own_source_stands();
  bool rename_serves() const;
  bool take_own_file();
  bool follow_links();
  bool take_new_file();
  bool copy_bytes();
  bool set_aside_old_file();
  void undo_set_aside();
  bool give_owner_and_mode(int handle, const FileStatus& now,
                           std::uint32_t uid, std::uint32_t gid,
                           std::uint32_t mode);

  Os& m_os;
  std::string m_source_path;
  std::string m_destination_path;
  // The names are kept as text, as the thread that ends a copy may
  // outlive the command line they came from.
  std::string m_source_word;
  std::string m_destination_word;
  bool m_must_be;
  bool m_set_aside;
  bool m_has_owner;
  NameLook m_source_look;
  NameLook m_destination_look;
  FolderFlushes* m_flush_later;
  FileStatus m_owner;
  std::function<bool()> m_before_rename;
  // The caller's own source file, while it may still be put in place
  // itself; and whether it is (`m_renaming`), in place of a new file.
  OwnFile* m_own;
  bool m_renaming = false;
  FileStatus m_expected;
  OpenFile m_input;
  FileStatus m_source;
  // Where the copy really writes, and whether a file there is replaced
  // (whose bits, owner and group the new one then takes).
  std::string m_target;
  bool m_replaces_file = false;
  FileStatus m_target_status;
  // The new file has the owner of `m_owner`; its status once it was given
  // its owner and private bits.
  bool m_given_owner = false;
  FileStatus m_made;
  NewFile m_output;
  // The old file set aside, and whether as a second name of it (rather
  // than moved away from the destination's name).
  std::string m_aside;
  bool m_aside_linked = false;
  Status m_status;
};

}  // namespace veldrix
