#include "files/backup_history.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/hidden_names.h"
#include "files/new_file.h"
#include "files/numbered_backups.h"
#include "files/replacing_copy.h"
#include "reports/command_messages.h"
#include "reports/failure_kinds.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

// How many taken numbered names a kept backup passes over before it gives
// up: another run may keep one at the same moment.
constexpr int k_numbered_name_tries = 100;
// The block in which a backup is read and compared.
constexpr std::size_t k_read_block = 256 * 1024;

constexpr char k_cr = '\r';
constexpr char k_lf = '\n';
constexpr char k_ctrl_z = '\x1a';

// Reads until `size` bytes are in `buffer` or the data ends.
SysError read_full(Os& os, int handle, char* buffer, std::size_t size,
                   std::size_t* got) {
  *got = 0;
  while (*got < size) {
    std::size_t piece = 0;
    const SysError error =
        os.read_file(handle, buffer + *got, size - *got, &piece);
    if (error != SysError::none) {
      return error;
    }
    if (piece == 0) {
      break;
    }
    *got += piece;
  }
  return SysError::none;
}

}  // namespace

int backup_number(std::string_view entry, std::string_view name) {
  return numbered_suffix(entry, name, true);
}

SysError find_backups(Os& os, const std::string& backup_path,
                      std::vector<Backup>* backups) {
  backups->clear();
  const std::string directory = directory_of(backup_path);
  const std::string name = last_name_of(backup_path);
  std::vector<std::string> entries;
  const SysError error =
      os.list_directory(directory.empty() ? "." : directory, &entries);
  if (error != SysError::none) {
    return error;
  }
  Backup backup;
  if (os.file_status(backup_path, &backup.status) == SysError::none &&
      backup.status.is_regular) {
    backup.host_path = backup_path;
    backups->push_back(backup);
  }
  for (const std::string& entry : entries) {
    const int number = backup_number(entry, name);
    if (number == 0) {
      continue;
    }
    backup.number = number;
    backup.host_path = directory + entry;
    if (os.file_status(backup.host_path, &backup.status) == SysError::none &&
        backup.status.is_regular) {
      backups->push_back(backup);
    }
  }
  std::sort(backups->begin(), backups->end(),
            [](const Backup& a, const Backup& b) {
              if (a.status.mtime_ns != b.status.mtime_ns) {
                return a.status.mtime_ns > b.status.mtime_ns;
              }
              if ((a.number == 0) != (b.number == 0)) {
                return a.number == 0;
              }
              return a.number > b.number;
            });
  return SysError::none;
}

std::string spelt_as_listed(Os& os, const std::string& path) {
  const std::string directory = directory_of(path);
  const std::string name = last_name_of(path);
  std::vector<std::string> entries;
  if (os.list_directory(directory.empty() ? "." : directory, &entries) !=
      SysError::none) {
    return path;
  }
  const std::string* spelt = nullptr;
  for (const std::string& entry : entries) {
    if (entry == name) {
      return path;
    }
    if (spelt == nullptr && equal_ignoring_case(entry, name)) {
      spelt = &entry;
    }
  }
  return spelt == nullptr ? path : directory + *spelt;
}

int highest_backup_number(Os& os, const std::string& backup_path) {
  const std::string directory = directory_of(backup_path);
  const std::string name = last_name_of(backup_path);
  std::vector<std::string> entries;
  // A folder that cannot be listed counts as holding none: the move that
  // takes a numbered name never replaces one that is there after all.
  (void)os.list_directory(directory.empty() ? "." : directory, &entries);
  int highest = 0;
  for (const std::string& entry : entries) {
    highest = std::max(highest, backup_number(entry, name));
  }
  return highest;
}

void LineCounter::add(std::string_view bytes) {
  for (const char byte : bytes) {
    if (m_ended) {
      return;
    }
    if (byte == k_ctrl_z) {
      m_ended = true;
      return;
    }
    if (m_after_cr) {
      m_after_cr = false;
      if (byte == k_lf) {
        continue;
      }
    }
    if (!m_line_open) {
      ++m_lines;
      m_line_open = true;
    }
    if (byte == k_cr || byte == k_lf) {
      m_line_open = false;
      m_after_cr = byte == k_cr;
    }
  }
}

Status read_backup(Os& os, const std::string& path, std::string_view word,
                   const std::string& compare_path,
                   std::string_view compare_word, BackupRead* read) {
  *read = BackupRead{};
  OpenFile backup(os);
  SysError error = os.open_read(path, backup.out());
  FileStatus backup_status;
  if (error == SysError::none) {
    error = os.handle_status(backup.handle(), &backup_status);
  }
  if (error != SysError::none) {
    return refused(error, word);
  }
  // The bytes are compared only where they can be the same: two names of
  // one file are, two sizes are not.
  OpenFile other(os);
  bool comparing = false;
  bool same = false;
  if (!compare_path.empty()) {
    FileStatus other_status;
    error = os.open_read(compare_path, other.out());
    if (error == SysError::none) {
      error = os.handle_status(other.handle(), &other_status);
    }
    if (error != SysError::none) {
      return refused(error, compare_word);
    }
    same = other_status.size == backup_status.size;
    comparing = same && !same_file(other_status, backup_status);
  }
  // Not filled in: the pages a short file never reaches are never touched.
  const std::unique_ptr<char[]> block(new char[k_read_block]);
  const std::unique_ptr<char[]> other_block(comparing ? new char[k_read_block]
                                                      : nullptr);
  LineCounter counter;
  for (;;) {
    std::size_t got = 0;
    error = os.read_file(backup.handle(), block.get(), k_read_block, &got);
    if (error != SysError::none) {
      return refused(error, word);
    }
    if (comparing) {
      std::size_t other_got = 0;
      error = read_full(os, other.handle(), other_block.get(),
                        got == 0 ? 1 : got, &other_got);
      if (error != SysError::none) {
        return refused(error, compare_word);
      }
      if (other_got != got ||
          std::memcmp(block.get(), other_block.get(), got) != 0) {
        same = false;
        comparing = false;
      }
    }
    if (got == 0) {
      break;
    }
    counter.add(std::string_view(block.get(), got));
  }
  read->lines = counter.lines();
  read->same = same;
  return {};
}

bool same_bytes(Os& os, const std::string& a, const std::string& b) {
  BackupRead read;
  return read_backup(os, a, "", b, "", &read).ok() && read.same;
}

namespace {

// Copies `file` to a hidden name of its own beside `beside` (the last name
// a hidden file is named after), never over another file; `*made` gets
// its host path. With `may_link`, a plain file gets a second name, which
// costs no bytes; a file system without them, or a link, gets a copy.
Status copy_to_hidden(Os& os, const std::string& file, std::string_view word,
                      const std::string& beside, bool may_link,
                      std::string* made) {
  FileStatus status;
  SysError error = os.link_status(file, &status);
  if (error != SysError::none) {
    return refused(error, word);
  }
  const std::string directory = directory_of(beside);
  const std::string name = last_name_of(beside);
  for (unsigned number = 1; number <= k_numbered_name_tries; ++number) {
    *made = directory + hidden_name(name, HiddenKind::aside, number);
    FileStatus taken;
    if (os.link_status(*made, &taken) != SysError::not_found) {
      continue;
    }
    // A second name of a link would be a link: the file it leads to is
    // replaced next, and what is kept must keep its bytes.
    if (may_link && status.is_regular) {
      error = os.link_file(file, *made);
      if (error == SysError::exists) {
        continue;
      }
      if (error == SysError::none) {
        return {};
      }
    }
    const CopyNames names{file, *made, word, word};
    return copy_file(os, names, CopyTerms{});
  }
  return refused(SysError::exists, word);
}

}  // namespace

Status keep_as_next_backup(Os& os, const std::string& file,
                           std::string_view file_word,
                           const std::string& backup_path,
                           std::string_view backup_word, std::string* kept_path,
                           std::string* kept_word) {
  std::string hidden;
  const Status copied =
      copy_to_hidden(os, file, file_word, backup_path, true, &hidden);
  if (!copied.ok()) {
    return copied;
  }
  // The numbered name is taken by a move that never replaces a file; the
  // numbers are counted in any letter case, so no spelling of one is
  // passed by.
  const int highest = highest_backup_number(os, backup_path);
  SysError error = SysError::exists;
  for (int tries = 1;
       tries <= k_numbered_name_tries && error == SysError::exists; ++tries) {
    const std::string suffix = ".~" + std::to_string(highest + tries) + "~";
    *kept_path = backup_path + suffix;
    *kept_word = std::string(backup_word) + suffix;
    error = os.move_file(hidden, *kept_path);
  }
  if (error != SysError::none) {
    // A hidden copy that stays is an old file set aside, which the next
    // pass keeps or sweeps.
    (void)os.remove_file(hidden);
    return refused(error, *kept_word);
  }
  return {};
}

Status copy_as_new(Os& os, const CopyNames& names) {
  std::string hidden;
  // Bytes of their own: a second name of the backup would let a writer of
  // the FileDir write the backup too.
  const Status copied = copy_to_hidden(os, names.source_path, names.source_word,
                                       names.destination_path, false, &hidden);
  if (!copied.ok()) {
    return copied;
  }
  SysError error = os.move_file(hidden, names.destination_path);
  if (error != SysError::none) {
    // A hidden copy that stays is an old file set aside, which the next
    // pass keeps or sweeps.
    (void)os.remove_file(hidden);
    return refused(error, names.destination_word);
  }
  // As the copy says it: done, but the move may not outlast a crash.
  const std::string directory = directory_of(names.destination_path);
  error = os.sync_directory(directory.empty() ? "." : directory);
  if (error != SysError::none && error != SysError::unsupported) {
    return Status::done(
        with_name(k_directory_not_flushed, names.destination_word));
  }
  return {};
}

}  // namespace veldrix
