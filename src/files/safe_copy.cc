#include "files/safe_copy.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "files/side_files.h"
#include "reports/command_messages.h"
#include "terminal/signal_actions.h"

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
// How many names a new file beside the destination may try before COPY
// gives up; a name is only taken when a file of that name is already there.
constexpr int k_temp_name_tries = 100;
// The destination's name as part of the new file's name is cut to this, so
// that the new name stays within any file system's name length.
constexpr std::size_t k_temp_name_stem = 100;
// The new file's name: "." + stem + k_temp_infix + a number + k_temp_suffix.
// The leading dot keeps it out of a directory listing while it is written.
constexpr std::string_view k_temp_infix = ".copy";
constexpr std::string_view k_temp_suffix = ".tmp";

// Mode of the new file while it is written: nobody else may open it before
// it has the bits it is to keep. It is set exactly, whatever the umask, so
// that a later copy can open a leftover of this one to remove it.
constexpr std::uint32_t k_private_mode = 0600;
// What a file the copy makes always lets its owner do: a backup made of a
// read-only FileDir can still be replaced by the next backup.
constexpr std::uint32_t k_owner_read_write = 0600;

// A handle that is closed when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(Os& os) : m_os(os) {}
  ~OpenFile() {
    if (m_handle >= 0) {
      m_os.close_file(m_handle);
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int* out() { return &m_handle; }
  int handle() const { return m_handle; }
  SysError close() {
    int handle = m_handle;
    m_handle = -1;
    return m_os.close_file(handle);
  }

 private:
  Os& m_os;
  int m_handle = -1;
};

// Keeps a terminating signal from cutting a step short: the signal waits
// until the step is over.
class HeldSignals {
 public:
  explicit HeldSignals(Os& os) : m_os(os) {
    m_os.hold_terminating_signals(true);
  }
  ~HeldSignals() { m_os.hold_terminating_signals(false); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  Os& m_os;
};

// The new file beside the destination. Until it has been renamed into
// place it belongs to the copy, and any way out of the copy removes it, so
// that a failed COPY leaves nothing behind. It is locked while it exists,
// which tells a later copy that it is no leftover of a killed run.
class NewFile {
 public:
  explicit NewFile(Os& os) : m_os(os), m_file(os) {}
  ~NewFile() {
    if (m_file.handle() >= 0) {
      m_file.close();
    }
    if (!m_path.empty()) {
      m_os.remove_file(m_path);
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates a file of a name nobody uses in `directory`, named after
  // `name`.
  SysError create(const std::string& directory, const std::string& name) {
    static std::atomic<unsigned> serial{0};
    const std::string prefix = directory + "." +
                               name.substr(0, k_temp_name_stem) +
                               std::string(k_temp_infix);
    SysError error = SysError::exists;
    for (int tries = 0; tries < k_temp_name_tries && error == SysError::exists;
         ++tries) {
      std::string path =
          prefix + std::to_string(++serial) + std::string(k_temp_suffix);
      error = m_os.create_exclusive(path, k_private_mode, m_file.out());
      if (error == SysError::none) {
        m_path = path;
        m_os.lock_file(m_file.handle());
      }
    }
    return error;
  }

  int handle() const { return m_file.handle(); }
  const std::string& path() const { return m_path; }
  SysError close() { return m_file.close(); }
  // The file has been renamed into place: it is no longer ours to remove.
  void commit() { m_path.clear(); }

 private:
  Os& m_os;
  OpenFile m_file;
  std::string m_path;
};

// The directory part of a host path, with its final '/' ("" when none),
// and the last name.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string last_name_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link's target from the root: "/..." or, on a system with drive
// letters, "X:/...". On POSIX "X:/..." is a folder named "X:" beside the
// link.
bool is_absolute(Os& os, std::string_view target) {
  return (!target.empty() && target.front() == '/') ||
         (os.paths_have_drives() && target.size() >= 3 && target[1] == ':' &&
          (target[2] == '/' || target[2] == '\\'));
}

bool is_leftover_name(std::string_view entry, std::string_view prefix) {
  if (entry.size() <= prefix.size() + k_temp_suffix.size() ||
      !entry.starts_with(prefix) || !entry.ends_with(k_temp_suffix)) {
    return false;
  }
  const std::string_view number = entry.substr(
      prefix.size(), entry.size() - prefix.size() - k_temp_suffix.size());
  for (char c : number) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// A run killed while it wrote a copy leaves the hidden new file behind.
// One that nobody holds locked any more is such a leftover and goes; one
// that is locked is being written by a copy that is still running.
void remove_leftovers(Os& os, const std::string& directory,
                      const std::string& name) {
  const std::string prefix =
      "." + name.substr(0, k_temp_name_stem) + std::string(k_temp_infix);
  std::vector<std::string> entries;
  if (os.list_directory(directory.empty() ? "." : directory, &entries) !=
      SysError::none) {
    return;
  }
  for (const std::string& entry : entries) {
    if (!is_leftover_name(entry, prefix)) {
      continue;
    }
    const std::string path = directory + entry;
    OpenFile file(os);
    FileStatus held;
    FileStatus named;
    if (os.open_write(path, file.out()) != SysError::none ||
        os.lock_file(file.handle()) != SysError::none ||
        os.handle_status(file.handle(), &held) != SysError::none) {
      continue;
    }
    // Only the file we hold locked, not one that took its name meanwhile.
    if (os.link_status(path, &named) == SysError::none &&
        same_file(named, held)) {
      os.remove_file(path);
    }
  }
}

}  // namespace

// One copy, step by step. Each step that fails leaves its failure in
// `status()` and returns false; the steps run in the order they are
// declared.
class ReplacingCopy {
 public:
  ReplacingCopy(Os& os, const CopyNames& names, const CopyTerms& terms)
      : m_os(os),
        m_source_path(names.source_path),
        m_destination_path(names.destination_path),
        m_source_word(names.source_word),
        m_destination_word(names.destination_word),
        m_must_be(terms.destination_must_be != nullptr),
        m_keep(terms.keep_replaced),
        m_new_only(terms.new_only),
        m_before_rename(terms.before_rename),
        m_input(os),
        m_output(os) {
    if (m_must_be) {
      m_expected = *terms.destination_must_be;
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

 private:
  bool fail(FailureKind kind, std::string_view what, std::string_view word) {
    m_status = Status::failed(kind, with_name(what, word));
    return false;
  }
  bool fail(SysError error, std::string_view word) {
    m_status = Status::refused(error, word);
    return false;
  }
  bool follow_links();
  bool take_new_file();
  bool copy_bytes();

  Os& m_os;
  std::string m_source_path;
  std::string m_destination_path;
  // The names are kept as text, as the thread that ends a copy may
  // outlive the command line they came from.
  std::string m_source_word;
  std::string m_destination_word;
  bool m_must_be;
  KeepReplaced m_keep;
  bool m_new_only;
  std::function<bool()> m_before_rename;
  FileStatus m_expected;
  OpenFile m_input;
  FileStatus m_source;
  // Where the copy really writes, and whether a file there is replaced
  // (whose bits, owner and group the new one then takes).
  std::string m_target;
  bool m_replaces_file = false;
  FileStatus m_target_status;
  NewFile m_output;
  Status m_status;
};

// Only a plain file is copied: a FIFO would block the open, and a device
// or a directory is nothing COPY could replace. The identity of what is
// open counts, not of what the name meant a moment ago.
bool ReplacingCopy::open_source() {
  FileStatus status;
  SysError error = m_os.file_status(m_source_path, &status);
  if (error == SysError::not_found) {
    return fail(FailureKind::file_not_found, k_file_not_found, m_source_word);
  }
  if (error != SysError::none) {
    return fail(error, m_source_word);
  }
  if (!status.is_regular) {
    return fail(FailureKind::path_file_access_error, k_access_denied,
                m_source_word);
  }
  error = m_os.open_read(m_source_path, m_input.out());
  if (error == SysError::none) {
    error = m_os.handle_status(m_input.handle(), &m_source);
  }
  if (error != SysError::none) {
    return fail(error, m_source_word);
  }
  return true;
}

// A link in the destination's place is followed, a link in a link's
// target too, a relative target read from the directory of the link that
// holds it. The chain is only followed, never tidied up as text:
// "dir/../x" must mean what the kernel makes of it.
bool ReplacingCopy::follow_links() {
  for (int hops = 0;; ++hops) {
    SysError error = m_os.link_status(m_target, &m_target_status);
    if (error == SysError::not_found) {
      if (hops > 0) {
        // A link to nothing: making its target would put a file wherever
        // the link happens to point, which is not what replacing a file
        // means.
        return fail(FailureKind::path_not_found, "Link target not found",
                    m_destination_word);
      }
      m_replaces_file = false;
      return true;
    }
    if (error != SysError::none) {
      return fail(error, m_destination_word);
    }
    if (!m_target_status.is_symlink) {
      m_replaces_file = true;
      return true;
    }
    std::string link;
    if (hops == k_max_link_hops ||
        m_os.read_link(m_target, &link) != SysError::none || link.empty()) {
      return fail(FailureKind::path_file_access_error,
                  "Too many levels of links", m_destination_word);
    }
    m_target = is_absolute(m_os, link) ? link : directory_of(m_target) + link;
  }
}

bool ReplacingCopy::check_destination() {
  m_target = m_destination_path;
  if (m_must_be) {
    if (!follow_links()) {
      return false;
    }
  } else {
    SysError error = m_os.link_status(m_target, &m_target_status);
    if (error != SysError::none && error != SysError::not_found) {
      return fail(error, m_destination_word);
    }
    if (m_new_only && error == SysError::none) {
      return fail(SysError::exists, m_destination_word);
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
  if (error == SysError::none) {
    error = m_os.set_owner_and_mode(
        handle, m_replaces_file ? m_target_status.uid : k_same_owner, made.gid,
        k_private_mode);
  }
  if (error == SysError::none && m_replaces_file) {
    error = m_os.handle_status(handle, &made);
  }
  if (error != SysError::none) {
    return fail(error, m_destination_word);
  }
  if (m_replaces_file && made.uid != m_target_status.uid) {
    m_status = Status::failed(
        FailureKind::permission_denied,
        with_name(k_owner_not_kept, m_destination_word) + " belongs to uid " +
            std::to_string(m_target_status.uid) + ", this run is uid " +
            std::to_string(made.uid) + ": run as that user, or as root");
    return false;
  }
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

// Old leftovers of killed runs go first, so they do not pile up beside
// the destination. Where the directory cannot take a new file the copy
// fails; it never falls back to writing the destination in place.
bool ReplacingCopy::write_beside() {
  const std::string directory = directory_of(m_target);
  const std::string name = last_name_of(m_target);
  remove_leftovers(m_os, directory, name);
  if (m_replaces_file) {
    sweep_side_files(m_os, directory, name);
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
  if (m_replaces_file) {
    error = m_os.set_owner_and_mode(m_output.handle(), m_target_status.uid,
                                    m_target_status.gid, m_target_status.mode);
  } else {
    error =
        m_os.set_owner_and_mode(m_output.handle(), k_same_owner, m_source.gid,
                                m_source.mode | k_owner_read_write);
  }
  if (error != SysError::none) {
    return fail(error, m_destination_word);
  }
  return true;
}

bool ReplacingCopy::flush() {
  SysError error = m_os.sync_file(m_output.handle());
  if (error == SysError::none) {
    error = m_output.close();
  }
  if (error != SysError::none) {
    return fail(error, m_destination_word);
  }
  return true;
}

// The destination the caller named must still be the file it was, tested
// as late as can be: a writer that changes it after this test and before
// the rename is lost, and one that writes to the old file after the
// rename cannot be seen by any copy that replaces files by renaming.
bool ReplacingCopy::put_in_place() {
  if (m_before_rename && !m_before_rename()) {
    // The copy it waited for has told its own failure.
    m_status = Status::failed(FailureKind::path_file_access_error, "");
    return false;
  }
  if (m_must_be) {
    FileStatus now;
    if (m_os.link_status(m_target, &now) != SysError::none ||
        !same_file_unchanged(m_expected, now)) {
      return fail(FailureKind::path_file_access_error, k_changed,
                  m_destination_word);
    }
  }
  // A rename replaces whatever took the name since the first look; only
  // this last look keeps the moment in which that can happen short. The
  // names a new-only copy makes (numbered ones) are taken by nobody else.
  if (m_new_only) {
    FileStatus now;
    if (m_os.link_status(m_target, &now) != SysError::not_found) {
      return fail(SysError::exists, m_destination_word);
    }
  }
  if (m_replaces_file && m_keep != KeepReplaced::no) {
    m_status = keep_numbered(m_os, m_target, m_destination_word, m_keep);
    if (!m_status.ok()) {
      return false;
    }
  }
  SysError error = m_os.rename_file(m_output.path(), m_target);
  if (error != SysError::none) {
    // A replace in two steps may have left the old file aside.
    if (m_replaces_file) {
      recover_replaced_file(m_os, m_target, m_target_status,
                            m_destination_word);
    }
    return fail(error, m_destination_word);
  }
  m_output.commit();
  return true;
}

// Until the directory is on disk a crash may still undo the rename. The
// copy is done all the same: where the directory cannot be flushed (its
// file system cannot, or we may not open it), that is said and passed
// over, so the caller never takes a done copy for a failed one.
void ReplacingCopy::flush_directory() {
  const std::string directory = directory_of(m_target);
  SysError error = m_os.sync_directory(directory.empty() ? "." : directory);
  if (error != SysError::none && error != SysError::unsupported) {
    m_status =
        Status::done(with_name(k_directory_not_flushed, m_destination_word));
  }
}

namespace {

// Numbers above this are not read as numbers: no name a run makes comes
// near it, and the next number stays within an int.
constexpr std::size_t k_max_number_digits = 9;
// How many taken numbered names a kept copy tries past the highest before
// it gives up: another run may keep its copy at the same moment.
constexpr int k_numbered_name_tries = 100;

bool same_name(std::string_view a, std::string_view b, bool any_case) {
  if (!any_case) {
    return a == b;
  }
  auto capital = [](char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](char x, char y) { return capital(x) == capital(y); });
}

// The N of `entry` when it is `name` + ".~N~"; 0 when it is no such name.
// Where letter case makes no difference to names (`any_case`), neither
// does it here: another run may have spelt the name otherwise, and its
// numbered names are this file's all the same.
int numbered_suffix(std::string_view entry, std::string_view name,
                    bool any_case) {
  if (entry.size() < name.size() + 4 ||
      !same_name(entry.substr(0, name.size()), name, any_case) ||
      entry.substr(name.size(), 2) != ".~" || entry.back() != '~') {
    return 0;
  }
  const std::string_view digits =
      entry.substr(name.size() + 2, entry.size() - name.size() - 3);
  if (digits.empty() || digits.size() > k_max_number_digits) {
    return 0;
  }
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') {
      return 0;
    }
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

Status keep_numbered(Os& os, const std::string& path, std::string_view word,
                     KeepReplaced keep, bool replaced_by_rename) {
  FileStatus status;
  if (keep == KeepReplaced::no ||
      os.link_status(path, &status) != SysError::none || !status.is_regular) {
    return {};
  }
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  std::vector<std::string> entries;
  SysError error =
      os.list_directory(directory.empty() ? "." : directory, &entries);
  if (error != SysError::none) {
    return Status::refused(error, word);
  }
  const bool any_case = !os.names_are_case_sensitive();
  int highest = 0;
  for (const std::string& entry : entries) {
    highest = std::max(highest, numbered_suffix(entry, name, any_case));
  }
  if (keep == KeepReplaced::existing && highest == 0) {
    return {};
  }
  for (int tries = 1; tries <= k_numbered_name_tries; ++tries) {
    const std::string suffix = ".~" + std::to_string(highest + tries) + "~";
    const std::string kept = path + suffix;
    const std::string kept_word = std::string(word) + suffix;
    // A second name costs no bytes and nothing to flush but the directory,
    // which the rename that follows flushes too.
    if (replaced_by_rename) {
      error = os.link_file(path, kept);
      if (error == SysError::exists) {
        continue;
      }
      if (error == SysError::none) {
        return {};
      }
    }
    // A file system without hard links gets a copy, which takes the name
    // only while nothing else has it.
    CopyTerms terms;
    terms.new_only = true;
    const CopyNames names{path, kept, word, kept_word};
    const Status copied = copy_file(os, names, terms);
    if (copied.ok()) {
      return {};
    }
    FileStatus taken;
    if (os.link_status(kept, &taken) == SysError::not_found) {
      return copied;
    }
  }
  return Status::refused(SysError::exists, word);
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

namespace {

// Copies whose last steps are still running, and the system to sleep on
// while a terminating signal waits for them: that of the newest live
// `BackgroundCopy`. The run has one, in its command interpreter; a test
// may make a second while the first lives, and when that one goes the
// first one's system is put back, so no pointer outlives its system.
std::atomic<int> g_finishing{0};
std::atomic<Os*> g_finishing_os{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<Os*>::is_always_lock_free);

void wait_for_finishing_copies() {
  Os* os = g_finishing_os.load();
  while (g_finishing.load() > 0 && os != nullptr) {
    os->sleep_ms(1);
  }
}

}  // namespace

BackgroundCopy::BackgroundCopy(Os& os)
    : m_os(os), m_previous_finishing_os(g_finishing_os.exchange(&os)) {
  signal_actions::add(m_os, &wait_for_finishing_copies);
}

BackgroundCopy::~BackgroundCopy() {
  wait();
  signal_actions::remove(m_os, &wait_for_finishing_copies);
  g_finishing_os.store(m_previous_finishing_os);
}

// The flush, wherever it runs. Running out of memory here can only cost
// the report: the copy is then not put in place.
void BackgroundCopy::flush_step() {
  m_flushed = false;
  try {
    m_flushed = m_copy->flush();
    m_status = m_copy->status();
  } catch (const std::bad_alloc&) {
    m_status = Status::failed(FailureKind::out_of_memory, "");
  }
  g_finishing.fetch_sub(1);
}

// The rename into place and the directory's flush, or the drop of the copy
// when the caller keeps an existing destination; wherever they run.
void BackgroundCopy::end_step(BackgroundEnd end) {
  try {
    if (end == BackgroundEnd::keep_existing && m_copy->replaces_file()) {
      // Dropped as asked: done when its flush was.
    } else if (m_flushed) {
      if (m_copy->put_in_place()) {
        m_copy->flush_directory();
      }
      m_status = m_copy->status();
    }
  } catch (const std::bad_alloc&) {
    m_status = Status::failed(FailureKind::out_of_memory, "");
  }
  // The new file, if it was not put in place, goes before the signal
  // handler may let the run end.
  m_copy.reset();
  g_finishing.fetch_sub(1);
}

Status BackgroundCopy::start(const CopyNames& names, const CopyTerms& terms) {
  // The thread is started while the signals are held, so it never takes
  // one: they all reach this thread, whose handler waits for the steps the
  // other one runs.
  const HeldSignals held(m_os);
  auto copy = std::make_unique<ReplacingCopy>(m_os, names, terms);
  if (!(copy->open_source() && copy->check_destination() &&
        copy->write_beside())) {
    return copy->status();
  }
  m_status = Status::failed(FailureKind::path_file_access_error, "");
  m_has_end = false;
  m_copy = std::move(copy);
  g_finishing.fetch_add(1);
  const bool started = m_os.start_thread(
      [this] {
        flush_step();
        BackgroundEnd end;
        {
          std::unique_lock<std::mutex> lock(m_mutex);
          m_decided.wait(lock, [this] { return m_has_end; });
          end = m_end;
        }
        end_step(end);
      },
      &m_thread);
  // At a limit on threads the copy is only slower: the caller waits for
  // the flush here instead of going on beside it, and the last steps wait
  // for `finish` as they would on the thread.
  if (!started) {
    flush_step();
    m_waiting_here = true;
  }
  return {};
}

void BackgroundCopy::finish(BackgroundEnd end) {
  // A terminating signal waits for the last steps once they are counted;
  // taken here, while this thread has yet to tell them to run (or runs
  // them itself), it would wait for ever. It comes when they may go on.
  const HeldSignals held(m_os);
  if (m_waiting_here) {
    m_waiting_here = false;
    m_has_end = true;
    g_finishing.fetch_add(1);
    end_step(end);
    return;
  }
  if (!m_thread.joinable()) {
    return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_has_end) {
    return;
  }
  // Counted before the thread can start its last steps, so that a signal
  // from now on waits for them.
  g_finishing.fetch_add(1);
  m_end = end;
  m_has_end = true;
  m_decided.notify_one();
}

Status BackgroundCopy::wait(BackgroundEnd end) {
  finish(end);
  if (m_thread.joinable()) {
    m_thread.join();
  }
  return m_status;
}

}  // namespace veldrix
