#include "run/filedir_pass.h"

#include <string>

#include "clean/record_rules.h"
#include "services/command_interpreter.h"
#include "services/console.h"
#include "services/failures.h"
#include "services/file_names.h"
#include "services/files.h"
#include "services/keyboard.h"
#include "services/notes.h"
#include "services/os.h"

namespace veldrix {

namespace {

constexpr int k_escape = 27;

std::string copy_command(std::string_view from, std::string_view to) {
  std::string line = "COPY ";
  line += from;
  line += ' ';
  line += to;
  line += " >NUL";
  return line;
}

std::string delete_command(std::string_view path) {
  std::string line = "DEL ";
  line += path;
  line += " >NUL";
  return line;
}

bool fits_interpreter(const std::string& command_line) {
  return command_line.size() <= static_cast<std::size_t>(k_max_command_line);
}

// Why a command line was not handed over, and what the operator can do.
void explain_too_long(Os& os, const std::string& command_line) {
  note(os, "the command line " + quoted(command_line) + " has " +
               std::to_string(command_line.size()) +
               " characters, and the command interpreter takes at most " +
               std::to_string(k_max_command_line) +
               "; run from the FileDir's folder with a shorter name, or map "
               "its drive with VELDRIX_DRIVE_x");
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

PassResult abort_on_escape(Console& console) {
  console.beep();
  console.print_line("<ESC> key detected - Program Aborted!");
  return PassResult::aborted;
}

// Closes both files and puts the cleaned lines in place of the FileDir.
// The temporary file is deleted only after a copy back that succeeded, so
// the cleaned lines are never lost; the copy back itself refuses to
// replace a FileDir that another program changed since the pass opened
// it, so nothing that program wrote is lost either.
PassResult finish_filedir(RunContext& run, FilePass& pass) {
  const FileStatus opened = run.channels.opened_status(k_filedir_channel);
  run.channels.close_channel(k_filedir_channel);
  run.channels.close_channel(k_temp_channel);

  // The backup must be whole on disk before the FileDir is replaced.
  if (!run.interpreter.wait_for_background_copy()) {
    report_backup_failure(run.console, pass);
    run.interpreter.run_command(delete_command(pass.temp_path.view()));
    return PassResult::copy_failed;
  }
  CommandTerms terms;
  terms.destination_must_be = &opened;
  const CommandResult copied = run.interpreter.run_command(
      copy_command(pass.temp_path.view(), pass.filedir_path.view()), terms);
  if (copied != CommandResult::succeeded) {
    report_copy_back_failure(run.console, pass);
    return PassResult::copy_failed;
  }
  run.interpreter.run_command(delete_command(pass.temp_path.view()));
  return PassResult::finished;
}

PassResult run_line_loop(RunContext& run, const RunOptions& options,
                         FilePass& pass) {
  for (;;) {
    if (run.keyboard.poll_key() == k_escape) {
      return abort_on_escape(run.console);
    }
    if (run.channels.at_end(k_filedir_channel)) {
      return finish_filedir(run, pass);
    }
    add_one(run.totals.records_processed);
    // A line that no rule changes goes from the FileDir's block to the
    // temporary file's without a copy in between.
    const std::string_view read =
        run.channels.next_line(k_filedir_channel, pass.current_line);
    std::string_view written;
    if (clean_read_line(
            read, pass.current_line, options, pass.skip_next_continuation,
            run.totals.comments_removed, &written) == RecordVerdict::write) {
      run.channels.write_line(k_temp_channel, written);
    }
  }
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

void explain_open_failure(Os& os, const Failure& failure,
                          std::string_view name) {
  if (is_lock_conflict(failure)) {
    note(os, "another run holds " + quoted(name) +
                 " locked; it is left to that run");
  } else if (is_missing_drive(failure)) {
    const char letter = name.empty() ? 'C' : name[0];
    note(os, "drive " + std::string(1, letter) + ": of " + quoted(name) +
                 " is not present; set " + drive_entry_name(letter) +
                 " to the folder that stands for it");
  }
}

Text derive_base_path(const Text& filedir_path) {
  std::string_view path = filedir_path.view();
  const std::size_t tail_start = path.size() < 4 ? 0 : path.size() - 4;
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
// this one works.
bool open_filedir(RunContext& run, FilePass& pass, FileLock& lock) {
  return guarded(
      [&] {
        run.channels.open_input(pass.filedir_path.view(), k_filedir_channel);
        lock = run.channels.lock(k_filedir_channel);
      },
      [&](const Failure& failure) {
        run.channels.close_channel(k_filedir_channel);
        report_file_error(run.console,
                          {"ERROR! Could not open PCBoard FileDir '",
                           pass.filedir_path.view()});
        explain_open_failure(run.os, failure, pass.filedir_path.view());
      });
}

// The backup is flushed and put in place while the pass goes on; the copy
// back waits for it. Without the backup the operator asked for, the
// FileDir is not touched.
bool make_backup(RunContext& run, FilePass& pass) {
  Console& console = run.console;
  pass.backup_path = join_text(pass.base_path, Text(".BAK"));
  console.print_text("Backing up '");
  console.print_text(pass.filedir_path.view());
  console.print_text("' to '");
  console.print_text(pass.backup_path.view());
  console.print_line("'...");
  console.print_line("");
  const std::string command =
      copy_command(pass.filedir_path.view(), pass.backup_path.view());
  CommandTerms terms;
  terms.finish_in_background = true;
  const CommandResult backed_up = run.interpreter.run_command(command, terms);
  if (backed_up == CommandResult::succeeded) {
    return true;
  }
  if (backed_up == CommandResult::not_run) {
    explain_too_long(run.os, command);
  }
  report_backup_failure(console, pass);
  run.channels.close_channel(k_filedir_channel);
  return false;
}

// A copy back that cannot be handed to the interpreter would strand the
// cleaned lines; such a pass is refused before any of them is written.
bool copy_back_fits(RunContext& run, const FilePass& pass) {
  if (const std::optional<std::string> command =
          command_too_long(pass.filedir_path)) {
    report_copy_back_failure(run.console, pass);
    explain_too_long(run.os, *command);
    run.channels.close_channel(k_filedir_channel);
    return false;
  }
  return true;
}

// The temporary file, locked before anything of it is emptied.
bool open_temp(RunContext& run, const FilePass& pass, FileLock& lock) {
  return guarded(
      [&] {
        run.channels.open_output(pass.temp_path.view(), k_temp_channel);
        lock = run.channels.lock(k_temp_channel);
      },
      [&](const Failure& failure) {
        report_file_error(
            run.console,
            {"ERROR! Could not open temporary file '", pass.temp_path.view()});
        explain_open_failure(run.os, failure, pass.temp_path.view());
        run.channels.close_channel(k_temp_channel);
        run.channels.close_channel(k_filedir_channel);
      });
}

void announce(Console& console, const FilePass& pass) {
  console.print_text("Now processing filedir '");
  console.print_text(pass.filedir_path.view());
  console.print_line("'...");
  console.print_line("");
  console.print_line("Press <ESC> during processing to ABORT...");
  console.print_line("");
}

}  // namespace

PassResult process_filedir(RunContext& run, const RunOptions& options,
                           const Text& filedir_path) {
  FilePass pass;
  pass.filedir_path = filedir_path;
  // Each FileDir starts afresh: the last line of one FileDir never drops
  // the first line of the next.
  pass.skip_next_continuation = false;
  FileLock filedir_lock;
  FileLock temp_lock;
  if (!open_filedir(run, pass, filedir_lock)) {
    return PassResult::open_failed;
  }
  pass.base_path = derive_base_path(pass.filedir_path);
  if (options.create_backup && !make_backup(run, pass)) {
    return PassResult::copy_failed;
  }
  pass.temp_path = join_text(pass.base_path, Text(".TMP"));
  if (!copy_back_fits(run, pass)) {
    return PassResult::copy_failed;
  }
  if (!open_temp(run, pass, temp_lock)) {
    return PassResult::open_failed;
  }
  announce(run.console, pass);

  pass.current_line.reserve(Text::k_max_length);
  try {
    return run_line_loop(run, options, pass);
  } catch (const RunEnded& ended) {
    if (ended.why == RunEnded::Why::input_ran_out) {
      note(run.os,
           "standard input ran out during the pass over " +
               quoted(pass.filedir_path.view()) + ": it is left unchanged, " +
               quoted(pass.temp_path.view()) +
               " beside it holds only part of its lines; each line reads one "
               "key from standard input (feed it with: yes | veldrix ...)");
    }
    throw;
  }
}

}  // namespace veldrix
