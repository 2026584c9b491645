#include "files/file_names.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "reports/old_file_notes.h"
#include "values/ascii.h"
#include "values/failures.h"

namespace veldrix {

namespace {

// Step codes of name resolution: segment 1200h, shared with the line
// files, offsets 0100h and up (the line files use those below).
constexpr std::uint16_t k_segment = 0x1200;
constexpr StepCode k_name_empty{k_segment, 0x0110};
constexpr StepCode k_drive_missing{k_segment, 0x0120};
constexpr StepCode k_name_bad_character{k_segment, 0x0130};
constexpr StepCode k_name_too_long{k_segment, 0x0140};
constexpr StepCode k_no_working_directory{k_segment, 0x0150};
constexpr StepCode k_outside_drives{k_segment, 0x0160};

// The longest resolved name, drive and root included.
constexpr std::size_t k_max_resolved_length = 129;

constexpr std::string_view k_drive_entry_prefix = "VELDRIX_DRIVE_";

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive_letter(char c) {
  char capital = to_capital(c);
  return capital >= 'A' && capital <= 'Z';
}

bool is_bad_name_byte(unsigned char c) {
  if (c < 0x20) {
    return true;
  }
  switch (c) {
    // What the system itself refuses in a name, wildcards included.
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|':
    case '*':
    case '?':
      return true;
    // We also refuse what a command interpreter would read as syntax
    // rather than as part of a name. The names resolved here go, as they
    // were given, into COPY and DEL command lines, and the interpreter may
    // be any external program named by COMSPEC: a name holding a space,
    // a quote, a variable or a grouping sign could split into two words or
    // run something else. Such a name ends at the open with the open's own
    // failure message and never reaches a command line.
    case ' ':
    case '&':
    case '^':
    case '`':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '%':
    case '!':
      return true;
    default:
      return false;
  }
}

// An absolute host path: from the root ("/...") or, where the system's
// paths have drives, from one of them ("X:/..."). On POSIX "X:/..." is a
// folder "X:" below the working directory.
bool is_absolute_host_path(Os& os, std::string_view path) {
  return (!path.empty() && path.front() == '/') ||
         (os.paths_have_drives() && path.size() >= 3 &&
          is_drive_letter(path[0]) && path[1] == ':' && is_separator(path[2]));
}

// The host path without a final separator, unless it is a root.
std::string without_final_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/' &&
         !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path;
}

// The root of an absolute host path ("/" or "X:/") and its length.
std::size_t host_root_length(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' ? 3 : 1;
}

// Splits at `/` (a host path) or at both separators (a DOS name),
// resolving "." and ".." in the text. ".." at the root stays there.
void add_components(std::string_view path, bool dos_separators,
                    std::vector<std::string>* parts) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() &&
           !(path[end] == '/' || (dos_separators && path[end] == '\\'))) {
      ++end;
    }
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts->empty()) {
        parts->pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts->emplace_back(part);
    }
    start = end + 1;
  }
}

std::string join_host(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') {
    path += '/';
  }
  path += name;
  return path;
}

// The entry of `directory` to use for `part`: the spelling given when it
// exists, else an entry equal to it without regard to ASCII letter case.
// When several entries differ only in case, the smallest byte string wins,
// so the choice does not depend on the order the directory lists them in.
// False when there is no such entry (or it cannot be looked at).
// `looked` is what a look at the name as spelt met, where the caller has
// looked already.
bool find_entry(Os& os, const std::string& directory, const std::string& part,
                std::string* entry,
                std::optional<SysError> looked = std::nullopt) {
  FileStatus status;
  const SysError error =
      looked ? *looked : os.link_status(join_host(directory, part), &status);
  if (error == SysError::none) {
    *entry = part;
    return true;
  }
  if (error != SysError::not_found || !os.names_are_case_sensitive()) {
    return false;
  }
  std::vector<std::string> names;
  if (os.list_names(
          directory, part,
          [&](const std::string& name) {
            return equal_ignoring_case(name, part);
          },
          &names) != SysError::none) {
    return false;
  }
  bool found = false;
  for (const std::string& name : names) {
    if (!found || name < *entry) {
      *entry = name;
      found = true;
    }
  }
  return found;
}

// Where a resolution starts: a drive, the host folder of its root, and the
// names below that root.
using Anchor = Drives::Anchor;

}  // namespace

std::string drive_entry_name(char letter) {
  std::string name(k_drive_entry_prefix);
  name += to_capital(letter);
  return name;
}

Drives::Drives(Os& os) : m_os(os) {
  for (const std::string& entry : os.environment()) {
    if (entry.size() < k_drive_entry_prefix.size() + 2 ||
        entry.compare(0, k_drive_entry_prefix.size(), k_drive_entry_prefix) !=
            0 ||
        entry[k_drive_entry_prefix.size() + 1] != '=') {
      continue;
    }
    const char letter = entry[k_drive_entry_prefix.size()];
    if (letter < 'A' || letter > 'Z') {
      continue;
    }
    const std::string value = entry.substr(k_drive_entry_prefix.size() + 2);
    FileStatus status;
    Drive& drive = m_mapped[letter - 'A'];
    if (!is_absolute_host_path(os, value) ||
        os.file_status(value, &status) != SysError::none ||
        !status.is_directory) {
      note(os,
           unusable_drive_entry_note(drive_entry_name(letter), value, letter));
      // Not the system's own drive either: a C: that was meant to be a
      // board's folder must not become the root of the file system.
      drive = Drive{};
      drive.refused = true;
      continue;
    }
    drive.refused = false;
    drive.root = without_final_slash(value);
    drive.device = status.device;
    drive.inode = status.inode;
  }
}

std::string Drives::root(char letter) const {
  const char capital = to_capital(letter);
  if (capital < 'A' || capital > 'Z') {
    return "";
  }
  const Drive& drive = m_mapped[capital - 'A'];
  if (drive.refused) {
    return "";
  }
  if (!drive.root.empty()) {
    return drive.root;
  }
  return m_os.drive_root(capital);
}

char Drives::mapped_drive_of(const FileStatus& folder) const {
  for (int i = 0; i < 26; ++i) {
    const Drive& drive = m_mapped[i];
    if (!drive.root.empty() && drive.device == folder.device &&
        drive.inode == folder.inode) {
      return static_cast<char>('A' + i);
    }
  }
  return 0;
}

bool Drives::any_mapped() const {
  for (const Drive& drive : m_mapped) {
    if (!drive.root.empty()) {
      return true;
    }
  }
  return false;
}

bool Drives::mapped(char letter) const {
  const char capital = to_capital(letter);
  return capital >= 'A' && capital <= 'Z' &&
         !m_mapped[capital - 'A'].root.empty();
}

bool is_missing_drive(const Status& failure) {
  return failure.cause() == FailureCause::drive_missing;
}

namespace {

// The mapped drive whose folder holds `directory` (the deepest such
// folder), with the part of `directory` below it as its current directory.
// Folders are told apart by identity: a mapped folder reached through a
// link still holds the directory the system names without it.
std::optional<Anchor> mapped_anchor(Os& os, const Drives& drives,
                                    const std::string& directory) {
  const std::size_t root_length = host_root_length(directory);
  std::vector<std::size_t> ends = {directory.size()};
  for (std::size_t i = directory.size(); i-- > root_length;) {
    if (directory[i] == '/') {
      ends.push_back(i);
    }
  }
  ends.push_back(root_length);
  for (std::size_t end : ends) {
    FileStatus status;
    if (os.file_status(directory.substr(0, end), &status) != SysError::none) {
      continue;
    }
    const char letter = drives.mapped_drive_of(status);
    if (letter != 0) {
      Anchor anchor;
      anchor.letter = letter;
      anchor.root = drives.root(letter);
      add_components(std::string_view(directory).substr(end), false,
                     &anchor.parts);
      return anchor;
    }
  }
  return std::nullopt;
}

// The shell's name for the working directory, when it names the same
// folder as the system's: a folder linked in below a drive's folder is
// named by the system where the link points, by the shell through the
// link. Only a plain absolute path is taken: ".." in it would be read
// one way by the shell and another by the system.
std::optional<std::string> shell_working_directory(Os& os) {
  constexpr std::string_view prefix = "PWD=";
  for (const std::string& entry : os.environment()) {
    if (entry.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    std::string pwd = entry.substr(prefix.size());
    if (!is_absolute_host_path(os, pwd)) {
      return std::nullopt;
    }
    std::size_t start = 0;
    while (start <= pwd.size()) {
      std::size_t end = pwd.find('/', start);
      if (end == std::string::npos) {
        end = pwd.size();
      }
      const std::string_view part =
          std::string_view(pwd).substr(start, end - start);
      if (part == "." || part == "..") {
        return std::nullopt;
      }
      start = end + 1;
    }
    FileStatus named;
    FileStatus here;
    if (os.file_status(pwd, &named) != SysError::none ||
        os.file_status(".", &here) != SysError::none ||
        named.device != here.device || named.inode != here.inode) {
      return std::nullopt;
    }
    return pwd;
  }
  return std::nullopt;
}

// The working directory's drive and directory: the deepest mapped folder
// that holds it (as the system or the shell names it), else a drive of the
// system's own whose root holds it, else C:. A mapped drive that does not
// hold the working directory stands at its root: its names never start
// from a host folder outside it.
std::optional<Anchor> anchor_of(Os& os, const Drives& drives,
                                const std::string& cwd) {
  if (drives.any_mapped()) {
    if (std::optional<Anchor> mapped = mapped_anchor(os, drives, cwd)) {
      return mapped;
    }
    if (const std::optional<std::string> pwd = shell_working_directory(os)) {
      if (std::optional<Anchor> mapped = mapped_anchor(os, drives, *pwd)) {
        return mapped;
      }
    }
  }
  const std::size_t root_length = host_root_length(cwd);
  Anchor current;
  current.root = cwd.substr(0, root_length);
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    const std::string system_root = os.drive_root(drive);
    if (!drives.mapped(drive) && !system_root.empty() &&
        equal_ignoring_case(system_root, current.root)) {
      current.letter = drive;
      break;
    }
  }
  if (drives.mapped(current.letter)) {
    current.root = drives.root(current.letter);
    current.outside = true;
    return current;
  }
  current.missing = drives.root(current.letter).empty();
  add_components(std::string_view(cwd).substr(root_length), false,
                 &current.parts);
  return current;
}

// Where a name on drive `letter` (0: none given) starts: the drive's root
// for a name from the root, else the current directory of the current
// drive, else the root of that other drive, whose current directory is
// not known.
Status start_of(const Drives& drives, char letter, bool from_root,
                Anchor* anchor) {
  // A drive and a name from its root need no working directory.
  if (letter != 0 && from_root) {
    anchor->letter = letter;
    anchor->root = drives.root(letter);
    return {};
  }
  const std::optional<Anchor>& current = drives.working_anchor();
  const char current_letter = current ? current->letter : 'C';
  if ((letter == 0 || letter == current_letter) && !from_root) {
    if (!current) {
      return Status::failed(
          FailureKind::path_not_found, k_no_working_directory,
          FailureCause::no_working_directory,
          name_refusal_reason(FailureCause::no_working_directory));
    }
    if (current->missing) {
      return Status::failed(FailureKind::device_unavailable, k_drive_missing,
                            FailureCause::drive_missing);
    }
    // A name typed as if from here must not land at a drive's root, in a
    // file the user never pointed at. A name with its drive given goes
    // where that drive's current directory (its root) puts it, as asked.
    if (current->outside && letter == 0) {
      return Status::failed(FailureKind::path_not_found, k_outside_drives,
                            FailureCause::outside_drives);
    }
    *anchor = *current;
    return {};
  }
  anchor->letter = letter == 0 ? current_letter : letter;
  anchor->root = drives.root(anchor->letter);
  if (anchor->root.empty()) {
    return Status::failed(FailureKind::device_unavailable, k_drive_missing,
                          FailureCause::drive_missing);
  }
  return {};
}

std::string dos_name_of(const Anchor& anchor) {
  std::string dos_name = std::string(1, anchor.letter) + ":\\";
  for (std::size_t i = 0; i < anchor.parts.size(); ++i) {
    if (i > 0) {
      dos_name += '\\';
    }
    for (char c : anchor.parts[i]) {
      dos_name += to_capital(c);
    }
  }
  return dos_name;
}

// The host path of the first `count` names of `anchor`, as spelt.
std::string spelt_path(const Anchor& anchor, std::size_t count) {
  std::string path = anchor.root;
  for (std::size_t i = 0; i < count; ++i) {
    path = join_host(path, anchor.parts[i]);
  }
  return path;
}

// Host names may be case-sensitive where DOS names are not: each name is
// looked up. Once a name on the way is missing, the rest keeps its
// spelling and the open reports the missing path.
//
// A path that is there as spelt, or whose folder is, is what the look at
// each name would find, name by name: each of its folders has the name as
// spelt. So it is looked at once, not once a name; only a name that is
// missing as spelt makes the names on the way be looked at one by one.
// `*resolved` gets the path, whether it exists, and the look at it.
void host_path_of(Os& os, const Anchor& anchor, ResolvedName* resolved) {
  const std::size_t count = anchor.parts.size();
  bool* const exists = &resolved->exists;
  FileStatus status;
  if (count > 0) {
    std::string whole = spelt_path(anchor, count);
    const SysError looked = os.link_status(whole, &status);
    if (looked == SysError::none) {
      *exists = true;
      resolved->looked = true;
      resolved->status = status;
      resolved->host_path = std::move(whole);
      return;
    }
    // A name that is missing from a folder that is there (`not_found`,
    // which the system tells from a missing folder on the way) needs no
    // second look at that folder.
    const std::string folder = spelt_path(anchor, count - 1);
    if (count == 1 || looked == SysError::not_found ||
        os.link_status(folder, &status) == SysError::none) {
      std::string entry;
      *exists = find_entry(os, folder, anchor.parts.back(), &entry, looked);
      resolved->looked = !*exists && looked == SysError::not_found;
      resolved->host_path =
          join_host(folder, *exists ? entry : anchor.parts.back());
      return;
    }
  }
  std::string path = anchor.root;
  bool found = true;
  for (const std::string& part : anchor.parts) {
    std::string entry;
    if (found && !find_entry(os, path, part, &entry)) {
      found = false;
    }
    path = join_host(path, found ? entry : part);
  }
  *exists = found;
  resolved->host_path = std::move(path);
}

}  // namespace

void Drives::find_working_directory() const {
  if (m_os.current_directory(&m_working_directory)) {
    m_working_anchor = anchor_of(m_os, *this, m_working_directory);
  } else {
    m_working_directory.clear();
  }
}

const std::optional<Drives::Anchor>& Drives::working_anchor() const {
  std::call_once(m_working_found, [this] { find_working_directory(); });
  return m_working_anchor;
}

const std::string& Drives::working_directory() const {
  std::call_once(m_working_found, [this] { find_working_directory(); });
  return m_working_directory;
}

char current_drive(Os&, const Drives& drives) {
  const std::optional<Anchor>& current = drives.working_anchor();
  return current ? current->letter : 'C';
}

char drive_of_name(Os& os, const Drives& drives, std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') {
    return to_capital(name[0]);
  }
  return current_drive(os, drives);
}

namespace {

// The DOS name of `name` and where it starts, without a look at the host;
// `*rest` gets what follows its drive.
Status dos_anchor_of(const Drives& drives, std::string_view name,
                     Anchor* anchor, std::string* dos_name,
                     std::string_view* rest) {
  if (name.empty()) {
    return Status::failed(FailureKind::bad_file_name_or_number, k_name_empty,
                          FailureCause::name_empty,
                          name_refusal_reason(FailureCause::name_empty));
  }
  *rest = name;
  char letter = 0;
  if (name.size() >= 2 && name[1] == ':') {
    letter = to_capital(name[0]);
    if (!is_drive_letter(letter) || drives.root(letter).empty()) {
      return Status::failed(FailureKind::device_unavailable, k_drive_missing,
                            FailureCause::drive_missing);
    }
    *rest = name.substr(2);
  }
  for (char c : *rest) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_bad_name_byte(byte)) {
      return Status::failed(
          FailureKind::bad_file_name, k_name_bad_character,
          FailureCause::name_bad_character,
          name_refusal_reason(FailureCause::name_bad_character, byte));
    }
  }

  const bool from_root = !rest->empty() && is_separator(rest->front());
  if (Status started = start_of(drives, letter, from_root, anchor);
      !started.ok()) {
    return started;
  }
  add_components(*rest, true, &anchor->parts);

  *dos_name = dos_name_of(*anchor);
  if (dos_name->size() > k_max_resolved_length) {
    return Status::failed(FailureKind::bad_file_name, k_name_too_long,
                          FailureCause::name_too_long,
                          name_refusal_reason(FailureCause::name_too_long, 0,
                                              k_max_resolved_length));
  }
  return {};
}

}  // namespace

Status resolve_name(Os& os, const Drives& drives, std::string_view name,
                    ResolvedName* resolved) {
  Anchor anchor;
  ResolvedName result;
  std::string_view rest;
  if (Status named = dos_anchor_of(drives, name, &anchor, &result.dos_name,
                                   &rest);
      !named.ok()) {
    return named;
  }
  host_path_of(os, anchor, &result);
  // A name that ends in a separator names a directory: keep the separator,
  // so that a file given that way fails at the open as a missing path.
  if (!anchor.parts.empty() && !rest.empty() && is_separator(rest.back())) {
    result.host_path += '/';
    result.looked = false;
  }
  *resolved = std::move(result);
  return {};
}

Status resolve_dos_name(const Drives& drives, std::string_view name,
                        std::string* dos_name) {
  Anchor anchor;
  std::string_view rest;
  return dos_anchor_of(drives, name, &anchor, dos_name, &rest);
}

OpenAttempt refused_name_attempt(Os& os, const Drives& drives,
                                 std::string_view name, const Status& failure) {
  OpenAttempt attempt;
  // What the note on a refused drive names: the drive and the entry that
  // maps it, and for a name refused outside every mapped folder, where the
  // user stands and where the name would have gone.
  if (is_missing_drive(failure) ||
      failure.cause() == FailureCause::outside_drives) {
    attempt.drive = drive_of_name(os, drives, name);
    attempt.drive_entry = drive_entry_name(attempt.drive);
  }
  if (failure.cause() == FailureCause::outside_drives) {
    attempt.working_directory = drives.working_directory();
    attempt.drive_folder = drives.root(attempt.drive);
  }
  return attempt;
}

}  // namespace veldrix
