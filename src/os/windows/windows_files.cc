// The file section of the real system on Windows: CreateFileW and friends,
// every file shared with every other program (deny-none), a table that
// gives the seam its small integer handles, and Win32 errors turned into
// `SysError` in one place.

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <winioctl.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "os/windows/windows_os.h"
#include "os/windows/windows_text.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

// Deny-none sharing: the board goes on reading, writing, renaming and
// deleting its files while the run has them open.
constexpr DWORD k_share_all =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Byte-range locks on Windows are mandatory: a locked byte cannot be read
// or written through any other handle. The run's lock is an advisory one
// between runs, so it locks one byte far beyond the end of any file that
// can exist; nobody who reads or writes the data ever meets it. The POSIX
// build locks the same byte.
constexpr DWORD k_lock_offset_high =
    static_cast<DWORD>(k_run_lock_offset >> 32);
constexpr DWORD k_lock_offset_low =
    static_cast<DWORD>(k_run_lock_offset & 0xFFFFFFFFu);

// Permission bits as the seam reports them: the read-only attribute is the
// only one the file system keeps.
constexpr std::uint32_t k_writable_mode = 0666;
constexpr std::uint32_t k_read_only_mode = 0444;
constexpr std::uint32_t k_directory_bits = 0111;

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::int64_t k_unix_epoch_ticks = 116444736000000000LL;

// The seam's handles start above the standard streams' numbers, as
// descriptors do, so that no file is ever taken for one of them.
constexpr int k_first_handle = 3;

SysError last_error() { return sys_error_from_win32(GetLastError()); }

// Handles of the seam, small integers, and the system's HANDLE behind each.
// File calls come from the background copy's thread as well. A handle that
// holds a lock (or is a duplicate of one that does) is a hold: `rename_file`
// may let go of it (below), and its number then stays taken, dead, until
// the caller closes it, so that no later open is closed in its place.
class HandleTable {
 public:
  // What `take` gives for a handle that was let go: nothing is left to
  // close.
  static HANDLE let_go_marker() { return INVALID_HANDLE_VALUE; }

  int add(HANDLE handle, bool hold = false) {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
      if (m_slots[i].handle == nullptr && !m_slots[i].let_go) {
        m_slots[i] = Slot{handle, hold, false};
        return static_cast<int>(i) + k_first_handle;
      }
    }
    m_slots.push_back(Slot{handle, hold, false});
    return static_cast<int>(m_slots.size() - 1) + k_first_handle;
  }

  HANDLE get(int handle) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::size_t at = index_of(handle);
    return at < m_slots.size() ? m_slots[at].handle : nullptr;
  }

  bool is_hold(int handle) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::size_t at = index_of(handle);
    return at < m_slots.size() && m_slots[at].hold;
  }

  void mark_hold(int handle) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::size_t at = index_of(handle);
    if (at < m_slots.size() && m_slots[at].handle != nullptr) {
      m_slots[at].hold = true;
    }
  }

  HANDLE take(int handle) {
    std::lock_guard<std::mutex> guard(m_mutex);
    const std::size_t at = index_of(handle);
    if (at >= m_slots.size()) {
      return nullptr;
    }
    Slot& slot = m_slots[at];
    HANDLE taken = slot.let_go ? let_go_marker() : slot.handle;
    slot = Slot();
    return taken;
  }

  // Closes every hold on the file of volume `volume` and index `index`.
  void let_go_holds_on(DWORD volume, std::uint64_t index) {
    std::lock_guard<std::mutex> guard(m_mutex);
    for (Slot& slot : m_slots) {
      if (!slot.hold || slot.handle == nullptr) {
        continue;
      }
      BY_HANDLE_FILE_INFORMATION info;
      if (GetFileInformationByHandle(slot.handle, &info) &&
          info.dwVolumeSerialNumber == volume &&
          ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
           info.nFileIndexLow) == index) {
        CloseHandle(slot.handle);
        slot.handle = nullptr;
        slot.let_go = true;
      }
    }
  }

 private:
  struct Slot {
    HANDLE handle = nullptr;  // null: free, or let go
    bool hold = false;
    bool let_go = false;  // closed by `rename_file`, not yet by its owner
  };

  static std::size_t index_of(int handle) {
    return handle < k_first_handle
               ? static_cast<std::size_t>(-1)
               : static_cast<std::size_t>(handle - k_first_handle);
  }

  std::mutex m_mutex;
  std::vector<Slot> m_slots;
};

HandleTable& handles() {
  static HandleTable table;
  return table;
}

HANDLE open_path(const std::string& path, DWORD access, DWORD disposition,
                 DWORD flags) {
  return CreateFileW(wide_path(path).c_str(), access, k_share_all, nullptr,
                     disposition, flags, nullptr);
}

// A reparse point whose tag names another file (a symbolic link, a
// junction, a mount point) is what a link is here; other reparse points
// (deduplicated or cloud files) hold their own data and are plain files.
bool handle_is_link(HANDLE handle, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return false;
  }
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag,
                                    sizeof tag)) {
    return true;
  }
  return IsReparseTagNameSurrogate(tag.ReparseTag) != 0;
}

SysError status_of(HANDLE handle, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    return last_error();
  }
  const bool link = handle_is_link(handle, info.dwFileAttributes);
  const bool directory =
      !link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  *status = FileStatus();
  status->is_symlink = link;
  status->is_directory = directory;
  status->is_regular =
      !link && !directory && GetFileType(handle) == FILE_TYPE_DISK;
  status->size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                 info.nFileSizeLow;
  const std::int64_t ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  status->mtime_ns = (ticks - k_unix_epoch_ticks) * 100;
  status->device = info.dwVolumeSerialNumber;
  status->inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                  info.nFileIndexLow;
  status->link_count = info.nNumberOfLinks;
  std::uint32_t mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0
                           ? k_read_only_mode
                           : k_writable_mode;
  if (directory) {
    mode |= k_directory_bits;
  }
  status->mode = mode;
  return SysError::none;
}

// The status of the file a name names: the name itself when it is a link
// and `follow` is false, else what it leads to. Only the attributes are
// asked for, and those no sharing mode of another program can refuse.
SysError status_of_path(const std::string& path, bool follow,
                        FileStatus* status) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (!follow) {
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  HANDLE handle = open_path(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    return last_error();
  }
  SysError error = status_of(handle, status);
  CloseHandle(handle);
  return error;
}

// Only a plain file on a disk is a FileDir, a list or a temporary file. A
// directory must fail at the open as a directory, and a device (NUL, CON,
// a port) would block the run or never end a line. `disposition`: an
// existing file only, or `OPEN_ALWAYS` for one made where it is missing.
SysError open_plain_file(const std::string& path, DWORD access, DWORD flags,
                         HANDLE* opened, DWORD disposition = OPEN_EXISTING) {
  HANDLE handle = open_path(path, access, disposition, flags);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return SysError::is_directory;
      }
    }
    return sys_error_from_win32(error);
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return SysError::not_a_file;
  }
  *opened = handle;
  return SysError::none;
}

SysError give_handle(HANDLE handle, int* out) {
  *out = handles().add(handle);
  return SysError::none;
}

// What a symbolic link or junction holds, as the system lays it out. Read
// with memcpy from the bytes the system gives, so no alignment or aliasing
// rule of the compiler is in play.
struct ReparseHeader {
  DWORD tag;
  WORD data_length;
  WORD reserved;
};
struct ReparseNames {
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};
constexpr DWORD k_symlink_relative = 1;  // SYMLINK_FLAG_RELATIVE

// The target of a link from the bytes FSCTL_GET_REPARSE_POINT gave.
bool link_target(const std::vector<char>& data, std::size_t size,
                 std::wstring* target, bool* relative) {
  ReparseHeader header;
  if (size < sizeof header) {
    return false;
  }
  std::memcpy(&header, data.data(), sizeof header);
  std::size_t names_at = sizeof header;
  std::size_t path_at = names_at + sizeof(ReparseNames);
  *relative = false;
  if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    DWORD flags = 0;
    if (size < path_at + sizeof flags) {
      return false;
    }
    std::memcpy(&flags, data.data() + path_at, sizeof flags);
    *relative = (flags & k_symlink_relative) != 0;
    path_at += sizeof flags;
  } else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return false;
  }
  ReparseNames names;
  if (size < path_at) {
    return false;
  }
  std::memcpy(&names, data.data() + names_at, sizeof names);
  // The name made for people is the plain path; the substitute one is the
  // system's own ("\??\C:\..."), taken only when the other is missing.
  WORD offset = names.print_offset;
  WORD length = names.print_length;
  if (length == 0) {
    offset = names.substitute_offset;
    length = names.substitute_length;
  }
  if (path_at + offset + length > size) {
    return false;
  }
  target->assign(length / sizeof(wchar_t), L'\0');
  std::memcpy(target->data(), data.data() + path_at + offset, length);
  const std::wstring_view nt_prefix = L"\\??\\";
  if (target->compare(0, nt_prefix.size(), nt_prefix) == 0) {
    target->erase(0, nt_prefix.size());
  }
  return !target->empty();
}

// The rename of Windows 10 that replaces a name whose file is open, laid
// out as the system takes it (FILE_RENAME_INFO with its flags, class
// FileRenameInfoEx); spelt out here because the SDKs declare it only for
// some target versions.
struct RenameInformation {
  DWORD flags;
  HANDLE root_directory;
  DWORD name_length;  // in bytes
  WCHAR name[1];
};
constexpr DWORD k_rename_replace_if_exists = 0x1;
constexpr DWORD k_rename_posix_semantics = 0x2;
constexpr auto k_rename_information_ex =
    static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Replaces `to` by `from` with the rename that lets a name be replaced
// while someone holds the old file open (with delete sharing, as this run
// itself holds the FileDir it copies back onto). False with
// ERROR_NOT_SUPPORTED where the system or the file system has none.
bool rename_open_file(const std::wstring& from, const std::wstring& to) {
  HANDLE handle = CreateFileW(
      from.c_str(), DELETE | SYNCHRONIZE, k_share_all, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  DWORD full_size = GetFullPathNameW(to.c_str(), 0, nullptr, nullptr);
  std::wstring full(full_size, L'\0');
  full_size = full_size == 0 ? 0
                             : GetFullPathNameW(to.c_str(), full_size,
                                                full.data(), nullptr);
  if (full_size == 0 || full_size >= full.size()) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error == ERROR_SUCCESS ? ERROR_BUFFER_OVERFLOW : error);
    return false;
  }
  full.resize(full_size);
  const std::size_t name_bytes = full.size() * sizeof(wchar_t);
  const std::size_t info_size = sizeof(RenameInformation) + name_bytes;
  // Whole 8-byte units, so that the handle inside is aligned.
  std::vector<ULONGLONG> storage(info_size / sizeof(ULONGLONG) + 1);
  auto* info = reinterpret_cast<RenameInformation*>(storage.data());
  info->flags = k_rename_replace_if_exists | k_rename_posix_semantics;
  info->root_directory = nullptr;
  info->name_length = static_cast<DWORD>(name_bytes);
  std::memcpy(info->name, full.data(), name_bytes);
  const BOOL done = SetFileInformationByHandle(
      handle, k_rename_information_ex, info, static_cast<DWORD>(info_size));
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!done) {
    switch (error) {
      case ERROR_INVALID_PARAMETER:
      case ERROR_INVALID_FUNCTION:
      case ERROR_NOT_SUPPORTED:
      case ERROR_CALL_NOT_IMPLEMENTED:
        SetLastError(ERROR_NOT_SUPPORTED);
        break;
      default:
        SetLastError(error);
        break;
    }
  }
  return done != FALSE;
}

std::function<bool(const std::string&)>& after_move_aside_hook() {
  static std::function<bool(const std::string&)> hook;
  return hook;
}

// The file index of what `path` names (not following a final link), and
// its volume; false when it cannot be opened.
bool identity_of(const std::wstring& path, DWORD* volume,
                 std::uint64_t* index) {
  HANDLE handle = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, k_share_all, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL got = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!got) {
    return false;
  }
  *volume = info.dwVolumeSerialNumber;
  *index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
           info.nFileIndexLow;
  return true;
}

// The hidden name of kind `kind` beside `path` (see `k_hidden_tag`).
std::wstring hidden_name_of(const std::wstring& path, std::string_view kind,
                            unsigned number) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::size_t name_at = slash == std::wstring::npos ? 0 : slash + 1;
  return path.substr(0, name_at) + L"." + path.substr(name_at, k_hidden_stem) +
         wide_text(k_hidden_tag) + wide_text(kind) + std::to_wstring(number) +
         wide_text(k_hidden_suffix);
}

// The last resort, where another program holds `to` open (sharing its
// deletion) so that no rename can replace it: the open file moves aside to
// a side name of its own in the same folder, `from` takes its name, and
// the old file is deleted (it goes when its last handle is closed). The
// old file is locked while it stands aside, which tells a later run that
// it belongs to a replace still going on. Between the two renames the name
// is missing: a crash there leaves the old file whole under the side name,
// which the next run that asks for the name puts back. Should the move in
// fail, the old file is moved back; false with the system's error when the
// destination is not the new file, and then, if even the move back failed
// (another program took the name meanwhile), the old file is still under
// its side name.
bool replace_open_file(const std::wstring& from, const std::wstring& to) {
  static std::atomic<unsigned> serial{0};
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) !=
          0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  HANDLE old_file = CreateFileW(to.c_str(), GENERIC_READ, k_share_all, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (old_file != INVALID_HANDLE_VALUE) {
    OVERLAPPED where;
    std::memset(&where, 0, sizeof where);
    where.Offset = k_lock_offset_low;
    where.OffsetHigh = k_lock_offset_high;
    LockFileEx(old_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
               1, 0, &where);
  }
  auto done = [&](bool replaced, DWORD error) {
    if (old_file != INVALID_HANDLE_VALUE) {
      CloseHandle(old_file);
    }
    SetLastError(error);
    return replaced;
  };
  std::wstring side;
  unsigned number = 0;
  bool moved = false;
  for (int tries = 0; tries < 100 && !moved; ++tries) {
    number = ++serial;
    side = hidden_name_of(to, k_side_file_kind, number);
    moved = MoveFileExW(to.c_str(), side.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    if (!moved && GetLastError() != ERROR_ALREADY_EXISTS &&
        GetLastError() != ERROR_FILE_EXISTS) {
      return done(false, GetLastError());
    }
  }
  if (!moved) {
    return done(false, ERROR_ALREADY_EXISTS);
  }
  if (after_move_aside_hook() && !after_move_aside_hook()(seam_path(side))) {
    // Stopped here, as by a kill: the old file stays aside, unlocked.
    return done(false, ERROR_OPERATION_ABORTED);
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    // Never over a file that took the name meanwhile: that one is
    // somebody's too. The caller finds the old file aside then.
    MoveFileExW(side.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    return done(false, error);
  }
  // Marked done before it goes: a delete that another program's open
  // handle keeps from taking at once leaves the file under its name, and
  // the old file of a finished replace must never be taken for that of one
  // a crash stopped between its steps.
  for (int tries = 0; tries < 100; ++tries, number = ++serial) {
    const std::wstring marked = hidden_name_of(to, k_set_aside_kind, number);
    if (MoveFileExW(side.c_str(), marked.c_str(), MOVEFILE_WRITE_THROUGH)) {
      side = marked;
      break;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS &&
        GetLastError() != ERROR_FILE_EXISTS) {
      break;
    }
  }
  DeleteFileW(side.c_str());
  return done(true, ERROR_SUCCESS);
}

// A read-only file is neither replaced nor deleted, whatever rights the
// process has beyond the system's own rule.
bool is_read_only(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A folder itself, not a link to one: what POSIX calls EISDIR where a file
// was meant, which the system here reports as a refusal of access.
bool is_plain_directory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

void WindowsOs::take_over_device_errors() {
  // A drive without its medium (a floppy, a card reader) must fail the
  // open it is named in, not put a message box in front of the operator.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

SysError WindowsOs::open_read(const std::string& path, int* handle) {
  HANDLE opened = nullptr;
  SysError error =
      open_plain_file(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL, &opened);
  return error == SysError::none ? give_handle(opened, handle) : error;
}

SysError WindowsOs::open_write(const std::string& path, int* handle) {
  // The name itself is opened, not what a link there leads to: what is
  // written must be the file of that name. It keeps its content until the
  // first block is written. A read-only file refuses the open.
  HANDLE opened = nullptr;
  const DWORD access = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  SysError error = open_plain_file(
      path, access, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
      &opened);
  if (error != SysError::none) {
    return error;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened, &info)) {
    error = last_error();
    CloseHandle(opened);
    return error;
  }
  // The system refuses a read-only file to writers, except where it takes
  // the owner's rights for enough (wine as root): refused here too.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    CloseHandle(opened);
    return SysError::access_denied;
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const bool link = handle_is_link(opened, info.dwFileAttributes);
    CloseHandle(opened);
    if (link) {
      return SysError::is_link;
    }
    // A reparse point that holds its own data is opened as the file it is.
    error = open_plain_file(path, access, FILE_ATTRIBUTE_NORMAL, &opened);
    if (error != SysError::none) {
      return error;
    }
  }
  return give_handle(opened, handle);
}

SysError WindowsOs::open_append(const std::string& path, int* handle) {
  // Append access without write access: the system puts every write at
  // the file's end as it makes it.
  HANDLE opened = INVALID_HANDLE_VALUE;
  const SysError error =
      open_plain_file(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                      FILE_ATTRIBUTE_NORMAL, &opened, OPEN_ALWAYS);
  if (error != SysError::none) {
    return error;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(opened, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    // A read-only file that the system let a writer open (wine as root).
    CloseHandle(opened);
    return SysError::access_denied;
  }
  return give_handle(opened, handle);
}

SysError WindowsOs::create_exclusive(const std::string& path,
                                     std::uint32_t mode, int* handle) {
  // The name must be free, a link's name included: the link is not
  // followed to make its target.
  const DWORD attributes = (mode & k_any_write_bit) == 0
                               ? FILE_ATTRIBUTE_READONLY
                               : FILE_ATTRIBUTE_NORMAL;
  HANDLE opened =
      open_path(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_NEW,
                attributes | FILE_FLAG_OPEN_REPARSE_POINT);
  if (opened == INVALID_HANDLE_VALUE) {
    return last_error();
  }
  // A device name (NUL, CON) is there in every folder: it is taken, as
  // an existing name is.
  if (GetFileType(opened) != FILE_TYPE_DISK) {
    CloseHandle(opened);
    return SysError::exists;
  }
  return give_handle(opened, handle);
}

SysError WindowsOs::read_file(int handle, char* buffer, std::size_t size,
                              std::size_t* got) {
  *got = 0;
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  const DWORD ask = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  DWORD read = 0;
  if (!ReadFile(file, buffer, ask, &read, nullptr)) {
    const DWORD error = GetLastError();
    return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE
               ? SysError::none
               : sys_error_from_win32(error);
  }
  *got = read;
  return SysError::none;
}

SysError WindowsOs::write_file(int handle, const char* buffer, std::size_t size,
                               std::size_t* put) {
  // Keep writing while the system takes bytes; a full disk ends the loop
  // with what was taken, so the caller sees the shortfall and reports the
  // full disk itself.
  *put = 0;
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  while (*put < size) {
    const std::size_t left = size - *put;
    const DWORD ask = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, buffer + *put, ask, &written, nullptr)) {
      SysError error = last_error();
      return error == SysError::no_space ? SysError::none : error;
    }
    if (written == 0) {
      break;
    }
    *put += written;
  }
  return SysError::none;
}

SysError WindowsOs::truncate_file(int handle, std::uint64_t size) {
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  // Sets the end without moving the handle's position, as ftruncate does.
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) {
    return last_error();
  }
  return SysError::none;
}

SysError WindowsOs::sync_file(int handle) {
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  return FlushFileBuffers(file) ? SysError::none : last_error();
}

// The cache manager writes behind by itself; FlushFileBuffers at the end
// waits only for what it has not written yet.
void WindowsOs::start_writeback(int, std::uint64_t, std::uint64_t) {}

SysError WindowsOs::close_file(int handle) {
  HANDLE file = handles().take(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  // Let go of by `rename_file` already.
  if (file == HandleTable::let_go_marker()) {
    return SysError::none;
  }
  return CloseHandle(file) ? SysError::none : last_error();
}

SysError WindowsOs::lock_file(int handle) {
  // A lock belongs to the open file object: another open of the file, in
  // this process or another, is refused it, a duplicated handle shares it,
  // and it goes when the last handle of that open is closed.
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  OVERLAPPED where;
  std::memset(&where, 0, sizeof where);
  where.Offset = k_lock_offset_low;
  where.OffsetHigh = k_lock_offset_high;
  if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 1, 0, &where)) {
    handles().mark_hold(handle);
    return SysError::none;
  }
  const DWORD error = GetLastError();
  return error == ERROR_IO_PENDING ? SysError::locked
                                   : sys_error_from_win32(error);
}

SysError WindowsOs::duplicate_handle(int handle, int* copy) {
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(),
                       &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return last_error();
  }
  *copy = handles().add(duplicate, handles().is_hold(handle));
  return SysError::none;
}

// A lock taken through any handle of an open keeps every other open from
// the byte, whatever the handle's access.
SysError WindowsOs::open_lock_handle(int handle, int* lock, bool* whole) {
  *whole = true;
  return duplicate_handle(handle, lock);
}

namespace {

// Whether a shared lock on `length` bytes from `offset` could be had: only
// an exclusive lock of another open keeps it off. Held for no longer than
// the two calls take, as a shared lock keeps writers off its bytes.
bool exclusive_lock_in(HANDLE file, std::uint64_t offset,
                       std::uint64_t length) {
  OVERLAPPED where;
  std::memset(&where, 0, sizeof where);
  where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD low = static_cast<DWORD>(length & 0xFFFFFFFFu);
  const DWORD high = static_cast<DWORD>(length >> 32);
  if (LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, low, high, &where)) {
    UnlockFileEx(file, 0, low, high, &where);
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING;
}

}  // namespace

// Windows cannot say who holds a lock, only whether one is in the way; the
// run's own byte is left out, so that its own lock is not found.
SysError WindowsOs::find_write_lock(int handle, std::uint64_t* start) {
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  if (exclusive_lock_in(file, 0, k_run_lock_offset)) {
    *start = 0;
    return SysError::locked;
  }
  const std::uint64_t after = k_run_lock_offset + 1;
  if (exclusive_lock_in(file, after, ~std::uint64_t{0} - after)) {
    *start = after;
    return SysError::locked;
  }
  return SysError::none;
}

SysError WindowsOs::handle_status(int handle, FileStatus* status) {
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  return status_of(file, status);
}

SysError WindowsOs::set_owner_and_mode(int handle, std::uint32_t, std::uint32_t,
                                       std::uint32_t mode) {
  // Owners and groups are not the file system's business here (the
  // folder's access list covers the files in it); of the bits only "no
  // write bit at all" has a meaning, the read-only attribute.
  HANDLE file = handles().get(handle);
  if (file == nullptr) {
    return sys_error_from_win32(ERROR_INVALID_HANDLE);
  }
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic,
                                    sizeof basic)) {
    return last_error();
  }
  DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL;
  if ((mode & k_any_write_bit) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  }
  if (attributes == basic.FileAttributes) {
    return SysError::none;
  }
  // Times of 0 are left as they are: setting one would stop the system
  // from moving the modification time on with later writes.
  std::memset(&basic, 0, sizeof basic);
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
    return last_error();
  }
  return SysError::none;
}

SysError WindowsOs::file_status(const std::string& path, FileStatus* status) {
  return status_of_path(path, true, status);
}

SysError WindowsOs::link_status(const std::string& path, FileStatus* status) {
  return status_of_path(path, false, status);
}

SysError WindowsOs::read_link(const std::string& path, std::string* target) {
  HANDLE handle =
      open_path(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) {
    return last_error();
  }
  std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  const BOOL got =
      DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                      static_cast<DWORD>(data.size()), &size, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!got) {
    // Not a link at all, as readlink says of a plain file.
    return error == ERROR_NOT_A_REPARSE_POINT ? SysError::other
                                              : sys_error_from_win32(error);
  }
  std::wstring wide;
  bool relative = false;
  if (!link_target(data, size, &wide, &relative)) {
    return SysError::other;
  }
  bool lossless = true;
  *target = seam_path(wide, &lossless);
  // A target the code page cannot spell would name some other file.
  return lossless ? SysError::none : SysError::other;
}

SysError WindowsOs::list_directory(const std::string& path,
                                   std::vector<std::string>* names) {
  names->clear();
  std::wstring pattern = wide_path(path);
  if (!pattern.empty() && pattern.back() != L'\\') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A drive's root has no "." and "..": empty, it has no entry at all.
    return error == ERROR_FILE_NOT_FOUND ? SysError::none
                                         : sys_error_from_win32(error);
  }
  do {
    const std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") {
      continue;
    }
    names->push_back(narrow_text(name));
  } while (FindNextFileW(search, &entry));
  const DWORD error = GetLastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? SysError::none
                                      : sys_error_from_win32(error);
}

// `path` with its last name spelt as the file system has it when such a
// file exists: names are found in any letter case here, and a file that
// is replaced keeps the spelling it had ("dir01" found as DIR01).
std::wstring as_spelt_on_disk(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry,
                                   FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    return path;
  }
  FindClose(search);
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::size_t name_at = slash == std::wstring::npos ? 0 : slash + 1;
  return path.substr(0, name_at) + entry.cFileName;
}

SysError WindowsOs::rename_file(const std::string& from,
                                const std::string& to) {
  const std::wstring source = wide_path(from);
  const std::wstring destination = as_spelt_on_disk(wide_path(to));
  if (is_read_only(destination)) {
    return SysError::access_denied;
  }
  if (is_plain_directory(destination)) {
    return SysError::is_directory;
  }
  if (rename_open_file(source, destination)) {
    return SysError::none;
  }
  if (GetLastError() != ERROR_NOT_SUPPORTED) {
    return last_error();
  }
  // Older systems and file systems (FAT32, exFAT, shares) replace only a
  // name whose file nobody holds open, this run included. What the run
  // holds on the file being replaced is its lock, whose work is done once
  // the copy stands ready to take the name: it is let go of, so that the
  // classic rename replaces the name in one step.
  DWORD volume = 0;
  std::uint64_t index = 0;
  if (identity_of(destination, &volume, &index)) {
    handles().let_go_holds_on(volume, index);
  }
  if (MoveFileExW(source.c_str(), destination.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return SysError::none;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
    return sys_error_from_win32(error);
  }
  // Another program holds the destination open.
  return replace_open_file(source, destination) ? SysError::none : last_error();
}

void set_after_move_aside_hook(std::function<bool(const std::string&)> hook) {
  after_move_aside_hook() = std::move(hook);
}

SysError WindowsOs::move_file(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING a taken name refuses the move.
  if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                  MOVEFILE_WRITE_THROUGH)) {
    return SysError::none;
  }
  return last_error();
}

SysError WindowsOs::remove_file(const std::string& path) {
  const std::wstring name = wide_path(path);
  if (is_read_only(name)) {
    return SysError::access_denied;
  }
  if (DeleteFileW(name.c_str())) {
    return SysError::none;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED && is_plain_directory(name)
             ? SysError::is_directory
             : sys_error_from_win32(error);
}

SysError WindowsOs::link_file(const std::string& from, const std::string& to) {
  const std::wstring source = wide_path(from);
  const std::wstring name = wide_path(to);
  return CreateHardLinkW(name.c_str(), source.c_str(), nullptr) ? SysError::none
                                                                : last_error();
}

// A rename on these file systems is in the log that the file system itself
// keeps; there is no directory to flush.
SysError WindowsOs::sync_directory(const std::string&) {
  return SysError::unsupported;
}

// The system's copy (CopyFileEx) works on names, not on open handles at
// their positions; the block copy of the caller does the work.
std::size_t WindowsOs::copy_in_system(int, int, std::size_t) { return 0; }

bool WindowsOs::current_directory(std::string* path) {
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        GetCurrentDirectoryW(static_cast<DWORD>(wide.size()), wide.data());
    if (size == 0) {
      return false;
    }
    if (size < wide.size()) {
      wide.resize(size);
      break;
    }
    wide.resize(size);
  }
  // Names start from a drive's root ("X:\"); a network folder without a
  // drive letter ("\\server\share") is no place the DOS names can reach.
  if (wide.size() < 3 || wide[1] != L':' || wide[2] != L'\\') {
    return false;
  }
  // The folder may have been removed while the run stood in it.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return false;
  }
  bool lossless = true;
  std::string seam = seam_path(wide, &lossless);
  // A folder the code page cannot spell: the names taken from it would
  // name other files.
  if (!lossless) {
    return false;
  }
  while (seam.size() > 3 && seam.back() == '/') {
    seam.pop_back();
  }
  *path = std::move(seam);
  return true;
}

SysError WindowsOs::check_writable(const std::string& path) {
  const std::wstring name = wide_path(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return last_error();
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? SysError::access_denied
                                                       : SysError::none;
  }
  // The folder opened for adding files asks its access list, and adds
  // nothing.
  HANDLE folder = open_path(path, FILE_ADD_FILE, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS);
  if (folder == INVALID_HANDLE_VALUE) {
    return last_error();
  }
  CloseHandle(folder);
  return SysError::none;
}

ProcessOwner WindowsOs::process_owner() { return ProcessOwner{}; }

std::string WindowsOs::drive_root(char letter) {
  // Drives do not come and go during a run; each is asked for once, since
  // every resolution of a name asks for all of them.
  static std::mutex mutex;
  static int known[26] = {};  // 0: not asked yet, 1: present, 2: absent
  const char capital = to_capital(letter);
  if (capital < 'A' || capital > 'Z') {
    return "";
  }
  std::lock_guard<std::mutex> guard(mutex);
  int& answer = known[capital - 'A'];
  if (answer == 0) {
    const wchar_t root[] = {static_cast<wchar_t>(capital), L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    answer = type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR ? 2 : 1;
  }
  return answer == 1 ? std::string(1, capital) + ":/" : "";
}

// The file systems of Windows find a name without regard to letter case
// by themselves.
bool WindowsOs::names_are_case_sensitive() { return false; }

bool WindowsOs::paths_have_drives() { return true; }

// The last resort of `rename_file` moves an old file aside.
bool WindowsOs::makes_side_files() { return true; }

}  // namespace veldrix
