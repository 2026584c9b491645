#include "run/filedir_pass.h"

#include <string>

#include "clean/record_rules.h"
#include "services/command_interpreter.h"
#include "services/console.h"
#include "services/failures.h"
#include "services/files.h"
#include "services/keyboard.h"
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

void report_copy_back_failure(Console& console, const FilePass& pass) {
  report_file_error(
      console, {"ERROR! Could not copy temporary file '", pass.temp_path.view(),
                "' back to '", pass.filedir_path.view()});
}

PassResult abort_on_escape(Console& console) {
  console.beep();
  console.print_line("<ESC> key detected - Program Aborted!");
  return PassResult::aborted;
}

// Whether someone else wrote the FileDir while the pass read it: the copy
// back would then overwrite what they added.
bool changed_since_open(Os& os, const std::string& path,
                        const FileStatus& opened) {
  FileStatus now;
  if (os.file_status(path, &now) != SysError::none) {
    return true;
  }
  return now.size != opened.size || now.mtime_ns != opened.mtime_ns ||
         now.inode != opened.inode || now.device != opened.device;
}

// Closes both files and puts the cleaned lines in place of the FileDir.
// The temporary file is deleted only after a copy back that succeeded, so
// the cleaned lines are never lost, and the FileDir is not replaced when
// another program changed it during the pass.
PassResult finish_filedir(RunContext& run, FilePass& pass) {
  const FileStatus opened = run.channels.opened_status(k_filedir_channel);
  const std::string opened_path = run.channels.opened_path(k_filedir_channel);
  run.channels.close_channel(k_filedir_channel);
  run.channels.close_channel(k_temp_channel);

  if (changed_since_open(run.os, opened_path, opened)) {
    report_copy_back_failure(run.console, pass);
    return PassResult::copy_failed;
  }
  const CommandResult copied = run_command(
      run.os, run.console, run.keyboard,
      copy_command(pass.temp_path.view(), pass.filedir_path.view()));
  if (copied != CommandResult::succeeded) {
    report_copy_back_failure(run.console, pass);
    return PassResult::copy_failed;
  }
  run_command(run.os, run.console, run.keyboard,
              delete_command(pass.temp_path.view()));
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
    run.channels.read_line(k_filedir_channel, pass.current_line);
    if (clean_record(pass.current_line, options, pass.skip_next_continuation,
                     run.totals.comments_removed) == RecordVerdict::write) {
      run.channels.write_line(k_temp_channel, pass.current_line.view());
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

Text derive_base_path(const Text& filedir_path) {
  std::string_view path = filedir_path.view();
  const std::size_t tail_start = path.size() < 4 ? 0 : path.size() - 4;
  const std::size_t dot = path.find('.', tail_start);
  if (dot == std::string_view::npos) {
    return filedir_path;
  }
  return Text(path.substr(0, dot));
}

PassResult process_filedir(RunContext& run, const RunOptions& options,
                           const Text& filedir_path) {
  Console& console = run.console;
  FilePass pass;
  pass.filedir_path = filedir_path;
  // Each FileDir starts afresh: the last line of one FileDir never drops
  // the first line of the next.
  pass.skip_next_continuation = false;

  const bool opened = guarded(
      [&] {
        run.channels.open_input(pass.filedir_path.view(), k_filedir_channel);
      },
      [&](FailureKind) {
        report_file_error(console, {"ERROR! Could not open PCBoard FileDir '",
                                    pass.filedir_path.view()});
      });
  if (!opened) {
    return PassResult::open_failed;
  }

  pass.base_path = derive_base_path(pass.filedir_path);
  if (options.create_backup) {
    pass.backup_path = join_text(pass.base_path, Text(".BAK"));
    console.print_text("Backing up '");
    console.print_text(pass.filedir_path.view());
    console.print_text("' to '");
    console.print_text(pass.backup_path.view());
    console.print_line("'...");
    console.print_line("");
    const CommandResult backed_up = run_command(
        run.os, console, run.keyboard,
        copy_command(pass.filedir_path.view(), pass.backup_path.view()));
    if (backed_up != CommandResult::succeeded) {
      // Without the backup the operator asked for, the FileDir is not
      // touched.
      report_file_error(console, {"ERROR! Could not create backup file '",
                                  pass.backup_path.view()});
      run.channels.close_channel(k_filedir_channel);
      return PassResult::copy_failed;
    }
  }

  pass.temp_path = join_text(pass.base_path, Text(".TMP"));
  // A copy back that cannot be handed to the interpreter would strand the
  // cleaned lines; refuse such a pass before any of them is written.
  if (!fits_interpreter(
          copy_command(pass.temp_path.view(), pass.filedir_path.view())) ||
      !fits_interpreter(delete_command(pass.temp_path.view()))) {
    report_copy_back_failure(console, pass);
    run.channels.close_channel(k_filedir_channel);
    return PassResult::copy_failed;
  }
  const bool temp_opened = guarded(
      [&] { run.channels.open_output(pass.temp_path.view(), k_temp_channel); },
      [&](FailureKind) {
        report_file_error(console, {"ERROR! Could not open temporary file '",
                                    pass.temp_path.view()});
        run.channels.close_channel(k_filedir_channel);
      });
  if (!temp_opened) {
    return PassResult::open_failed;
  }

  console.print_text("Now processing filedir '");
  console.print_text(pass.filedir_path.view());
  console.print_line("'...");
  console.print_line("");
  console.print_line("Press <ESC> during processing to ABORT...");
  console.print_line("");

  pass.current_line.reserve(Text::k_max_length);
  return run_line_loop(run, options, pass);
}

}  // namespace veldrix
