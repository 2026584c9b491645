#include "files/channels.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "files/file_names.h"
#include "files/side_files.h"
#include "reports/status.h"
#include "values/failures.h"
#include "values/text.h"

namespace veldrix {

namespace {

// Step codes of the line files: segment 1200h, offsets below 0100h (name
// resolution has 0100h and up).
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
constexpr StepCode k_at_end_not_open{k_segment, 0x0040};
constexpr StepCode k_at_end_read{k_segment, 0x0044};
constexpr StepCode k_read_not_open{k_segment, 0x0050};
constexpr StepCode k_read_past_end{k_segment, 0x0054};
constexpr StepCode k_read_block{k_segment, 0x0058};
constexpr StepCode k_read_too_long{k_segment, 0x005C};
constexpr StepCode k_write_not_open{k_segment, 0x0060};
constexpr StepCode k_write_block{k_segment, 0x0064};
constexpr StepCode k_close_block{k_segment, 0x0070};
constexpr StepCode k_close_file{k_segment, 0x0074};
constexpr StepCode k_output_linked{k_segment, 0x0038};
constexpr StepCode k_output_locked{k_segment, 0x003C};
constexpr StepCode k_output_lock_failed{k_segment, 0x003E};
constexpr StepCode k_output_owner_bits{k_segment, 0x003A};
constexpr StepCode k_lock_held{k_segment, 0x0080};
constexpr StepCode k_lock_replaced{k_segment, 0x0084};
constexpr StepCode k_lock_failed{k_segment, 0x0088};
constexpr StepCode k_raw_not_open{k_segment, 0x0090};
constexpr StepCode k_raw_open{k_segment, 0x0094};
constexpr StepCode k_raw_read{k_segment, 0x0098};

constexpr char k_cr = '\r';
constexpr char k_lf = '\n';
constexpr char k_nul = '\0';
constexpr char k_ctrl_z = '\x1a';

// The longest line read whole: one less than the longest text.
constexpr int k_max_line_length = Text::k_max_length - 1;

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

FailureKind open_input_failure(SysError error) {
  if (std::optional<FailureKind> kind = common_failure_kind(error)) {
    return *kind;
  }
  switch (error) {
    case SysError::path_not_found:
      return FailureKind::path_not_found;
    case SysError::not_found:
      // The seam tells a missing folder on the way (`path_not_found`) from
      // a missing file.
      return FailureKind::file_not_found;
    default:
      // A missing file, no free handle, a name the system will not take.
      return FailureKind::file_not_found;
  }
}

FailureKind open_output_failure(SysError error) {
  if (std::optional<FailureKind> kind = common_failure_kind(error)) {
    return *kind;
  }
  switch (error) {
    case SysError::path_not_found:
    case SysError::not_found:
      // Creating a file reports a missing name only for a directory on
      // the way.
      return FailureKind::path_not_found;
    default:
      // No free handle, no room for a directory entry, anything else.
      return FailureKind::too_many_files;
  }
}

}  // namespace

// The state of one open channel.
struct Channels::Channel {
  int handle = -1;
  bool output = false;
  std::string dos_name;
  std::string host_path;
  FileStatus status;
  // One block: read ahead for input, collected for output.
  std::unique_ptr<char[]> buffer{new char[k_block_size]};
  // Input: valid bytes in the buffer.
  std::size_t fill = 0;
  // Input: index of the next byte to deliver; output: bytes waiting.
  std::size_t position = 0;
  // Input: the bytes from `position` up to here hold no NUL and no Ctrl-Z,
  // so a line within them ends at its first CR. Found once per block, when
  // the first line is read from it, and again only past a NUL; at or below
  // `position` it says nothing.
  std::size_t plain_end = 0;
  // Input: the data is exhausted or a Ctrl-Z was met; never cleared.
  bool at_end = false;
  // Input: every line so far stood in the file as it was delivered and
  // ended in CR LF, and no Ctrl-Z was met; never set again once cleared.
  bool verbatim = true;
  // Output: the file is to be emptied before its first block is written.
  bool replace_pending = false;
  // The name it was opened with, and the lines read or written so far.
  std::string name;
  std::uint64_t lines = 0;
  // Output: the open made the file; it was not there before.
  bool created = false;
};

namespace {

using Channel = Channels::Channel;

// Makes the next input byte available at `position` without delivering it:
// false when none is left. The byte given back after a take is simply the
// one before `position`, as a take never refills the block past it.
bool next_byte_ready(Os& os, Channel& c, StepCode step) {
  if (c.at_end) {
    return false;
  }
  if (c.position == c.fill) {
    std::size_t got = 0;
    SysError error = os.read_file(c.handle, c.buffer.get(), k_block_size, &got);
    if (error != SysError::none) {
      raise_failure(failure_kind_of(error), step);
    }
    c.fill = got;
    c.position = 0;
    c.plain_end = 0;
    if (got == 0) {
      c.at_end = true;
      return false;
    }
  }
  // Everything from the first Ctrl-Z on stays unread.
  if (c.buffer[c.position] == k_ctrl_z) {
    c.at_end = true;
    c.verbatim = false;
    return false;
  }
  return true;
}

// Writes the waiting bytes, emptying the file first when a replacement is
// pending. The bytes are gone from the buffer even when the write fails.
void write_block(Os& os, Channel& c, StepCode step) {
  if (c.replace_pending) {
    SysError error = os.truncate_file(c.handle, 0);
    if (error != SysError::none) {
      c.position = 0;
      raise_failure(failure_kind_of(error), step);
    }
    c.replace_pending = false;
  }
  std::size_t waiting = c.position;
  c.position = 0;
  if (waiting == 0) {
    return;
  }
  std::size_t put = 0;
  SysError error = os.write_file(c.handle, c.buffer.get(), waiting, &put);
  if (error != SysError::none) {
    raise_failure(failure_kind_of(error), step);
  }
  if (put < waiting) {
    raise_failure(FailureKind::disk_full, step);
  }
}

// Where the bytes from `position` on stop being plain: the first NUL or
// Ctrl-Z in the block, or its end.
std::size_t find_plain_end(const Channel& c) {
  const char* start = c.buffer.get() + c.position;
  const char* stop = c.buffer.get() + c.fill;
  if (const void* nul = std::memchr(start, k_nul, stop - start)) {
    stop = static_cast<const char*>(nul);
  }
  if (const void* ctrl_z = std::memchr(start, k_ctrl_z, stop - start)) {
    stop = static_cast<const char*>(ctrl_z);
  }
  return static_cast<std::size_t>(stop - c.buffer.get());
}

// The first byte in [begin, end) that ends a line (CR or LF); `end` when
// there is none. Performance-critical: lines end in CR LF nearly always,
// so the LF is looked for first and a CR only before it.
const char* find_line_end(const char* begin, const char* end) {
  const void* lf =
      std::memchr(begin, k_lf, static_cast<std::size_t>(end - begin));
  const char* stop = lf == nullptr ? end : static_cast<const char*>(lf);
  const void* cr =
      std::memchr(begin, k_cr, static_cast<std::size_t>(stop - begin));
  return cr == nullptr ? stop : static_cast<const char*>(cr);
}

// A CR ends its line and takes an LF that follows with it, from the next
// block too; a CR alone is no longer the file's own line end.
void take_lf_after_cr(Os& os, Channel& c) {
  if (c.position < c.fill) {
    if (c.buffer[c.position] == k_lf) {
      ++c.position;
      return;
    }
  } else if (next_byte_ready(os, c, k_read_block) &&
             c.buffer[c.position] == k_lf) {
    ++c.position;
    return;
  }
  c.verbatim = false;
}

// A line by the byte rules, from wherever the channel stands: ordinary
// bytes in runs, NUL left out, CR, LF and CR LF ending the line, a Ctrl-Z
// or the end of the data ending it and the text.
void read_line_by_bytes(Os& os, Channel& c, Text& line) {
  line.clear();
  // Unless a CR ends it below, the line is not written back as it stood.
  const bool verbatim_before = c.verbatim;
  c.verbatim = false;
  bool nul_dropped = false;
  while (next_byte_ready(os, c, k_read_block)) {
    const char* start = c.buffer.get() + c.position;
    const char* end = c.buffer.get() + c.fill;
    // The first byte that is not ordinary: CR, LF, NUL or Ctrl-Z. Each
    // later search only looks before what the earlier one found.
    const char* stop = find_line_end(start, end);
    if (const void* nul = std::memchr(start, k_nul, stop - start)) {
      stop = static_cast<const char*>(nul);
    }
    if (const void* ctrl_z = std::memchr(start, k_ctrl_z, stop - start)) {
      stop = static_cast<const char*>(ctrl_z);
    }
    std::size_t run = static_cast<std::size_t>(stop - start);
    if (run > 0) {
      if (run > static_cast<std::size_t>(k_max_line_length - line.length())) {
        raise_failure(FailureKind::illegal_function_call, k_read_too_long,
                      FailureCause::line_too_long);
      }
      line.append(std::string_view(start, run));
      c.position += run;
    }
    if (stop == end) {
      continue;  // the block is used up: the loop reads the next one
    }
    if (*stop == k_ctrl_z) {
      c.at_end = true;
      return;
    }
    ++c.position;
    if (*stop == k_nul) {
      nul_dropped = true;
      continue;  // NUL never becomes part of a line
    }
    if (*stop == k_cr) {
      c.verbatim = verbatim_before && !nul_dropped;
      take_lf_after_cr(os, c);
    }
    return;
  }
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    m_os = other.m_os;
    m_handle = other.m_handle;
    other.m_handle = -1;
  }
  return *this;
}

void FileLock::release() {
  if (m_handle >= 0) {
    m_os->close_file(m_handle);
    m_handle = -1;
  }
}

Channels::Channels(Os& os, const Drives& drives) : m_os(os), m_drives(drives) {}

Channels::~Channels() {
  for (int channel = k_first_channel; channel <= k_last_channel; ++channel) {
    try {
      close_channel(channel);
    } catch (...) {
      // Destructors never report: the run's own end has closed what it
      // could report on.
    }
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
std::unique_ptr<Channels::Channel> Channels::open_channel(std::string_view name,
                                                          int channel,
                                                          bool output,
                                                          bool* exists) {
  m_last_open = OpenAttempt{};
  ResolvedName resolved = resolve_name(m_os, m_drives, name);
  m_last_open.host_path = resolved.host_path;
  if (!valid_number(channel)) {
    raise_failure(FailureKind::bad_file_name_or_number,
                  output ? k_output_bad_number : k_input_bad_number);
  }
  if (find(channel) != nullptr) {
    raise_failure(FailureKind::file_already_open,
                  output ? k_output_in_use : k_input_in_use);
  }
  auto record = std::make_unique<Channel>();
  record->output = output;
  record->name = std::string(name);
  record->dos_name = std::move(resolved.dos_name);
  record->host_path = std::move(resolved.host_path);
  *exists = resolved.exists;
  return record;
}

void Channels::open_input(std::string_view name, int channel,
                          SideFile side_file) {
  bool exists = false;
  std::unique_ptr<Channel> record = open_channel(name, channel, false, &exists);
  if (!exists) {
    std::string put_back = put_back_replaced_file(
        m_os, record->host_path, name, side_file == SideFile::put_back);
    if (!put_back.empty()) {
      record->host_path = std::move(put_back);
    }
  }
  int handle = -1;
  SysError error = m_os.open_read(record->host_path, &handle);
  if (error == SysError::none) {
    error = m_os.handle_status(handle, &record->status);
    if (error != SysError::none) {
      m_os.close_file(handle);
    }
  }
  if (error != SysError::none) {
    m_last_open.error = error;
    raise_failure(open_input_failure(error), k_input_open);
  }
  record->handle = handle;
  m_table[channel] = std::move(record);
}

// The same file open on any channel, by its resolved name or, since a link
// gives one file several names, by device and inode.
void Channels::refuse_if_open(const Channel& record) const {
  FileStatus before;
  const bool have_before =
      m_os.file_status(record.host_path, &before) == SysError::none;
  for (const auto& other : m_table) {
    if (other == nullptr) {
      continue;
    }
    if (other->dos_name == record.dos_name ||
        (have_before && same_file(other->status, before))) {
      raise_failure(FailureKind::file_already_open, k_output_same_file);
    }
  }
}

namespace {

// An existing file is opened in place, so it keeps its inode, owner and
// mode; it is emptied only when its first block is written. A missing one
// is created. Should the file come or go between the two tries, the other
// one is made once more. Neither follows a symbolic link.
int open_or_create(Os& os, const std::string& path, bool exists, bool* created,
                   SysError* met) {
  int handle = -1;
  SysError error = SysError::not_found;
  StepCode step = k_output_open;
  if (exists) {
    error = os.open_write(path, &handle);
  }
  if (error == SysError::not_found) {
    step = k_output_create;
    error = os.create_exclusive(path, k_new_file_mode, &handle);
    *created = error == SysError::none;
    if (error == SysError::exists) {
      step = k_output_open;
      error = os.open_write(path, &handle);
    }
  }
  if (error != SysError::none) {
    *met = error;
    // Where the system itself refuses to write a read-only file, the
    // refusal is the read-only rule's, as where it is ours to enforce.
    FileStatus status;
    if (error == SysError::access_denied &&
        os.file_status(path, &status) == SysError::none && status.is_regular &&
        (status.mode & k_any_write_bit) == 0) {
      raise_failure(FailureKind::path_file_access_error, k_output_read_only,
                    FailureCause::read_only);
    }
    raise_failure(open_output_failure(error), step);
  }
  return handle;
}

// Whether the file just opened may be written, and its lock; every refusal
// closes it before anything of it has been emptied.
void take_for_output(Os& os, int handle, bool created, FileStatus* status,
                     SysError* met) {
  auto refuse = [&](FailureKind kind, StepCode at,
                    FailureCause cause = FailureCause::unspecified) {
    os.close_file(handle);
    raise_failure(kind, at, cause);
  };
  SysError error = os.handle_status(handle, status);
  *met = error;
  if (error != SysError::none) {
    refuse(open_output_failure(error), k_output_open);
  }
  // A file that nobody may write is read-only, as DOS refuses to replace a
  // read-only file; the super-user's freedom to write it anyway must not
  // destroy a file the board has locked this way. A file made just now is
  // ours whatever bits the umask left it.
  if (!created && status->is_regular && (status->mode & k_any_write_bit) == 0) {
    refuse(FailureKind::path_file_access_error, k_output_read_only,
           FailureCause::read_only);
  }
  if (created && (status->mode & k_owner_read_write) != k_owner_read_write) {
    const std::uint32_t mode = status->mode | k_owner_read_write;
    error = os.set_owner_and_mode(handle, k_same_owner, status->gid, mode);
    if (error != SysError::none) {
      refuse(open_output_failure(error), k_output_owner_bits);
    }
    status->mode = mode;
  }
  // A file with other names is someone else's file too: emptying it here
  // would empty it there.
  if (status->link_count > 1) {
    refuse(FailureKind::path_file_access_error, k_output_linked,
           FailureCause::linked);
  }
  // Another run writing the same file (DIR6 and DIR6.TXT share DIR6.TMP)
  // must keep it whole: the lock is taken before anything is emptied.
  error = os.lock_file(handle);
  *met = error;
  if (error == SysError::locked) {
    refuse(FailureKind::permission_denied, k_output_locked,
           FailureCause::held_by_another_run);
  }
  if (error != SysError::none) {
    refuse(open_output_failure(error), k_output_lock_failed);
  }
}

}  // namespace

void Channels::open_output(std::string_view name, int channel) {
  bool exists = false;
  std::unique_ptr<Channel> record = open_channel(name, channel, true, &exists);
  refuse_if_open(*record);
  bool created = false;
  record->handle = open_or_create(m_os, record->host_path, exists, &created,
                                  &m_last_open.error);
  take_for_output(m_os, record->handle, created, &record->status,
                  &m_last_open.error);
  // Only a regular file has old content to discard; a device such as
  // /dev/null cannot be cut and takes the lines as they come.
  record->replace_pending = record->status.is_regular;
  record->created = created;
  m_table[channel] = std::move(record);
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
      m_os.remove_file(record->host_path);
    }
  }
  m_os.close_file(record->handle);
}

FileLock Channels::lock(int channel) {
  Channel* c = find(channel);
  assert(c != nullptr);
  // An output channel's file is locked on its own handle already; the
  // lock is kept by a duplicate of it. An input file is locked anew.
  int copy = -1;
  SysError error = c->output ? m_os.duplicate_handle(c->handle, &copy)
                             : m_os.open_lock_handle(c->handle, &copy);
  if (error != SysError::none) {
    raise_failure(failure_kind_of(error), k_lock_failed);
  }
  FileLock lock(m_os, copy);
  if (c->output) {
    return lock;
  }
  error = m_os.lock_file(copy);
  if (error == SysError::locked) {
    raise_failure(FailureKind::permission_denied, k_lock_held,
                  FailureCause::held_by_another_run);
  }
  if (error != SysError::none) {
    raise_failure(failure_kind_of(error), k_lock_failed);
  }
  // The lock is on the file that was opened. Should its name name another
  // file by now, another program (a run that held the lock, the board) has
  // put a new file there: the file we hold is no longer the FileDir, and
  // whatever this run made of it would overwrite that program's work.
  FileStatus now;
  if (m_os.file_status(c->host_path, &now) != SysError::none ||
      !same_file(now, c->status)) {
    raise_failure(FailureKind::permission_denied, k_lock_replaced,
                  FailureCause::replaced);
  }
  return lock;
}

bool is_lock_conflict(const Failure& failure) {
  return failure.cause == FailureCause::held_by_another_run;
}

bool is_replaced_meanwhile(const Failure& failure) {
  return failure.cause == FailureCause::replaced;
}

std::string open_failure_reason(const Failure& failure,
                                const OpenAttempt& attempt) {
  if (is_lock_conflict(failure)) {
    return {};
  }
  if (failure.cause == FailureCause::read_only) {
    return "read-only: the file has no write permission bit";
  }
  if (failure.cause == FailureCause::linked) {
    return "the file has other names (hard links), which emptying it would "
           "empty too";
  }
  if (failure.kind == FailureKind::file_already_open) {
    return "the same file is open already in this run";
  }
  switch (attempt.error) {
    case SysError::none:
      break;
    case SysError::not_found:
    case SysError::path_not_found:
      return failure.kind == FailureKind::file_not_found
                 ? "no such file"
                 : "no such folder on the way to it";
    case SysError::access_denied:
      return "permission denied";
    case SysError::locked:
      return "locked by another program";
    case SysError::write_protected:
      return "read-only: its medium or file system takes no writes";
    case SysError::is_directory:
      return "is a directory";
    case SysError::is_link:
      return "is a symbolic link, which is never written through";
    case SysError::exists:
      return "the name was taken while it was opened";
    case SysError::no_space:
      return "the disk is full";
    case SysError::too_many_files:
      return "no free file handle";
    case SysError::name_too_long:
      return "the name is too long for the file system";
    case SysError::out_of_memory:
      return "out of memory";
    case SysError::io_error:
      return "device I/O error";
    case SysError::unsupported:
    case SysError::other:
      return "the system refused it";
  }
  return {};
}

Failure Channels::remember_fault(Failure failure, const Channel& c,
                                 std::uint64_t line) {
  if (failure.cause == FailureCause::unspecified) {
    failure.cause = FailureCause::channel_transfer;
  }
  m_last_fault.failure = failure;
  m_last_fault.name = c.name;
  m_last_fault.output = c.output;
  m_last_fault.line = line;
  return failure;
}

std::string channel_fault_reason(const Failure& failure,
                                 const ChannelFault& fault) {
  const bool from_channel = failure.cause == FailureCause::line_too_long ||
                            failure.cause == FailureCause::channel_transfer;
  if (fault.name.empty() || !from_channel ||
      failure.kind != fault.failure.kind ||
      failure.cause != fault.failure.cause) {
    return {};
  }
  const std::string name = "'" + fault.name + "'";
  const std::string line = "line " + std::to_string(fault.line) + " of " + name;
  if (failure.cause == FailureCause::line_too_long) {
    return line +
           " is longer than 32,766 bytes, the longest line a FileDir "
           "may hold";
  }
  if (failure.kind == FailureKind::disk_full) {
    return "the disk of " + name + " is full";
  }
  const std::string what =
      fault.line == 0 ? "closing " + name
                      : (fault.output ? "writing " : "reading ") + line;
  switch (failure.kind) {
    case FailureKind::device_io_error:
      return "the device failed while " + what;
    case FailureKind::permission_denied:
      return "another program holds a lock on a part of " + name + " (while " +
             what + ")";
    default:
      return "the system refused " + what;
  }
}

bool Channels::at_end(int channel) {
  Channel* c = find(channel);
  if (c == nullptr || c->output) {
    raise_failure(FailureKind::bad_file_name_or_number, k_at_end_not_open);
  }
  try {
    return !next_byte_ready(m_os, *c, k_at_end_read);
  } catch (const Failure& failure) {
    throw remember_fault(failure, *c, c->lines + 1);
  }
}

// Performance-critical: nearly every line lies whole in plain bytes of its
// block (no NUL, no Ctrl-Z) and ends in CR LF; that line costs two
// searches and one copy. Anything else (a NUL, a Ctrl-Z, the end of the
// block, a line too long) leaves this path before it has changed anything
// and takes the byte rules from the same place.
std::string_view Channels::next_line(int channel, Text& spill) {
  Channel* found = find(channel);
  if (found == nullptr || found->output) {
    raise_failure(FailureKind::bad_file_name_or_number, k_read_not_open);
  }
  Channel& c = *found;
  ++c.lines;
  try {
    return next_line_of(c, spill);
  } catch (const Failure& failure) {
    throw remember_fault(failure, c, c.lines);
  }
}

std::string_view Channels::next_line_of(Channel& c, Text& spill) {
  if (!next_byte_ready(m_os, c, k_read_block)) {
    raise_failure(FailureKind::input_past_end_of_file, k_read_past_end);
  }
  if (c.plain_end <= c.position) {
    c.plain_end = find_plain_end(c);
  }
  const char* head = c.buffer.get() + c.position;
  const char* plain_end = c.buffer.get() + c.plain_end;
  const char* stop = find_line_end(head, plain_end);
  const auto run = static_cast<std::size_t>(stop - head);
  if (stop == plain_end || run > static_cast<std::size_t>(k_max_line_length)) {
    read_line_by_bytes(m_os, c, spill);
    return spill.view();
  }
  c.position += run + 1;
  if (*stop == k_cr && c.position < c.fill) {
    if (c.buffer[c.position] == k_lf) {
      ++c.position;
    } else {
      c.verbatim = false;
    }
    return std::string_view(head, run);
  }
  if (*stop == k_cr) {
    // The LF that may follow the CR is in the next block, whose read
    // replaces this one: the line goes to `spill` first.
    spill.assign(std::string_view(head, run));
    take_lf_after_cr(m_os, c);
    return spill.view();
  }
  c.verbatim = false;  // an LF alone
  return std::string_view(head, run);
}

void Channels::read_line(int channel, Text& line) {
  const std::string_view read = next_line(channel, line);
  if (read.data() != line.view().data()) {
    line.assign(read);
  }
}

void Channels::write_line(int channel, std::string_view text) {
  Channel* found = find(channel);
  if (found == nullptr || !found->output) {
    raise_failure(FailureKind::bad_file_name_or_number, k_write_not_open);
  }
  Channel& c = *found;
  ++c.lines;
  // Nearly every line fits in what is left of the block.
  if (text.size() + 2 <= k_block_size - c.position) {
    char* at = c.buffer.get() + c.position;
    if (!text.empty()) {
      std::memcpy(at, text.data(), text.size());
    }
    at[text.size()] = k_cr;
    at[text.size() + 1] = k_lf;
    c.position += text.size() + 2;
    return;
  }
  // A full block is written only when another byte is to be added, so the
  // last one of the file is written by the close.
  auto add = [&](const char* bytes, std::size_t size) {
    while (size > 0) {
      if (c.position == k_block_size) {
        write_block(m_os, c, k_write_block);
      }
      std::size_t take = std::min(size, k_block_size - c.position);
      std::memcpy(c.buffer.get() + c.position, bytes, take);
      c.position += take;
      bytes += take;
      size -= take;
    }
  };
  try {
    add(text.data(), text.size());
    add("\r\n", 2);
  } catch (const Failure& failure) {
    throw remember_fault(failure, c, c.lines);
  }
}

void Channels::close_channel(int channel) {
  Channel* c = find(channel);
  if (c == nullptr) {
    return;
  }
  // The record goes whatever happens, so a failing channel is not tried
  // again by the closing of all channels at the end of the run.
  std::unique_ptr<Channel> record = std::move(m_table[channel]);
  bool failed = false;
  Failure failure{};
  if (record->output) {
    try {
      // Also when empty, so that a pending replacement still happens.
      write_block(m_os, *record, k_close_block);
    } catch (const Failure& f) {
      failed = true;
      failure = f;
    }
  }
  SysError error = m_os.close_file(record->handle);
  if (failed) {
    throw remember_fault(failure, *record, 0);
  }
  // Some file systems report a lost write only at the close; an input
  // file has nothing left to lose.
  if (record->output && error != SysError::none) {
    throw remember_fault(Failure{failure_kind_of(error), k_close_file}, *record,
                         0);
  }
}

void Channels::close_all_channels() {
  bool failed = false;
  Failure first{};
  for (int channel = k_first_channel; channel <= k_last_channel; ++channel) {
    try {
      close_channel(channel);
    } catch (const Failure& f) {
      if (!failed) {
        failed = true;
        first = f;
      }
    }
  }
  if (failed) {
    throw first;
  }
}

const FileStatus& Channels::opened_status(int channel) const {
  Channel* c = find(channel);
  assert(c != nullptr);
  return c->status;
}

bool Channels::read_verbatim(int channel) const {
  Channel* c = find(channel);
  assert(c != nullptr);
  return c->verbatim;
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
    raise_failure(open_input_failure(error), k_raw_open);
  }
  // The handle is closed however the reading ends; a read handle loses
  // nothing at its close.
  struct Closer {
    Os& os;
    int handle;
    ~Closer() { os.close_file(handle); }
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
