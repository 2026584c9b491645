#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "files/background_copy.h"
#include "files/file_names.h"
#include "files/folder_flushes.h"
#include "files/numbered_backups.h"
#include "values/failures.h"

namespace veldrix {

class Os;
class Console;
class Drives;
class Keyboard;
struct FileStatus;

// The longest command line handed to the interpreter.
inline constexpr int k_max_command_line = 124;

// What the caller asks of one command beyond its line.
struct CommandTerms {
  // The status the COPY's destination must still have when it is
  // replaced (see `CopyTerms`). With an external interpreter it is tested
  // just before the command is handed over.
  const FileStatus* destination_must_be = nullptr;
  // The built-in COPY may put its destination in place on a thread of its
  // own; the next command, and `wait_for_background_copy`, wait for it.
  bool finish_in_background = false;
  // The file a COPY replaces is set aside under a hidden name until the
  // caller says what becomes of it (`end_set_aside`): the built-in COPY
  // sets it aside just before it puts its copy in place (see `CopyTerms`);
  // for an external interpreter, whose COPY writes over its destination in
  // place, it is moved aside before the command is handed over.
  bool set_aside_replaced = false;
  // The built-in COPY runs while a COPY in the background ends, and waits
  // for it only just before its own rename; it fails, saying nothing,
  // when that one failed (`wait_for_background_copy` then tells).
  bool overlaps_background = false;
  // The file whose owner and group a COPY's new destination takes where
  // they may be given (see `CopyTerms`); an external COPY's destination is
  // given them once the command has succeeded.
  const FileStatus* owner_from = nullptr;
  // Runs just before the COPY replaces its destination: for the built-in
  // COPY after a COPY in the background it overlaps is in place, for an
  // external one before it is handed the line. False makes the COPY fail
  // without a report of its own: the caller has said why.
  std::function<bool()> before_replace;
  // The COPY's source is the caller's own file (see `CopyTerms`): the
  // built-in COPY may put that file itself in place, and a DEL of it that
  // comes next then finds it gone and succeeds, removing nothing. An
  // external COPY is handed its line as always.
  OwnFile* own_source = nullptr;
  // The built-in COPY's destination folder may be flushed later (see
  // `CopyTerms`); an external COPY flushes as it does.
  FolderFlushes* flush_folder_later = nullptr;
};

// The value of the first environment entry spelt exactly "COMSPEC=": the
// external interpreter to run; none for the built-in one, also when that
// value names the system's own interpreter (`Os::is_system_interpreter`).
std::optional<std::string> external_interpreter(Os& os);

// Runs command lines. With an environment entry "COMSPEC=" (spelt so, the
// first such entry) its value names a program, run as a child with the
// arguments "/C" and the command line; exit status 0 is success. Without
// it, the built-in interpreter runs "COPY source destination" and
// "DEL path" (each optionally followed by redirection words such as
// ">NUL") in this process, resolving names as the channel opens do, and
// reports failures on standard error; anything else fails with "Bad
// command or file name". It never starts a shell.
class CommandInterpreter {
 public:
  CommandInterpreter(Os& os, const Drives& drives, Console& console,
                     Keyboard& keyboard);

  // The external interpreter that runs the commands (`external_interpreter`
  // when this one was made: the run's environment does not change); none
  // for the built-in one.
  const std::optional<std::string>& external() const { return m_external; }

  // Runs `command_line` and waits for it (a COPY in the background waits
  // for nothing but its first steps). Done when the command succeeded,
  // with the report it gave, if any; failed, with its report, when it did
  // not (the report is on standard error already). Two failures have a
  // cause of their own: a line longer than `k_max_command_line` is not run
  // at all (`command_too_long`), and an interpreter that cannot be started
  // (`interpreter_not_started`, "Out of memory" or "Illegal function
  // call", said on standard error) is one whose caller stops the run in
  // the fatal error stop.
  Status run_command(std::string_view command_line,
                     const CommandTerms& terms = {});

  // Says how a COPY in the background ends and lets it end while the
  // caller goes on; the first word counts.
  void finish_background_copy(BackgroundEnd end);
  // Waits for a COPY still being put in place and ends it as `end` says
  // (unless said already). Failed, with its report (on standard error
  // already), when it failed: its destination is then as it was. Done when
  // none was waiting.
  Status wait_for_background_copy(
      BackgroundEnd end = BackgroundEnd::keep_existing);

  // What becomes of the file that the last COPY with `set_aside_replaced`
  // set aside, once the work it was set aside for is over or given up:
  // with `work_done`, it is kept as the next numbered backup of its name
  // where `keep` asks for one, and else removed; without, it takes its
  // name again, in place of what the COPY put there. A COPY still being
  // put in place is finished first (kept as it is, without `work_done`).
  // A failure is said on standard error; the file then stays set aside,
  // for a later run to keep. Nothing when nothing is set aside.
  // `*kept_as` (when given) gets the host path of the numbered backup it
  // became, and is left as it was when it became none.
  // A numbered backup it becomes takes the owner and group of `owner`
  // where they may be given.
  void end_set_aside(bool work_done, KeepReplaced keep = KeepReplaced::no,
                     std::string* kept_as = nullptr,
                     const FileStatus* owner = nullptr);

 private:
  Status execute_builtin(std::string_view command_line,
                         const CommandTerms& terms, const std::string& renamed);
  Status copy(std::string_view source, std::string_view destination,
              const CommandTerms& terms);
  Status remove(std::string_view word, const std::string& renamed);
  Status resolve(std::string_view word, ResolvedName* resolved);
  Status destination_unchanged(std::string_view command_line,
                               const FileStatus& must_be);
  Status set_aside_destination(std::string_view command_line);
  void give_destination_owner(std::string_view command_line,
                              const FileStatus& owner);
  void report(const std::string& line);

  Os& m_os;
  const Drives& m_drives;
  Console& m_console;
  Keyboard& m_keyboard;
  std::optional<std::string> m_external;
  BackgroundCopy m_background;
  // A COPY in the background whose end is not yet told.
  bool m_background_unreported = false;
  // The file a COPY set aside, its own path, and its word.
  struct SetAside {
    std::string aside;
    std::string path;
    std::string word;
  };
  std::optional<SetAside> m_set_aside;
  // The COPY in the background sets aside the file it replaces, and the
  // name it was told to replace.
  bool m_background_sets_aside = false;
  std::string m_background_path;
  std::string m_background_word;
  // The DOS name of the source that the last command, a COPY, put in place
  // itself; empty when it did not.
  std::string m_renamed_source;
};

}  // namespace veldrix
