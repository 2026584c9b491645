#include "run/filedir_pass.h"

#include <algorithm>
#include <string>

#include "clean/record_rules.h"
#include "files/channels.h"
#include "files/file_names.h"
#include "files/folder_listings.h"
#include "files/side_files.h"
#include "interp/command_interpreter.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "reports/read_facts.h"
#include "run/earlier_backups.h"
#include "run/pass_commands.h"
#include "run/pass_loop.h"
#include "terminal/console.h"
#include "terminal/keyboard.h"
#include "values/failures.h"

namespace veldrix {

namespace {

constexpr int k_escape = 27;

// The locks a pass holds until it ends.
struct PassLocks {
  FileLock filedir;
  FileLock temp;
};

// Deletes the temporary file at the end of a pass. One that stays is the
// next pass's to replace, and the interpreter has said why.
void delete_temp(RunContext& run, const FilePass& pass) {
  (void)interpret(run, delete_command(pass.temp_path.view()));
}

void report_copy_back_failure(Console& console, const FilePass& pass) {
  report_file_error(
      console, {"ERROR! Could not copy temporary file '", pass.temp_path.view(),
                "' back to '", pass.filedir_path.view()});
}

void report_backup_failure(Console& console, const FilePass& pass) {
  report_file_error(console, {"ERROR! Could not create backup file '",
                              pass.backup_path.view()});
}

// The pass is given up where it stands; the end of the run closes the
// channels, so the temporary file keeps what was written. The way to feed
// keys is the one the user's shell has: cmd and PowerShell have no `yes`.
PassResult stop_as_input_ran_out(RunContext& run, const FilePass& pass) {
  note(run.os,
       "standard input ran out during the pass over " +
           quoted(pass.filedir_path.view()) + ": it is left unchanged, " +
           quoted(pass.temp_path.view()) +
           " beside it holds only part of its lines; each line reads one "
           "key from standard input (feed it with: " +
           (run.os.shells_are_posix()
                ? "yes | veldrix ...)"
                : "type KEYS.TXT | veldrix ..., KEYS.TXT a file of spaces)"));
  run.last_pass.reason = "standard input ran out; it is unchanged";
  return PassResult::input_ran_out;
}

PassResult abort_on_escape(Console& console) {
  console.beep();
  console.print_line("<ESC> key detected - Program Aborted!");
  return PassResult::aborted;
}

// Whether another program or run holds a write lock on a part of the
// FileDir or of its temporary file: it may be writing them, and a pass
// that went on would replace what it writes. Said in a note.
bool locked_by_others(RunContext& run, const FilePass& pass,
                      const PassLocks& locks) {
  std::uint64_t start = 0;
  std::string_view held;
  if (locks.filedir.find_others_write_lock(&start) == SysError::locked) {
    held = pass.filedir_path.view();
  } else if (locks.temp.find_others_write_lock(&start) == SysError::locked) {
    held = pass.temp_path.view();
  } else {
    return false;
  }
  note(run.os, foreign_write_lock_note(held, start));
  run.last_pass.reason = "another program or run holds a write lock on " +
                         quoted(held) + "; it is unchanged, and " +
                         quoted(pass.temp_path.view()) +
                         " keeps its cleaned lines";
  return true;
}

KeepReplaced keep_replaced(BackupControl control) {
  switch (control) {
    case BackupControl::simple:
      break;
    case BackupControl::numbered:
      return KeepReplaced::numbered;
    case BackupControl::existing:
      return KeepReplaced::existing;
  }
  return KeepReplaced::no;
}

// Closes both files and puts the cleaned lines in place of the FileDir:
// the built-in copy back puts the temporary file itself there, flushed,
// where a rename can serve, and writes a copy of it elsewhere.
// The temporary file is deleted only after a copy back that succeeded, so
// the cleaned lines are never lost; the copy back itself refuses to
// replace a FileDir that another program changed since the pass opened
// it, so nothing that program wrote is lost either.
//
// The backup replaces an existing one only when the FileDir is replaced.
// The built-in copy back puts it in place just before its own rename, once
// the FileDir was found unchanged, so that it is whole on disk first; the
// old backup is set aside until the FileDir's rename is done, and takes
// its name again when that fails. It then becomes a numbered backup where
// the backup control asks for one, and else goes. A missing backup is made
// whatever becomes of the FileDir.
//
// A pass whose temporary file holds the FileDir's own bytes (`unchanged`)
// leaves the FileDir as it is, inode and time and all, so the board sees
// nothing happen, and an existing backup too, which keeps its history for
// the nights that do change something. The built-in interpreter is asked
// to do so; an external one is handed the commands as they always were.
//
// A FileDir with text after the Ctrl-Z that ended its lines is not
// replaced at all: its lines are all the temporary file can hold, and the
// rest would be lost. The pass ends as a copy back that failed, its
// temporary file kept, and an existing backup with it.
PassResult finish_filedir(RunContext& run, const RunOptions& options,
                          FilePass& pass, const PassLocks& locks,
                          bool unchanged) {
  const FileStatus opened = run.channels.opened_status(k_filedir_channel);
  const ReadFacts& facts = run.channels.look_past_end(k_filedir_channel);
  const bool text_lost = facts.text_past_end;
  const std::string lost_reason = text_lost ? text_past_end_reason(facts) : "";
  const bool leave_alone = text_lost || (unchanged && facts.verbatim() &&
                                         !run.interpreter.external());
  run.channels.close_channel(k_filedir_channel);
  run.channels.close_channel(k_temp_channel);
  // The temporary file is the pass's own, written and held locked by it:
  // the built-in copy back may put that file itself in place, flushed,
  // rather than a copy of it.
  OwnFile own_temp;
  if (locks.temp.held() &&
      run.os.handle_status(locks.temp.handle(), &own_temp.written) ==
          SysError::none) {
    own_temp.handle = locks.temp.handle();
  }

  // Another program that has locked a part of the FileDir or the
  // temporary file for writing since the pass began may be writing it:
  // neither the backup nor the FileDir is replaced, and the cleaned lines
  // stay in the temporary file. Looked at just before the backup is put
  // in place, and again just before the FileDir's rename.
  bool held = false;
  Status copied;
  if (!leave_alone) {
    CommandTerms terms;
    terms.destination_must_be = &opened;
    terms.overlaps_background = true;
    terms.flush_folder_later = run.folder_flushes;
    if (own_temp.handle >= 0) {
      terms.own_source = &own_temp;
    }
    terms.before_replace = [&] {
      held = locked_by_others(run, pass, locks);
      return !held;
    };
    copied = interpret(
        run, copy_command(pass.temp_path.view(), pass.filedir_path.view()),
        terms);
  }
  const bool replaced = !leave_alone && copied.ok();
  // Put in place by the copy back already where it replaced the FileDir.
  const Status backed_up =
      run.interpreter.wait_for_background_copy(BackgroundEnd::keep_existing);
  // A numbered backup the old one becomes follows the FileDir's owner too.
  run.interpreter.end_set_aside(replaced, keep_replaced(options.backup_control),
                                &run.last_pass.kept_as, &opened);
  if (!backed_up.ok()) {
    report_backup_failure(run.console, pass);
    run.last_pass.reason = "its backup " + quoted(pass.backup_path.view()) +
                           " was not made: " + interpreter_said(backed_up);
    delete_temp(run, pass);
    return PassResult::copy_failed;
  }
  if (text_lost) {
    report_copy_back_failure(run.console, pass);
    note(run.os, quoted(pass.filedir_path.view()) + " is left as it is: " +
                     lost_reason + "; its cleaned lines are in " +
                     quoted(pass.temp_path.view()));
    run.last_pass.reason = "it is left as it is: " + lost_reason + " (" +
                           quoted(pass.temp_path.view()) +
                           " keeps its cleaned lines)";
    return PassResult::copy_failed;
  }
  if (!copied.ok()) {
    report_copy_back_failure(run.console, pass);
    if (held) {
      return PassResult::copy_failed;
    }
    run.last_pass.reason = "its cleaned lines were not copied back (" +
                           quoted(pass.temp_path.view()) +
                           " keeps them): " + interpreter_said(copied);
    return PassResult::copy_failed;
  }
  delete_temp(run, pass);
  run.last_pass.replaced = !leave_alone;
  return PassResult::finished;
}

// The run's end of the line loop: a key polled before every line, and the
// lines kept written to the temporary file.
class TempFileSink {
 public:
  explicit TempFileSink(RunContext& run) : m_run(run) {}

  bool go_on() {
    m_poll = m_run.keyboard.poll_key();
    return !m_poll.input_ran_out && m_poll.key != k_escape;
  }
  void read(std::string_view) {}
  void kept(std::string_view written, bool) {
    m_run.channels.write_line(k_temp_channel, written);
  }
  void dropped() {}

  // What stopped the loop.
  const KeyPoll& last_poll() const { return m_poll; }

 private:
  RunContext& m_run;
  KeyPoll m_poll;
};

PassResult run_lines(RunContext& run, const RunOptions& options,
                     FilePass& pass, const PassLocks& locks,
                     ListingSteps& steps) {
  TempFileSink sink(run);
  const LoopEnd end =
      run_line_loop(run.channels, options, pass, run.totals, sink);
  if (!end.stopped) {
    steps.next();
    return finish_filedir(run, options, pass, locks, end.unchanged);
  }
  PassResult result;
  if (sink.last_poll().input_ran_out) {
    result = stop_as_input_ran_out(run, pass);
  } else {
    run.last_pass.reason = "Escape was pressed; it is unchanged";
    result = abort_on_escape(run.console);
  }
  // A pass that stops leaves its FileDir as it was, and so an existing
  // backup: the new one is dropped, or the old one takes its name again.
  run.interpreter.end_set_aside(false);
  return result;
}

}  // namespace

void report_file_error(Console& console,
                       std::initializer_list<std::string_view> pieces) {
  console.beep();
  for (std::string_view piece : pieces) {
    console.print_text(piece);
  }
  console.print_line("'");
  console.print_line("");
}

std::string explain_open_failure(Os& os, const Status& failure,
                                 std::string_view name,
                                 const OpenAttempt& attempt) {
  const OpenFailureNote said = open_failure_note(failure, name, attempt);
  if (!said.line.empty()) {
    note(os, said.line);
  }
  return said.reason;
}

Text derive_base_path(const Text& filedir_path) {
  std::string_view path = filedir_path.view();
  // Only the last name can have an extension: a dot in a folder's name
  // would put the backup and the temporary file in another folder, beside
  // other FileDirs' own.
  std::size_t name_start = path.find_last_of("\\/");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  if (name_start == 0 && path.size() >= 2 && path[1] == ':') {
    name_start = 2;
  }
  const std::string_view name = path.substr(name_start);
  if (name == "." || name == "..") {
    return filedir_path;
  }
  const std::size_t tail_start =
      std::max(name_start, path.size() < 4 ? 0 : path.size() - 4);
  const std::size_t dot = path.find('.', tail_start);
  if (dot == std::string_view::npos) {
    return filedir_path;
  }
  return Text(path.substr(0, dot));
}

std::optional<std::string> command_too_long(const Text& filedir_path) {
  // The backup's COPY is as long as the copy back's.
  const Text temp_path =
      join_text(derive_base_path(filedir_path), Text(".TMP"));
  for (const std::string& command :
       {copy_command(temp_path.view(), filedir_path.view()),
        delete_command(temp_path.view())}) {
    if (!fits_interpreter(command)) {
      return command;
    }
  }
  return std::nullopt;
}

namespace {

// The steps of a pass before its line loop. Each gives false when the pass
// ends there, its fault reported; the FileDir is then unchanged.

// The FileDir, opened and locked until the pass is over, the copy back and
// the delete included, so that a second run on it changes nothing while
// this one works. One that the copy back would refuse to replace is
// refused here, before anything is touched.
bool open_filedir(RunContext& run, FilePass& pass, FileLock& lock) {
  Status opened =
      run.channels.open_input(pass.filedir_path.view(), k_filedir_channel);
  if (opened.ok()) {
    opened = run.channels.refuse_if_unreplaceable(
        k_filedir_channel, run.interpreter.external().has_value());
  }
  if (opened.ok()) {
    opened = run.channels.lock(k_filedir_channel, &lock);
  }
  if (opened.ok()) {
    if (!lock.whole()) {
      note(run.os, read_lock_only_note(pass.filedir_path.view()));
    }
    return true;
  }
  run.channels.close_channel(k_filedir_channel);
  report_file_error(run.console, {"ERROR! Could not open PCBoard FileDir '",
                                  pass.filedir_path.view()});
  const std::string reason =
      explain_open_failure(run.os, opened, pass.filedir_path.view(),
                           in_typed_letters(run, run.channels.last_open(),
                                            pass.typed(pass.filedir_path)));
  run.last_pass.reason =
      "could not open it" + (reason.empty() ? "" : ": " + reason);
  return false;
}

// The COPY has said what failed, in its own words; the note adds the host
// file the backup's name stands for. Gives the note's line, for the log.
std::string explain_backup_failure(RunContext& run, const FilePass& pass,
                                   const Status& backed_up) {
  std::string line = "the backup " + quoted(pass.backup_path.view());
  ResolvedName resolved;
  const Status named = resolve_name(run.os, run.channels.drives(),
                                    pass.typed(pass.backup_path), &resolved);
  if (named.ok()) {
    line += " (" + resolved.host_path + ")";
  } else if (!named.report().empty()) {
    // The name itself was refused, and its report says why.
    line += " cannot be made: " + named.report();
    note(run.os, line);
    return line;
  }
  line += " was not made: " + interpreter_said(backed_up);
  note(run.os, line);
  return line;
}

void announce_backup(Console& console, const FilePass& pass) {
  const Console::OneWrite together(console);
  console.print_text("Backing up '");
  console.print_text(pass.filedir_path.view());
  console.print_text("' to '");
  console.print_text(pass.backup_path.view());
  console.print_line("'...");
  console.print_line("");
}

// Gives up the pass before its backup: the temporary file is left as its
// open found it, and the FileDir is closed.
void give_up_before_backup(RunContext& run) {
  run.channels.discard_channel(k_temp_channel);
  run.channels.close_channel(k_filedir_channel);
}

// A command line that cannot be handed to the interpreter would leave the
// pass half done: the backup's is checked before anything is touched, and
// so is the copy back's, whose cleaned lines would be stranded.
bool commands_fit(RunContext& run, const RunOptions& options,
                  const FilePass& pass) {
  if (options.create_backup) {
    const std::string backup =
        copy_command(pass.filedir_path.view(), pass.backup_path.view());
    if (!fits_interpreter(backup)) {
      explain_too_long(run.os, backup);
      run.last_pass.reason = too_long_reason(backup);
      report_backup_failure(run.console, pass);
      run.channels.close_channel(k_filedir_channel);
      return false;
    }
  }
  for (const std::string& command :
       {copy_command(pass.temp_path.view(), pass.filedir_path.view()),
        delete_command(pass.temp_path.view())}) {
    if (!fits_interpreter(command)) {
      report_copy_back_failure(run.console, pass);
      explain_too_long(run.os, command);
      run.last_pass.reason = too_long_reason(command);
      run.channels.close_channel(k_filedir_channel);
      return false;
    }
  }
  return true;
}

// The temporary file, locked before anything of it is emptied, and before
// the backup: a run that cannot have it (another run on a FileDir of the
// same base name works on it) makes no backup either, so it cannot put
// its FileDir's lines in place of that run's backup.
bool open_temp(RunContext& run, const RunOptions& options, const FilePass& pass,
               FileLock& lock) {
  // The FileDir's own side file: its owner's, whoever runs.
  const FileStatus owner = run.channels.opened_status(k_filedir_channel);
  Status opened =
      run.channels.open_output(pass.temp_path.view(), k_temp_channel, &owner);
  if (opened.ok()) {
    opened = run.channels.lock(k_temp_channel, &lock);
  }
  if (opened.ok()) {
    return true;
  }
  report_file_error(run.console, {"ERROR! Could not open temporary file '",
                                  pass.temp_path.view()});
  const std::string reason =
      explain_open_failure(run.os, opened, pass.temp_path.view(),
                           in_typed_letters(run, run.channels.last_open(),
                                            pass.typed(pass.temp_path)));
  run.last_pass.reason = "could not open its temporary file " +
                         quoted(pass.temp_path.view()) +
                         (reason.empty() ? "" : ": " + reason);
  if (options.create_backup) {
    note(run.os, "no backup of " + quoted(pass.filedir_path.view()) +
                     " was made, as its temporary file " +
                     quoted(pass.temp_path.view()) + " could not be opened");
  }
  give_up_before_backup(run);
  return false;
}

// The old files that stopped runs left beside the FileDir and its backup
// (a backup set aside, and on Windows the old file of a replace in two
// steps) are looked at before a new backup is made, while they can still
// be told from it: each is kept as a numbered backup unless the backup or
// a numbered one holds its bytes.
// `backup` is the backup's name resolved (null: a name the backup cannot
// have, which its COPY will say).
void keep_old_files_beside(RunContext& run, const FilePass& pass,
                           const ResolvedName* backup) {
  if (backup == nullptr) {
    return;
  }
  keep_old_files(run.os, run.channels.opened_path(k_filedir_channel),
                 pass.filedir_path.view(), backup->host_path,
                 join_text(pass.base_path, Text(".BAK")).view());
}

// The backup is flushed while the pass goes on and put in place only when
// the FileDir is replaced (see `finish_filedir`); the copy back waits for
// it. The `.BAK` it replaces is set aside meanwhile. Without the backup
// the operator asked for, the FileDir is not touched, and the temporary
// file is left as it was.
bool make_backup(RunContext& run, FilePass& pass) {
  const std::string command =
      copy_command(pass.filedir_path.view(), pass.backup_path.view());
  CommandTerms terms;
  terms.finish_in_background = true;
  terms.set_aside_replaced = true;
  // The backup follows its FileDir's owner, whoever runs and whoever
  // owned the backup it replaces.
  const FileStatus owner = run.channels.opened_status(k_filedir_channel);
  terms.owner_from = &owner;
  // An interpreter that cannot be started stops the run; the temporary
  // file must not be emptied by the closing of every channel.
  const Status backed_up = interpret(run, command, terms, [&] {
    run.channels.discard_channel(k_temp_channel);
  });
  if (backed_up.ok()) {
    return true;
  }
  if (backed_up.cause() == FailureCause::command_too_long) {
    explain_too_long(run.os, command);
    run.last_pass.reason = too_long_reason(command);
  } else {
    run.last_pass.reason = explain_backup_failure(run, pass, backed_up);
  }
  report_backup_failure(run.console, pass);
  // An external COPY that failed may have left a file of its own there.
  run.interpreter.end_set_aside(false);
  give_up_before_backup(run);
  return false;
}

// A backup that an earlier pass of the run made is never replaced: of
// this FileDir (named twice) it holds the FileDir as it was before the
// run, which is kept, and the pass goes on without a backup of its own; of
// another FileDir that shares its name, the pass is given up before it
// touches anything. False then.
bool backup_not_made_earlier(RunContext& run, const FilePass& pass,
                             const EarlierBackup& earlier) {
  const std::string backup = quoted(pass.backup_path.view());
  const std::string earlier_filedir = quoted(earlier.made.filedir_name);
  if (earlier.kind == EarlierBackup::Kind::same_filedir) {
    note(run.os, "the backup " + backup +
                     " was made by this run's earlier pass over " +
                     earlier_filedir +
                     " and is kept, holding it as it was before the run; "
                     "this pass makes no backup");
    return true;
  }
  if (earlier.kind == EarlierBackup::Kind::none) {
    return true;
  }
  note(run.os, quoted(pass.filedir_path.view()) +
                   " is not cleaned: its backup " + backup +
                   " is the one this run's earlier pass made of " +
                   earlier_filedir +
                   ", which shares the name, and it is kept as that pass "
                   "made it");
  run.last_pass.reason = "its backup " + backup +
                         " is the one this run made of " + earlier_filedir +
                         ", kept as it is";
  report_backup_failure(run.console, pass);
  give_up_before_backup(run);
  return false;
}

void announce(Console& console, const FilePass& pass) {
  const Console::OneWrite together(console);
  console.print_text("Now processing filedir '");
  console.print_text(pass.filedir_path.view());
  console.print_line("'...");
  console.print_line("");
  console.print_line("Press <ESC> during processing to ABORT...");
  console.print_line("");
}

}  // namespace

std::string FilePass::typed(const Text& path) const {
  if (typed_path.empty()) {
    return std::string(path.view());
  }
  if (path.view() == filedir_path.view()) {
    return typed_path;
  }
  // The backup and temporary paths are formed from the typed path as from
  // the FileDir path: the extension the two share is replaced.
  const Text base = derive_base_path(Text(typed_path));
  return std::string(base.view()) +
         std::string(path.view().substr(base_path.view().size()));
}

OpenAttempt in_typed_letters(RunContext& run, OpenAttempt attempt,
                             std::string_view typed) {
  if (typed.empty() || attempt.host_path.empty()) {
    return attempt;
  }
  // Resolved once already in capitals; where the typed letters cannot be
  // resolved, the note keeps that.
  ResolvedName resolved;
  if (resolve_name(run.os, run.channels.drives(), typed, &resolved).ok()) {
    attempt.host_path = resolved.host_path;
  }
  return attempt;
}

PassResult process_filedir(RunContext& run, const RunOptions& options,
                           const Text& filedir_path, std::string_view typed) {
  run.last_pass = {};
  FilePass pass;
  pass.filedir_path = filedir_path;
  pass.typed_path = std::string(typed);
  // Each FileDir starts afresh: the last line of one FileDir never drops
  // the first line of the next.
  pass.skip_next_continuation = false;
  PassLocks locks;
  // Each step of the pass looks at the FileDir's folder once, and so sees
  // what another program changed there before it.
  ListingSteps steps(run.listings);
  steps.next();
  if (!open_filedir(run, pass, locks.filedir)) {
    return PassResult::open_failed;
  }
  pass.base_path = derive_base_path(pass.filedir_path);
  pass.temp_path = join_text(pass.base_path, Text(".TMP"));
  // Every lock the pass needs is taken before its backup is made, so a
  // pass that is refused one has changed no file.
  if (options.create_backup) {
    pass.backup_path = join_text(pass.base_path, Text(".BAK"));
    announce_backup(run.console, pass);
  }
  if (!commands_fit(run, options, pass)) {
    return PassResult::copy_failed;
  }
  steps.next();
  if (!open_temp(run, options, pass, locks.temp)) {
    return PassResult::open_failed;
  }
  // The backup's name is resolved once for the old files beside it and the
  // backups of earlier passes; its COPY resolves it as every command does.
  steps.next();
  ResolvedName backup;
  const bool backup_named =
      resolve_name(run.os, run.channels.drives(),
                   pass.typed(join_text(pass.base_path, Text(".BAK"))),
                   &backup)
          .ok();
  keep_old_files_beside(run, pass, backup_named ? &backup : nullptr);
  EarlierBackup earlier;
  if (options.create_backup) {
    earlier =
        look_for_earlier_backup(run, backup_named ? &backup : nullptr,
                                run.channels.opened_path(k_filedir_channel),
                                run.channels.opened_status(k_filedir_channel));
    if (!backup_not_made_earlier(run, pass, earlier)) {
      return PassResult::copy_failed;
    }
  }
  if (options.create_backup && earlier.kind == EarlierBackup::Kind::none &&
      !make_backup(run, pass)) {
    return PassResult::copy_failed;
  }
  steps.pause();
  announce(run.console, pass);

  pass.current_line.reserve(Text::k_max_length);
  const std::string host_path = run.channels.opened_path(k_filedir_channel);
  const PassResult result = run_lines(run, options, pass, locks, steps);
  if (earlier.kind == EarlierBackup::Kind::none) {
    remember_backup(run, earlier, host_path, pass.filedir_path.view());
  }
  return result;
}

}  // namespace veldrix
