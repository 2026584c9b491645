#include "services/file_names.h"

#include <cstddef>
#include <string>
#include <vector>

#include "services/failures.h"

namespace veldrix {

namespace {

// Step codes of name resolution: segment 1200h, shared with the line
// files, offsets 0100h and up (the line files use those below).
constexpr std::uint16_t k_segment = 0x1200;
constexpr StepCode k_name_empty{k_segment, 0x0110};
constexpr StepCode k_drive_missing{k_segment, 0x0120};
constexpr StepCode k_name_bad_character{k_segment, 0x0130};
constexpr StepCode k_name_too_long{k_segment, 0x0140};

// The longest resolved name, drive and root included.
constexpr std::size_t k_max_resolved_length = 129;

bool is_separator(char c) { return c == '\\' || c == '/'; }

char to_capital(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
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

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_capital(a[i]) != to_capital(b[i])) {
      return false;
    }
  }
  return true;
}

// Splits at `/` (the working directory) or at both separators (a given
// name), resolving "." and ".." in the text. ".." at the root stays there.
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

// The entry of `directory` to use for `part`: the spelling given when it
// exists, else an entry equal to it without regard to ASCII letter case.
// When several entries differ only in case, the smallest byte string wins,
// so the choice does not depend on the order the directory lists them in.
// False when there is no such entry (or it cannot be looked at).
bool find_entry(Os& os, const std::string& directory, const std::string& part,
                std::string* entry) {
  std::string spelt = directory == "/" ? "/" + part : directory + "/" + part;
  FileStatus status;
  SysError error = os.link_status(spelt, &status);
  if (error == SysError::none) {
    *entry = part;
    return true;
  }
  if (error != SysError::not_found) {
    return false;
  }
  std::vector<std::string> names;
  if (os.list_directory(directory, &names) != SysError::none) {
    return false;
  }
  bool found = false;
  for (const std::string& name : names) {
    if (equal_ignoring_case(name, part) && (!found || name < *entry)) {
      *entry = name;
      found = true;
    }
  }
  return found;
}

}  // namespace

ResolvedName resolve_name(Os& os, std::string_view name) {
  if (name.empty()) {
    raise_failure(FailureKind::bad_file_name_or_number, k_name_empty);
  }
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    // Drive C: is the root of the file system; no other drive is there.
    if (name[0] != 'C' && name[0] != 'c') {
      raise_failure(FailureKind::device_unavailable, k_drive_missing);
    }
    rest = name.substr(2);
  }
  for (char c : rest) {
    if (is_bad_name_byte(static_cast<unsigned char>(c))) {
      raise_failure(FailureKind::bad_file_name, k_name_bad_character);
    }
  }

  std::vector<std::string> parts;
  if (rest.empty() || !is_separator(rest.front())) {
    add_components(os.current_directory(), false, &parts);
  }
  add_components(rest, true, &parts);

  ResolvedName resolved;
  resolved.dos_name = "C:\\";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      resolved.dos_name += '\\';
    }
    for (char c : parts[i]) {
      resolved.dos_name += to_capital(c);
    }
  }
  if (resolved.dos_name.size() > k_max_resolved_length) {
    raise_failure(FailureKind::bad_file_name, k_name_too_long);
  }

  // POSIX names are case-sensitive where DOS names are not: look each name
  // up. Once a name on the way is missing, the rest keeps its spelling and
  // the open reports the missing path.
  std::string path = "/";
  bool found = true;
  for (const std::string& part : parts) {
    std::string entry;
    if (found && !find_entry(os, path, part, &entry)) {
      found = false;
    }
    if (path.size() > 1) {
      path += '/';
    }
    path += found ? entry : part;
  }
  // A name that ends in a separator names a directory: keep the separator,
  // so that a file given that way fails at the open as a missing path.
  if (!parts.empty() && !rest.empty() && is_separator(rest.back())) {
    path += '/';
  }
  resolved.posix_path = std::move(path);
  resolved.exists = found;
  return resolved;
}

}  // namespace veldrix
