#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/replacing_copy.h"
#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// The history a run keeps of a FileDir: its `.BAK` (the FileDir as it was
// before the last run that changed it) and the numbered names of that
// `.BAK`, `.BAK.~N~` (the states kept before it, a higher N newer), as a
// sysop looks at them and puts one back.

// One backup.
struct Backup {
  // 0 for the `.BAK` itself, N for `.BAK.~N~`.
  int number = 0;
  std::string host_path;
  // As `file_status` gives it: the size, and the time it was saved.
  FileStatus status;
};

// The N of the folder entry `entry` when it is `name` + ".~N~" in any
// letter case, N of one to nine digits and not 0; 0 when it is no such
// name.
int backup_number(std::string_view entry, std::string_view name);

// The backups of the `.BAK` at host path `backup_path`: that file, where
// it is one, and every plain file beside it whose name is a numbered name
// of it in any letter case (a run on a name typed in other letters finds
// them all the same), newest first: by the time each was saved, and at
// one time the `.BAK` first, then the higher number. Fails with the
// error of the listing when the folder cannot be listed.
SysError find_backups(Os& os, const std::string& backup_path,
                      std::vector<Backup>* backups);

// `path` with its last name in the letters of the folder's entry that is
// that name in any letter case, where no entry is it letter for letter: a
// system that finds names in any case hands back the letters it was
// given, and a numbered name made beside the file is spelt as the file is.
std::string spelt_as_listed(Os& os, const std::string& path);

// The highest N among the numbered names of the `.BAK` at `backup_path`
// in any letter case, whatever each name holds; 0 when there is none.
int highest_backup_number(Os& os, const std::string& backup_path);

// Counts lines by the byte rules a pass reads them by: CR LF, a CR alone
// and an LF alone each end a line, the bytes after the last line end are
// one more, and a Ctrl-Z ends the text. The bytes may come in pieces of
// any size; only the counts are kept.
class LineCounter {
 public:
  void add(std::string_view bytes);
  std::uint64_t lines() const { return m_lines; }

 private:
  std::uint64_t m_lines = 0;
  bool m_line_open = false;  // bytes of a line without its end so far
  bool m_after_cr = false;   // an LF next belongs to the CR before it
  bool m_ended = false;      // a Ctrl-Z was met
};

// What reading a backup found.
struct BackupRead {
  std::uint64_t lines = 0;
  // Its bytes are those of the file it was compared with.
  bool same = false;
};

// Reads the file at `path` once, from its first byte to its last, counting
// its lines and comparing its bytes with those of the file at
// `compare_path` (none where that is empty). Memory stays the same on any
// size. Failed, with a report naming `word` (or `compare_word`), when a
// file could not be read.
Status read_backup(Os& os, const std::string& path, std::string_view word,
                   const std::string& compare_path,
                   std::string_view compare_word, BackupRead* read);

// Whether the files at `a` and `b` hold the same bytes (two names of one
// file do); false where either cannot be read.
bool same_bytes(Os& os, const std::string& a, const std::string& b);

// Keeps the file at host path `file` under the next numbered name of the
// `.BAK` at host path `backup_path`: `backup_path.~N~`, N one more than the
// highest there in any letter case. It is made under a hidden name first
// (a second name of the file where the file system has them and `file` is
// a plain file, not a link; else a copy), which then takes the numbered
// name by a move that never replaces anything: a name another program
// takes meanwhile is passed over for the next. `kept_path` gets the host
// path and `kept_word` `backup_word` (the command line's word for
// `backup_path`) with the number. Failed, with a report, when it was not
// kept.
Status keep_as_next_backup(Os& os, const std::string& file,
                           std::string_view file_word,
                           const std::string& backup_path,
                           std::string_view backup_word, std::string* kept_path,
                           std::string* kept_word);

// Copies `names.source_path` to `names.destination_path` where no file has
// that name, and never over one that takes it meanwhile: the copy is made
// under a hidden name and then moved there by a move that replaces
// nothing. Failed, with a report, when it was not made; done with a report
// when its folder could not be flushed, as `copy_file` says it.
Status copy_as_new(Os& os, const CopyNames& names);

}  // namespace veldrix
