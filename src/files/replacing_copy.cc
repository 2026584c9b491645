#include "files/replacing_copy.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/hidden_names.h"
#include "files/side_files.h"
#include "reports/command_messages.h"
#include "reports/failure_kinds.h"
#include "reports/notes.h"
#include "reports/old_file_notes.h"

namespace veldrix {

namespace {

// COPY moves the bytes in blocks of 256 KiB: a FileDir of a few hundred MB
// takes a thousand system calls, not tens of thousands, and the block is
// taken once per copy, so memory stays the same whatever the file's size
// and well below a MiB where the system cannot copy by itself.
constexpr std::size_t k_copy_block = 256 * 1024;
// While the bytes are written, the disk is asked to start on every this
// many of them, so that the flush at the end waits for the last stretch
// only.
constexpr std::uint64_t k_writeback_stretch = 8 * 1024 * 1024;
// The kernel gives up on a chain of links at about this length as well.
constexpr int k_max_link_hops = 40;
// How many hidden names an old file set aside tries before the copy gives
// up: one is taken only by an earlier one that is still there.
constexpr unsigned k_aside_name_tries = 100;
// What a file the copy makes always lets its owner do: a backup made of a
// read-only FileDir can still be replaced by the next backup.
constexpr std::uint32_t k_owner_read_write = 0600;

// A link's target from the root: "/..." or, on a system with drive
// letters, "X:/...". On POSIX "X:/..." is a folder named "X:" beside the
// link.
bool is_absolute(Os& os, std::string_view target) {
  return (!target.empty() && target.front() == '/') ||
         (os.paths_have_drives() && target.size() >= 3 && target[1] == ':' &&
          (target[2] == '/' || target[2] == '\\'));
}

}  // namespace

bool ReplacingCopy::fail(FailureKind kind, std::string_view what,
                         std::string_view word) {
  m_status = Status::failed(kind, with_name(what, word));
  return false;
}

bool ReplacingCopy::fail(SysError error, std::string_view word) {
  m_status = refused(error, word);
  return false;
}

// The caller's own file needs no open of its own: its handle says what
// it is, once its name is found to lead to it still.
bool ReplacingCopy::open_source() {
  if (m_own != nullptr && own_source_stands()) {
    return true;
  }
  m_own = nullptr;
  return open_source_by_name();
}

// The caller's own file is the source only while its name is that file's
// alone, a plain file, unchanged since the caller wrote it.
bool ReplacingCopy::own_source_stands() {
  FileStatus named = m_source_look.status;
  FileStatus held;
  const bool there = m_source_look.made
                         ? m_source_look.exists
                         : m_os.link_status(m_source_path, &named) ==
                               SysError::none;
  if (!there || !named.is_regular ||
      m_os.handle_status(m_own->handle, &held) != SysError::none ||
      !same_file(named, held) || !same_file_unchanged(m_own->written, held) ||
      held.link_count != 1) {
    return false;
  }
  m_source = held;
  return true;
}

// Only a plain file is copied: a FIFO would block the open, and a device
// or a directory is nothing COPY could replace; the open refuses them
// without waiting. The identity of what is open counts, not of what the
// name meant a moment ago. Where the open fails, what the name is says
// why.
bool ReplacingCopy::open_source_by_name() {
  SysError error = m_os.open_read(m_source_path, m_input.out());
  if (error == SysError::none) {
    error = m_os.handle_status(m_input.handle(), &m_source);
    if (error != SysError::none) {
      return fail(error, m_source_word);
    }
    return true;
  }
  FileStatus status;
  const SysError looked = m_os.file_status(m_source_path, &status);
  if (looked == SysError::not_found) {
    return fail(FailureKind::file_not_found, k_file_not_found, m_source_word);
  }
  if (looked != SysError::none) {
    return fail(looked, m_source_word);
  }
  if (!status.is_regular) {
    return fail(FailureKind::path_file_access_error, k_access_denied,
                m_source_word);
  }
  return fail(error, m_source_word);
}

LinkChain follow_link_chain(Os& os, const std::string& path,
                            std::string* target, FileStatus* status,
                            SysError* error, const NameLook* first) {
  *target = path;
  for (int hops = 0;; ++hops) {
    SysError met = SysError::not_found;
    if (hops == 0 && first != nullptr && first->made) {
      if (first->exists) {
        met = SysError::none;
        *status = first->status;
      }
    } else {
      met = os.link_status(*target, status);
    }
    if (error != nullptr) {
      *error = met;
    }
    if (met == SysError::not_found) {
      return hops > 0 ? LinkChain::dangling : LinkChain::missing;
    }
    if (met != SysError::none) {
      return LinkChain::failed;
    }
    if (!status->is_symlink) {
      return LinkChain::file;
    }
    std::string link;
    if (hops == k_max_link_hops ||
        os.read_link(*target, &link) != SysError::none || link.empty()) {
      return LinkChain::too_long;
    }
    *target = is_absolute(os, link) ? link : directory_of(*target) + link;
  }
}

// A link in the destination's place is followed, a link in a link's
// target too.
bool ReplacingCopy::follow_links() {
  SysError error = SysError::none;
  switch (follow_link_chain(m_os, m_target, &m_target, &m_target_status,
                            &error, &m_destination_look)) {
    case LinkChain::file:
      m_replaces_file = true;
      return true;
    case LinkChain::missing:
      m_replaces_file = false;
      return true;
    case LinkChain::dangling:
      // A link to nothing: making its target would put a file wherever
      // the link happens to point, which is not what replacing a file
      // means.
      return fail(FailureKind::path_not_found, "Link target not found",
                  m_destination_word);
    case LinkChain::too_long:
      return fail(FailureKind::path_file_access_error,
                  "Too many levels of links", m_destination_word);
    case LinkChain::failed:
      break;
  }
  return fail(error, m_destination_word);
}

bool ReplacingCopy::check_destination() {
  m_target = m_destination_path;
  if (m_must_be) {
    if (!follow_links()) {
      return false;
    }
  } else {
    SysError error = SysError::not_found;
    if (!m_destination_look.made) {
      error = m_os.link_status(m_target, &m_target_status);
    } else if (m_destination_look.exists) {
      error = SysError::none;
      m_target_status = m_destination_look.status;
    }
    if (error != SysError::none && error != SysError::not_found) {
      return fail(error, m_destination_word);
    }
    m_replaces_file = error == SysError::none && !m_target_status.is_symlink;
    FileStatus pointed;
    // A link is replaced by the copy itself, not followed; but a link to
    // the source names the source, and copying onto it is copying the
    // file onto itself.
    if (error == SysError::none && m_target_status.is_symlink &&
        m_os.file_status(m_target, &pointed) == SysError::none &&
        same_file(pointed, m_source)) {
      m_status = Status::failed(FailureKind::path_file_access_error,
                                std::string(k_onto_itself));
      return false;
    }
  }
  // Found changed already: no need to copy anything to learn that.
  if (m_must_be &&
      (!m_replaces_file || !same_file_unchanged(m_expected, m_target_status))) {
    return fail(FailureKind::path_file_access_error, k_changed,
                m_destination_word);
  }
  if (!m_replaces_file) {
    return true;
  }
  if (same_file(m_target_status, m_source)) {
    m_status = Status::failed(FailureKind::path_file_access_error,
                              std::string(k_onto_itself));
    return false;
  }
  // Renaming over a device or a directory would destroy it.
  if (!m_target_status.is_regular) {
    return fail(FailureKind::path_file_access_error, k_access_denied,
                m_destination_word);
  }
  // A file without any write bit is read-only and stays, even for a
  // process that the system would let write it.
  if ((m_target_status.mode & k_any_write_bit) == 0) {
    return fail(FailureKind::path_file_access_error, k_access_denied,
                m_destination_word);
  }
  // The rename needs only the directory's permission; a file the process
  // may not write must not be replaced behind its owner's back. Opening it
  // for writing without truncating changes nothing in it.
  OpenFile probe(m_os);
  SysError error = m_os.open_write(m_target, probe.out());
  if (error != SysError::none) {
    // A FileDir's own backup that another user's run left: its owner, and
    // how the FileDir's owner gets it back.
    const ProcessOwner me = m_os.process_owner();
    if (error == SysError::access_denied && m_has_owner &&
        m_target_status.uid != me.uid) {
      m_status = Status::failed(
          FailureKind::path_file_access_error,
          foreign_backup_report(m_destination_word, m_target_status.uid,
                                me.uid, m_owner.uid));
      return false;
    }
    return fail(error, m_destination_word);
  }
  return true;
}

// The new file gets its private bits exactly, whatever the umask left it,
// and the owner of the file it replaces before a byte is written. A board
// that writes its FileDir through the owner's bits could no longer write
// one that changed hands, so a replacement this run cannot give to the old
// owner (the run is neither that user nor root) is not made at all.
bool ReplacingCopy::take_new_file() {
  const int handle = m_output.handle();
  FileStatus made;
  SysError error = m_os.handle_status(handle, &made);
  std::uint32_t owner = k_same_owner;
  if (m_has_owner) {
    owner = m_owner.uid;
  } else if (m_replaces_file) {
    owner = m_target_status.uid;
  }
  // A file made by its owner-to-be with the bits asked for has them.
  if (error == SysError::none &&
      ((owner != k_same_owner && made.uid != owner) ||
       made.mode != k_private_mode)) {
    error = m_os.set_owner_and_mode(handle, owner, made.gid, k_private_mode);
    if (error == SysError::none && owner != k_same_owner) {
      error = m_os.handle_status(handle, &made);
    }
  }
  if (error != SysError::none) {
    return fail(error, m_destination_word);
  }
  // A side file that follows its FileDir may also keep the owner it had;
  // any other replacement keeps it or is not made.
  const bool owner_given = m_has_owner && made.uid == m_owner.uid;
  if (m_replaces_file && !owner_given && made.uid != m_target_status.uid) {
    m_status = Status::failed(
        FailureKind::permission_denied,
        with_name(k_owner_not_kept, m_destination_word) + " belongs to uid " +
            std::to_string(m_target_status.uid) + ", this run is uid " +
            std::to_string(made.uid) + ": run as that user, or as root");
    return false;
  }
  m_given_owner = owner_given;
  m_made = made;
  return true;
}

// The system copies the bytes itself where it can. Where it cannot, or
// stops (at the end of the data, on a full disk, on any failure), the rest
// passes through a block here from where it stopped; that read or write
// meets whatever stopped the system and reports it against the right
// file, as it would without the system's copy.
bool ReplacingCopy::copy_bytes() {
  std::uint64_t written = 0;
  std::uint64_t flushed = 0;
  auto start_flush_of_stretch = [&] {
    if (written - flushed >= k_writeback_stretch) {
      m_os.start_writeback(m_output.handle(), flushed, written - flushed);
      flushed = written;
    }
  };
  for (;;) {
    const std::size_t moved =
        m_os.copy_in_system(m_input.handle(), m_output.handle(), k_copy_block);
    if (moved == 0) {
      break;
    }
    written += moved;
    start_flush_of_stretch();
  }
  // The system copied the whole file, as it was opened, to its end.
  if (written > 0 && written == m_source.size) {
    return true;
  }
  // Not filled in: the pages a short file never reaches are never touched.
  const std::unique_ptr<char[]> block(new char[k_copy_block]);
  for (;;) {
    std::size_t got = 0;
    SysError error =
        m_os.read_file(m_input.handle(), block.get(), k_copy_block, &got);
    if (error != SysError::none) {
      return fail(error, m_source_word);
    }
    if (got == 0) {
      return true;
    }
    std::size_t put = 0;
    error = m_os.write_file(m_output.handle(), block.get(), got, &put);
    if (error == SysError::none && put < got) {
      error = SysError::no_space;
    }
    if (error != SysError::none) {
      return fail(error, m_destination_word);
    }
    written += got;
    start_flush_of_stretch();
  }
}

// The caller's own file can take the destination's name itself where
// the rename replaces that one file and nothing else: not a link's target
// (whose link would still lead to the old file elsewhere), not a file of
// several names (whose other names the copy leaves to the old content as
// well, but as a copy), and only within one folder, where a rename never
// has to cross from one file system to another.
bool ReplacingCopy::rename_serves() const {
  return m_own != nullptr && m_replaces_file && !m_has_owner &&
         m_target == m_destination_path && m_target_status.is_regular &&
         m_target_status.link_count == 1 &&
         m_target_status.device == m_source.device &&
         directory_of(m_source_path) == directory_of(m_target);
}

// The file to be put in place gets what a copy's new file gets: the bits,
// owner and group of the file it replaces, where it has not got them
// already. One that could not be given the owner is copied instead, and
// that copy refuses as it always does.
bool ReplacingCopy::take_own_file() {
  const bool owner_kept = m_source.uid == m_target_status.uid;
  if (owner_kept && m_source.gid == m_target_status.gid &&
      m_source.mode == m_target_status.mode) {
    return true;
  }
  if (m_os.set_owner_and_mode(
          m_own->handle, owner_kept ? k_same_owner : m_target_status.uid,
          m_source.gid == m_target_status.gid ? k_same_owner
                                              : m_target_status.gid,
          m_target_status.mode) != SysError::none) {
    return false;
  }
  FileStatus made;
  return owner_kept ||
         (m_os.handle_status(m_own->handle, &made) == SysError::none &&
          made.uid == m_target_status.uid);
}

// Old leftovers of killed runs go first, so they do not pile up beside
// the destination. Where the directory cannot take a new file the copy
// fails; it never falls back to writing the destination in place. The
// caller's own file, where it can take the destination's name itself,
// needs no new file at all.
bool ReplacingCopy::write_beside() {
  const std::string directory = directory_of(m_target);
  const std::string name = last_name_of(m_target);
  remove_leftovers(m_os, directory, name);
  if (rename_serves() && take_own_file()) {
    m_renaming = true;
    return true;
  }
  m_own = nullptr;
  if (m_input.handle() < 0 && !open_source_by_name()) {
    return false;
  }
  SysError error = m_output.create(directory, name);
  if (error != SysError::none) {
    return fail(error, m_destination_word);
  }
  if (!take_new_file() || !copy_bytes()) {
    return false;
  }
  // The replaced file's bits, owner and group pass to its successor, so
  // that whoever could use the old file can use the new one. A new file
  // takes the source's bits, so that a backup is no more open to others
  // than the FileDir it was made of, and its group where we may give it.
  // A FileDir's side file takes the FileDir's owner and group instead,
  // whoever owned the file it replaces, where they could be given.
  const std::uint32_t mode = m_replaces_file
                                 ? m_target_status.mode
                                 : m_source.mode | k_owner_read_write;
  bool given = false;
  if (m_given_owner) {
    given = give_owner_and_mode(m_output.handle(), m_made, m_owner.uid,
                                m_owner.gid, mode);
  } else if (m_replaces_file) {
    given = give_owner_and_mode(m_output.handle(), m_made, m_target_status.uid,
                                m_target_status.gid, mode);
  } else {
    given = give_owner_and_mode(m_output.handle(), m_made, k_same_owner,
                                m_source.gid, mode);
  }
  return given;
}

// Gives the file open on `handle`, whose status is `now`, the owner, group
// and bits asked for; only what differs is asked of the system.
bool ReplacingCopy::give_owner_and_mode(int handle, const FileStatus& now,
                                        std::uint32_t uid, std::uint32_t gid,
                                        std::uint32_t mode) {
  const SysError error = m_os.set_owner_and_mode(
      handle, uid == now.uid ? k_same_owner : uid,
      gid == now.gid ? k_same_owner : gid, mode);
  if (error != SysError::none) {
    return fail(error, m_destination_word);
  }
  return true;
}

bool ReplacingCopy::flush() {
  SysError error = SysError::none;
  if (m_renaming) {
    // The caller's file stays the caller's to close.
    error = m_os.sync_file(m_own->handle);
  } else {
    error = m_os.sync_file(m_output.handle());
    if (error == SysError::none) {
      error = m_output.close();
    }
  }
  if (error != SysError::none) {
    return fail(error, m_destination_word);
  }
  return true;
}

// The old file keeps a name of its own before the destination's is given
// to the new one: a second name where the file system has them, so that
// the destination is never missing; else it moves to the hidden name, and
// the rename that follows fills the gap.
bool ReplacingCopy::set_aside_old_file() {
  const std::string directory = directory_of(m_target);
  const std::string name = last_name_of(m_target);
  SysError error = SysError::exists;
  for (unsigned number = 1;
       number <= k_aside_name_tries && error == SysError::exists; ++number) {
    m_aside = directory + hidden_name(name, HiddenKind::aside, number);
    error = m_os.link_file(m_target, m_aside);
    m_aside_linked = error == SysError::none;
    if (error != SysError::none && error != SysError::exists) {
      error = m_os.move_file(m_target, m_aside);
    }
  }
  if (error != SysError::none) {
    m_aside.clear();
    return fail(error, m_destination_word);
  }
  return true;
}

// The rename failed: the old file is the destination's again. A second
// name of it just goes; one that moved goes back under its name, unless
// another program took that meanwhile, and then a note names where it is.
void ReplacingCopy::undo_set_aside() {
  if (m_aside.empty()) {
    return;
  }
  const SysError error = m_aside_linked ? m_os.remove_file(m_aside)
                                        : m_os.move_file(m_aside, m_target);
  if (error != SysError::none && !m_aside_linked) {
    note(m_os,
         old_file_not_back_note(m_destination_word, m_aside, error, false));
    return;
  }
  m_aside.clear();
}

// The destination the caller named must still be the file it was, tested
// as late as can be: a writer that changes it after this test and before
// the rename is lost, and one that writes to the old file after the
// rename cannot be seen by any copy that replaces files by renaming. What
// the caller does just before the rename (it puts a backup in place) is
// done only for a destination that is still the file it was.
bool ReplacingCopy::put_in_place() {
  auto unchanged = [this] {
    FileStatus now;
    return !m_must_be || (m_os.link_status(m_target, &now) == SysError::none &&
                          same_file_unchanged(m_expected, now));
  };
  if (!unchanged()) {
    return fail(FailureKind::path_file_access_error, k_changed,
                m_destination_word);
  }
  if (m_before_rename && !m_before_rename()) {
    // What it did has told its own failure.
    m_status = Status::failed(FailureKind::path_file_access_error, "");
    return false;
  }
  if (!unchanged()) {
    return fail(FailureKind::path_file_access_error, k_changed,
                m_destination_word);
  }
  // The caller's own file goes into place by its name, which must lead to
  // it still, as it was flushed: a file another program put there, or
  // wrote to or gave another name since, is not the one flushed.
  if (m_renaming) {
    FileStatus named;
    if (m_os.link_status(m_source_path, &named) != SysError::none ||
        !same_file_unchanged(m_source, named) || named.link_count != 1) {
      return fail(FailureKind::path_file_access_error, k_changed,
                  m_source_word);
    }
  }
  if (m_replaces_file && m_set_aside && !set_aside_old_file()) {
    return false;
  }
  SysError error =
      m_os.rename_file(m_renaming ? m_source_path : m_output.path(), m_target);
  if (error != SysError::none) {
    undo_set_aside();
    // A replace in two steps may have left the old file aside.
    if (m_replaces_file) {
      recover_replaced_file(m_os, m_target, m_target_status,
                            m_destination_word);
    }
    return fail(error, m_destination_word);
  }
  if (m_renaming) {
    m_own->renamed = true;
  } else {
    m_output.commit();
  }
  return true;
}

// Until the directory is on disk a crash may still undo the rename. The
// copy is done all the same: where the directory cannot be flushed (its
// file system cannot, or we may not open it), that is said and passed
// over, so the caller never takes a done copy for a failed one.
void ReplacingCopy::flush_directory() {
  const std::string directory = directory_of(m_target);
  if (m_flush_later != nullptr) {
    // What it says is of a folder that waited before, flushed now.
    Status earlier = m_flush_later->flush_later(directory, m_destination_word);
    if (!earlier.report().empty()) {
      m_status = std::move(earlier);
    }
    return;
  }
  SysError error = m_os.sync_directory(directory.empty() ? "." : directory);
  if (error != SysError::none && error != SysError::unsupported) {
    m_status =
        Status::done(with_name(k_directory_not_flushed, m_destination_word));
  }
}

Status copy_file(Os& os, const CopyNames& names, const CopyTerms& terms) {
  // Terminating signals wait until the new file is in place or removed, so
  // a stopped run leaves no half-written file beside the destination.
  const HeldSignals held(os);
  ReplacingCopy copy(os, names, terms);
  const bool done = copy.open_source() && copy.check_destination() &&
                    copy.write_beside() && copy.flush() && copy.put_in_place();
  if (done) {
    copy.flush_directory();
  }
  return copy.status();
}

}  // namespace veldrix
