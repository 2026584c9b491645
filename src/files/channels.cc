#include "files/channels.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <string>

#include "files/channel_record.h"
#include "files/file_names.h"
#include "files/new_file.h"
#include "files/replacing_copy.h"
#include "files/side_files.h"
#include "reports/failure_kinds.h"
#include "values/failures.h"
#include "values/text.h"

namespace veldrix {

namespace {

// Step codes of the line files: segment 1200h, offsets below 0100h (name
// resolution has 0100h and up); the line rules (channel_lines.cc) have
// 0040h to 006Fh.
constexpr std::uint16_t k_segment = 0x1200;
constexpr StepCode k_input_bad_number{k_segment, 0x0010};
constexpr StepCode k_input_in_use{k_segment, 0x0014};
constexpr StepCode k_input_open{k_segment, 0x0018};
constexpr StepCode k_output_bad_number{k_segment, 0x0020};
constexpr StepCode k_output_in_use{k_segment, 0x0024};
constexpr StepCode k_output_same_file{k_segment, 0x0028};
constexpr StepCode k_output_read_only{k_segment, 0x002C};
constexpr StepCode k_output_open{k_segment, 0x0030};
constexpr StepCode k_output_create{k_segment, 0x0034};
constexpr StepCode k_close_block{k_segment, 0x0070};
constexpr StepCode k_close_file{k_segment, 0x0074};
constexpr StepCode k_output_linked{k_segment, 0x0038};
constexpr StepCode k_output_locked{k_segment, 0x003C};
constexpr StepCode k_output_lock_failed{k_segment, 0x003E};
constexpr StepCode k_output_owner_bits{k_segment, 0x003A};
constexpr StepCode k_lock_held{k_segment, 0x0080};
constexpr StepCode k_lock_replaced{k_segment, 0x0084};
constexpr StepCode k_lock_failed{k_segment, 0x0088};
constexpr StepCode k_lock_foreign{k_segment, 0x008C};
constexpr StepCode k_raw_not_open{k_segment, 0x0090};
constexpr StepCode k_raw_open{k_segment, 0x0094};
constexpr StepCode k_raw_read{k_segment, 0x0098};
constexpr StepCode k_keep_read_only{k_segment, 0x00A0};
constexpr StepCode k_keep_not_writable{k_segment, 0x00A4};
constexpr StepCode k_keep_not_owner{k_segment, 0x00A8};
constexpr StepCode k_keep_folder{k_segment, 0x00AC};

// New files: readable and writable by everyone the umask allows, as the
// other programs of a board expect of a plain file.
constexpr std::uint32_t k_new_file_mode = 0666;
// What the umask may not take from a file the run makes: its owner reads
// and writes it, so that the run's own DEL, and every later run, can.
constexpr std::uint32_t k_owner_read_write = 0600;

constexpr int k_first_channel = 1;
constexpr int k_last_channel = 255;

bool valid_number(int channel) {
  return channel >= k_first_channel && channel <= k_last_channel;
}

using Channel = Channels::Channel;

// Who holds the lock that `handle` was refused: the run's byte locked on
// its own is another run's; a write lock from elsewhere in the file (a
// whole file locked, say) is some other program's, or a run's.
FailureCause lock_holder(Os& os, int handle, std::uint64_t* start) {
  if (os.find_write_lock(handle, start) == SysError::locked &&
      *start != k_run_lock_offset) {
    return FailureCause::held_by_another_program;
  }
  return FailureCause::held_by_another_run;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    m_os = other.m_os;
    m_handle = other.m_handle;
    m_whole = other.m_whole;
    other.m_handle = -1;
  }
  return *this;
}

SysError FileLock::find_others_write_lock(std::uint64_t* start) const {
  if (m_handle < 0) {
    return SysError::none;
  }
  return m_os->find_write_lock(m_handle, start);
}

void FileLock::release() {
  if (m_handle >= 0) {
    // A lock's handle writes nothing: its close loses nothing.
    (void)m_os->close_file(m_handle);
    m_handle = -1;
  }
}

Channels::Channels(Os& os, const Drives& drives) : m_os(os), m_drives(drives) {}

Channels::~Channels() {
  for (int channel = k_first_channel; channel <= k_last_channel; ++channel) {
    // Destructors never report: the run's own end has closed what it
    // could report on.
    (void)finish_channel(channel);
  }
}

Channels::Channel* Channels::find(int channel) const {
  if (!valid_number(channel)) {
    return nullptr;
  }
  return m_table[channel].get();
}

// The start and end that both opens share: the name resolved and the
// channel number checked first; the record made last, once the file is
// open. Between them each open asks the system in its own way.
Status Channels::open_channel(std::string_view name, int channel, bool output,
                              std::unique_ptr<Channel>* record, bool* exists) {
  m_last_open = OpenAttempt{};
  ResolvedName resolved;
  if (Status named = resolve_name(m_os, m_drives, name, &resolved);
      !named.ok()) {
    m_last_open = refused_name_attempt(m_os, m_drives, name, named);
    return named;
  }
  m_last_open.host_path = resolved.host_path;
  if (!valid_number(channel)) {
    return Status::failed(FailureKind::bad_file_name_or_number,
                          output ? k_output_bad_number : k_input_bad_number);
  }
  if (find(channel) != nullptr) {
    return Status::failed(FailureKind::file_already_open,
                          output ? k_output_in_use : k_input_in_use);
  }
  *record = std::make_unique<Channel>();
  (*record)->output = output;
  (*record)->name = std::string(name);
  (*record)->dos_name = std::move(resolved.dos_name);
  (*record)->host_path = std::move(resolved.host_path);
  (*record)->named_looked = resolved.looked && resolved.exists;
  (*record)->named = resolved.status;
  *exists = resolved.exists;
  return {};
}

Status Channels::open_input(std::string_view name, int channel,
                            SideFile side_file) {
  bool exists = false;
  std::unique_ptr<Channel> record;
  if (Status started = open_channel(name, channel, false, &record, &exists);
      !started.ok()) {
    return started;
  }
  if (!exists) {
    std::string put_back = put_back_replaced_file(
        m_os, record->host_path, name, side_file == SideFile::put_back);
    if (!put_back.empty()) {
      record->host_path = std::move(put_back);
      record->named_looked = false;
    }
  }
  int handle = -1;
  SysError error = m_os.open_read(record->host_path, &handle);
  if (error == SysError::none) {
    error = m_os.handle_status(handle, &record->status);
    if (error != SysError::none) {
      // A read handle loses nothing at its close.
      (void)m_os.close_file(handle);
    }
  }
  if (error != SysError::none) {
    m_last_open.error = error;
    // The name is missing for a moment while a replace in two steps has
    // its old file aside.
    if (error == SysError::not_found && side_file == SideFile::put_back) {
      m_last_open.side_file = side_file_in_use(m_os, record->host_path);
    }
    return Status::failed(input_open_failure_kind(error), k_input_open);
  }
  record->handle = handle;
  m_table[channel] = std::move(record);
  return {};
}

// The same file open on any channel, by its resolved name or, since a link
// gives one file several names, by device and inode. A name that its
// resolution found missing (`exists` false) needs no second look: a file
// open here that takes the name meanwhile comes as a link, which the open
// refuses.
Status Channels::refuse_if_open(const Channel& record, bool exists) const {
  FileStatus before;
  const bool have_before =
      exists && m_os.file_status(record.host_path, &before) == SysError::none;
  for (const auto& other : m_table) {
    if (other == nullptr) {
      continue;
    }
    if (other->dos_name == record.dos_name ||
        (have_before && same_file(other->status, before))) {
      return Status::failed(FailureKind::file_already_open, k_output_same_file);
    }
  }
  return {};
}

namespace {

// An existing file is opened in place, so it keeps its inode, owner and
// mode; it is emptied only when its first block is written. A missing one
// is created. Should the file come or go between the two tries, the other
// one is made once more. Neither follows a symbolic link.
Status open_or_create(Os& os, const std::string& path, bool exists, int* handle,
                      bool* created, SysError* met) {
  SysError error = SysError::not_found;
  StepCode step = k_output_open;
  if (exists) {
    error = os.open_write(path, handle);
  }
  if (error == SysError::not_found) {
    step = k_output_create;
    error = os.create_exclusive(path, k_new_file_mode, handle);
    *created = error == SysError::none;
    if (error == SysError::exists) {
      step = k_output_open;
      error = os.open_write(path, handle);
    }
  }
  if (error == SysError::none) {
    return {};
  }
  *met = error;
  // Where the system itself refuses to write a read-only file, the
  // refusal is the read-only rule's, as where it is ours to enforce.
  FileStatus status;
  if (error == SysError::access_denied &&
      os.file_status(path, &status) == SysError::none && status.is_regular &&
      (status.mode & k_any_write_bit) == 0) {
    return Status::failed(FailureKind::path_file_access_error,
                          k_output_read_only, FailureCause::read_only);
  }
  return Status::failed(output_open_failure_kind(error), step);
}

// Whether the file just opened may be written, and its lock; every refusal
// closes it before anything of it has been emptied.
Status take_for_output(Os& os, int handle, bool created,
                       const FileStatus* owner, FileStatus* status,
                       SysError* met, std::uint64_t* lock_start) {
  auto refuse = [&](FailureKind kind, StepCode at,
                    FailureCause cause = FailureCause::unspecified) {
    // Nothing was written to it: its close loses nothing.
    (void)os.close_file(handle);
    return Status::failed(kind, at, cause);
  };
  SysError error = os.handle_status(handle, status);
  *met = error;
  if (error != SysError::none) {
    return refuse(output_open_failure_kind(error), k_output_open);
  }
  // A file that nobody may write is read-only, as DOS refuses to replace a
  // read-only file; the super-user's freedom to write it anyway must not
  // destroy a file the board has locked this way. A file made just now is
  // ours whatever bits the umask left it.
  if (!created && status->is_regular && (status->mode & k_any_write_bit) == 0) {
    return refuse(FailureKind::path_file_access_error, k_output_read_only,
                  FailureCause::read_only);
  }
  if (created && (status->mode & k_owner_read_write) != k_owner_read_write) {
    const std::uint32_t mode = status->mode | k_owner_read_write;
    error = os.set_owner_and_mode(handle, k_same_owner, status->gid, mode);
    if (error != SysError::none) {
      return refuse(output_open_failure_kind(error), k_output_owner_bits);
    }
    status->mode = mode;
  }
  // The file is its owner's side file: it takes that owner and group
  // where this process may give them, whoever made it, so that a run as
  // root leaves nothing the owner's own runs cannot replace. Where they
  // cannot be given, the file stays as it is, and so does its status.
  if (owner != nullptr &&
      (status->uid != owner->uid || status->gid != owner->gid) &&
      os.set_owner_and_mode(handle, owner->uid, owner->gid, status->mode) ==
          SysError::none) {
    // Read again for the owner it has now; where that fails, the status
    // read before still names the file, which is what it is kept for.
    (void)os.handle_status(handle, status);
  }
  // A file with other names is someone else's file too: emptying it here
  // would empty it there.
  if (status->link_count > 1) {
    return refuse(FailureKind::path_file_access_error, k_output_linked,
                  FailureCause::linked);
  }
  // Another run writing the same file (DIR6 and DIR6.TXT share DIR6.TMP)
  // must keep it whole: the lock is taken before anything is emptied.
  error = os.lock_file(handle);
  *met = error;
  if (error == SysError::locked) {
    return refuse(FailureKind::permission_denied, k_output_locked,
                  lock_holder(os, handle, lock_start));
  }
  if (error != SysError::none) {
    return refuse(output_open_failure_kind(error), k_output_lock_failed);
  }
  return {};
}

}  // namespace

Status Channels::open_output(std::string_view name, int channel,
                             const FileStatus* owner) {
  bool exists = false;
  std::unique_ptr<Channel> record;
  if (Status started = open_channel(name, channel, true, &record, &exists);
      !started.ok()) {
    return started;
  }
  if (Status alone = refuse_if_open(*record, exists); !alone.ok()) {
    return alone;
  }
  bool created = false;
  if (Status opened =
          open_or_create(m_os, record->host_path, exists, &record->handle,
                         &created, &m_last_open.error);
      !opened.ok()) {
    return opened;
  }
  if (Status taken =
          take_for_output(m_os, record->handle, created, owner, &record->status,
                          &m_last_open.error, &m_last_open.lock_start);
      !taken.ok()) {
    return taken;
  }
  // Only a regular file has old content to discard; a device such as
  // /dev/null cannot be cut and takes the lines as they come.
  record->replace_pending = record->status.is_regular;
  record->created = created;
  m_table[channel] = std::move(record);
  return {};
}

void Channels::discard_channel(int channel) {
  Channel* c = find(channel);
  if (c == nullptr) {
    return;
  }
  std::unique_ptr<Channel> record = std::move(m_table[channel]);
  // Only the file this open made, while its name still names it: a file
  // that took the name meanwhile is someone else's.
  if (record->output && record->created) {
    FileStatus named;
    if (m_os.link_status(record->host_path, &named) == SysError::none &&
        same_file(named, record->status)) {
      // One that stays is an empty temporary file, which the next pass
      // opens as its own.
      (void)m_os.remove_file(record->host_path);
    }
  }
  // Nothing buffered is written: the close has nothing to lose.
  (void)m_os.close_file(record->handle);
}

Status Channels::lock(int channel, FileLock* lock) {
  Channel* c = find(channel);
  assert(c != nullptr);
  // An output channel's file is locked on its own handle already; the
  // lock is kept by a duplicate of it. An input file is locked anew.
  int copy = -1;
  bool whole = true;
  SysError error = c->output ? m_os.duplicate_handle(c->handle, &copy)
                             : m_os.open_lock_handle(c->handle, &copy, &whole);
  if (error != SysError::none) {
    return Status::failed(failure_kind_of(error), k_lock_failed);
  }
  FileLock held(m_os, copy, whole);
  if (!c->output) {
    error = m_os.lock_file(copy);
    if (error == SysError::locked) {
      return Status::failed(FailureKind::permission_denied, k_lock_held,
                            lock_holder(m_os, copy, &m_last_open.lock_start));
    }
    if (error != SysError::none) {
      return Status::failed(failure_kind_of(error), k_lock_failed);
    }
    // The lock is on the file that was opened. Should its name name
    // another file by now, another program (a run that held the lock, the
    // board) has put a new file there: the file we hold is no longer the
    // FileDir, and whatever this run made of it would overwrite that
    // program's work.
    FileStatus now;
    if (m_os.file_status(c->host_path, &now) != SysError::none ||
        !same_file(now, c->status)) {
      return Status::failed(FailureKind::permission_denied, k_lock_replaced,
                            FailureCause::replaced);
    }
  }
  // Runs of this program lock one byte; any other program that writes
  // the file under a lock of its own (a record lock on any part of it)
  // may be writing it right now, and is left to it.
  std::uint64_t start = 0;
  if (held.find_others_write_lock(&start) == SysError::locked) {
    m_last_open.lock_start = start;
    return Status::failed(FailureKind::permission_denied, k_lock_foreign,
                          start == k_run_lock_offset
                              ? FailureCause::held_by_another_run
                              : FailureCause::held_by_another_program);
  }
  *lock = std::move(held);
  return {};
}

Status Channels::refuse_if_unreplaceable(int channel, bool in_place) {
  Channel* c = find(channel);
  assert(c != nullptr);
  // What the copy back will replace: the file at the end of any chain of
  // links, which it follows. A chain that no longer leads to the file
  // opened is the copy back's to report.
  std::string target;
  FileStatus status;
  const NameLook named{c->named_looked, true, c->named};
  if (follow_link_chain(m_os, c->host_path, &target, &status, nullptr,
                        &named) != LinkChain::file ||
      !same_file(status, c->status)) {
    return {};
  }
  m_last_open.host_path = c->host_path;
  // A file that nobody may write is read-only, and never replaced.
  if (status.is_regular && (status.mode & k_any_write_bit) == 0) {
    return Status::failed(FailureKind::path_file_access_error, k_keep_read_only,
                          FailureCause::read_only);
  }
  // The cleaned file takes the old one's owner, or is not put in place: a
  // board that writes its FileDir through the owner's bits could no
  // longer write one that changed hands.
  const ProcessOwner me = m_os.process_owner();
  if (!in_place && !me.gives_any && status.uid != me.uid) {
    m_last_open.owner = status.uid;
    m_last_open.run_owner = me.uid;
    return Status::failed(FailureKind::path_file_access_error, k_keep_not_owner,
                          FailureCause::not_owner);
  }
  SysError error = m_os.check_writable(target);
  if (error != SysError::none) {
    m_last_open.error = error;
    return Status::failed(failure_kind_of(error), k_keep_not_writable,
                          FailureCause::not_writable);
  }
  if (in_place) {
    return {};
  }
  // It is made beside the file it replaces, and renamed over it.
  const std::string folder = directory_of(target);
  error = m_os.check_writable(folder.empty() ? "." : folder);
  if (error != SysError::none) {
    m_last_open.error = error;
    m_last_open.folder = folder.empty() ? "." : folder;
    if (m_last_open.folder.size() > 1 && m_last_open.folder.back() == '/') {
      m_last_open.folder.pop_back();
    }
    return Status::failed(failure_kind_of(error), k_keep_folder,
                          FailureCause::folder_not_writable);
  }
  return {};
}

bool is_lock_conflict(const Status& failure) {
  return failure.cause() == FailureCause::held_by_another_run;
}

bool is_foreign_lock(const Status& failure) {
  return failure.cause() == FailureCause::held_by_another_program;
}

bool is_replaced_meanwhile(const Status& failure) {
  return failure.cause() == FailureCause::replaced;
}

Status Channels::finish_channel(int channel) {
  Channel* c = find(channel);
  if (c == nullptr) {
    return {};
  }
  // The record goes whatever happens, so a failing channel is not tried
  // again by the closing of all channels at the end of the run.
  std::unique_ptr<Channel> record = std::move(m_table[channel]);
  Status written;
  if (record->output) {
    // Also when empty, so that a pending replacement still happens.
    written = write_block(m_os, *record, k_close_block);
  }
  const SysError error = m_os.close_file(record->handle);
  if (!written.ok()) {
    return channel_fault(*record, 0, written.kind(), written.step());
  }
  // Some file systems report a lost write only at the close; an input
  // file has nothing left to lose.
  if (record->output && error != SysError::none) {
    return channel_fault(*record, 0, failure_kind_of(error), k_close_file);
  }
  return {};
}

void Channels::close_channel(int channel) {
  if (Status closed = finish_channel(channel); !closed.ok()) {
    raise_failure(std::move(closed));
  }
}

void Channels::close_all_channels() {
  Status first;
  for (int channel = k_first_channel; channel <= k_last_channel; ++channel) {
    Status closed = finish_channel(channel);
    if (first.ok()) {
      first = std::move(closed);
    }
  }
  if (!first.ok()) {
    raise_failure(std::move(first));
  }
}

const FileStatus& Channels::opened_status(int channel) const {
  Channel* c = find(channel);
  assert(c != nullptr);
  return c->status;
}

const std::string& Channels::opened_path(int channel) const {
  Channel* c = find(channel);
  assert(c != nullptr);
  return c->host_path;
}

bool Channels::read_raw(int channel,
                        const std::function<bool(std::string_view)>& take) {
  Channel* c = find(channel);
  if (c == nullptr || c->output) {
    raise_failure(FailureKind::bad_file_name_or_number, k_raw_not_open);
  }
  int handle = -1;
  SysError error = m_os.open_read(c->host_path, &handle);
  if (error != SysError::none) {
    raise_failure(input_open_failure_kind(error), k_raw_open);
  }
  // The handle is closed however the reading ends; a read handle loses
  // nothing at its close.
  struct Closer {
    Os& os;
    int handle;
    ~Closer() { (void)os.close_file(handle); }
  } closer{m_os, handle};
  FileStatus now;
  error = m_os.handle_status(handle, &now);
  if (error != SysError::none) {
    raise_failure(failure_kind_of(error), k_raw_read);
  }
  if (!same_file(c->status, now)) {
    return false;
  }
  std::unique_ptr<char[]> block(new char[k_block_size]);
  for (;;) {
    std::size_t got = 0;
    error = m_os.read_file(handle, block.get(), k_block_size, &got);
    if (error != SysError::none) {
      raise_failure(failure_kind_of(error), k_raw_read);
    }
    if (got == 0 || !take(std::string_view(block.get(), got))) {
      return true;
    }
  }
}

}  // namespace veldrix
