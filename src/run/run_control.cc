#include "run/run_control.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/channels.h"
#include "files/file_names.h"
#include "files/folder_flushes.h"
#include "files/folder_listings.h"
#include "interp/command_interpreter.h"
#include "lists/list_walk.h"
#include "os/os.h"
#include "reports/notes.h"
#include "run/backup_listing.h"
#include "run/fatal_stop.h"
#include "run/filedir_pass.h"
#include "run/filedir_paths.h"
#include "run/phrases_file.h"
#include "run/preview.h"
#include "run/restore.h"
#include "run/run_log.h"
#include "terminal/console.h"
#include "terminal/keyboard.h"
#include "values/failures.h"

namespace veldrix {

namespace {

// Step codes of run control (segment 2000h).
constexpr StepCode k_memory_exhausted{0x2000, 0x0010};

// Closes the run's channels and gives `status` back as the end of the run.
ExitStatus close_all_and_end(RunContext& run, ExitStatus status) {
  run.channels.close_channel(k_filedir_channel);
  run.channels.close_channel(k_temp_channel);
  run.channels.close_channel(k_list_channel);
  return status;
}

ExitStatus report_totals(RunContext& run) {
  run.console.print_line("Done!");
  run.console.print_line("");
  run.console.print_text("Total records processed:");
  print_count(run.console, run.totals.records_processed);
  run.console.print_text("Total comments removed:");
  print_count(run.console, run.totals.comments_removed);
  return close_all_and_end(run, run.some_not_cleaned
                                    ? ExitStatus::not_all_cleaned
                                    : ExitStatus::done);
}

// How a pass that ended the run ends it: after Escape the channels are
// closed here; after input that ran out they are left to the end-of-run
// actions, which close them once a backup still being put in place has
// ended.
ExitStatus end_after(RunContext& run, PassResult result) {
  if (result == PassResult::input_ran_out) {
    return ExitStatus::stopped;
  }
  return close_all_and_end(run, ExitStatus::stopped);
}

bool ends_the_run(PassResult result) {
  return result == PassResult::aborted || result == PassResult::input_ran_out;
}

// What the fatal error report cannot say: which file, which line, which
// limit or which disk, where the failure's report says it. An interpreter
// that could not be started has said so itself.
void explain_fatal(Os& os, const Status& failure) {
  if (!failure.report().empty()) {
    note(os, failure.report());
  }
}

// One pass, and what its result means for the run; the log gets its line,
// also when the pass ends the run in the fatal error stop.
PassResult pass_over(RunContext& run, const RunOptions& options,
                     const Text& filedir_path, std::string_view typed = {}) {
  const RunTotals before = run.totals;
  PassResult result;
  try {
    result = process_filedir(run, options, filedir_path, typed);
  } catch (const Failure& failure) {
    if (run.log != nullptr) {
      const std::string& reason = failure.status().report();
      run.log->add(logged_name(run, filedir_path.view(), typed) +
                   ": failed: the run ended in the fatal error stop" +
                   (reason.empty() ? "" : ": " + reason));
    }
    throw;
  }
  if (result == PassResult::open_failed || result == PassResult::copy_failed) {
    run.some_not_cleaned = true;
  }
  if (run.log != nullptr) {
    run.log->add(logged_name(run, filedir_path.view(), typed) + ": " +
                 pass_outcome(run, options, filedir_path, result,
                              run.totals.records_processed -
                                  before.records_processed,
                              run.totals.comments_removed -
                                  before.comments_removed));
  }
  return result;
}

// Every pass of the run, and its closing report.
ExitStatus run_passes(RunContext& run, const RunOptions& options) {
  if (!options.list_mode) {
    const PassResult result = pass_over(run, options, options.filedir_path,
                                        options.typed.filedir_path);
    if (result == PassResult::finished) {
      return report_totals(run);
    }
    if (ends_the_run(result)) {
      return end_after(run, result);
    }
    return close_all_and_end(run, ExitStatus::not_all_cleaned);
  }

  Console& console = run.console;
  console.print_text("Using List '");
  console.print_text(options.list_path.view());
  console.print_line("' for filedir input...");
  const Status opened =
      run.channels.open_input(options.list_path.view(), k_list_channel);
  if (!opened.ok()) {
    report_file_error(console, {"ERROR! Could not open Input List file '",
                                options.list_path.view()});
    const std::string reason =
        explain_open_failure(run.os, opened, options.list_path.view(),
                             in_typed_letters(run, run.channels.last_open(),
                                              options.typed.list_path));
    if (run.log != nullptr) {
      run.log->add(
          "@" +
          logged_name(run, options.list_path.view(), options.typed.list_path) +
          ": failed: could not open the list" +
          (reason.empty() ? "" : ": " + reason));
    }
    return close_all_and_end(run, ExitStatus::not_all_cleaned);
  }

  PassResult last = PassResult::finished;
  const ListWalk walk =
      walk_list(run.os, run.channels, k_list_channels, options.list_path.view(),
                [&](const Text& entry) {
                  last = pass_over(run, options, entry);
                  return !ends_the_run(last);
                });
  switch (walk.end) {
    case ListWalk::End::stopped:
      return end_after(run, last);
    case ListWalk::End::refused:
      // Nothing of it is cleaned: it ends as a list that could not be
      // opened, and a note has said why.
      report_file_error(console, {"ERROR! Could not open Input List file '",
                                  options.list_path.view()});
      return close_all_and_end(run, ExitStatus::not_all_cleaned);
    case ListWalk::End::exhausted:
      break;
  }
  if (walk.entries_refused) {
    run.some_not_cleaned = true;
  }
  return report_totals(run);
}

}  // namespace

void print_count(Console& console, Counter counter) {
  // One item under the console's fit rule, then the line end.
  console.print_line(count_text(counter));
}

ExitStatus run_filedirs(RunContext& run, const RunOptions& options) {
  if (options.list_filedirs) {
    return close_all_and_end(run, print_filedir_paths(run, options));
  }
  // The history is looked at, or put back, in place of a run.
  if (!options.restore_which.empty() || options.list_backups) {
    if (!options.log_path.empty()) {
      note(run.os, "only a run's passes write a log: " +
                       quoted(options.log_path) + " is left as it is");
    }
    return close_all_and_end(
        run, options.list_backups && options.restore_which.empty()
                 ? list_backups(run, options)
                 : restore_backup(run, options));
  }
  if (options.dry_run) {
    if (!options.log_path.empty()) {
      note(run.os, "a preview writes no log: " + quoted(options.log_path) +
                       " is left as it is");
    }
    return close_all_and_end(run, preview_filedirs(run, options));
  }
  if (options.log_path.empty()) {
    return run_passes(run, options);
  }
  RunLog log(run.os);
  if (!log.open(options.log_path)) {
    return close_all_and_end(run, ExitStatus::not_all_cleaned);
  }
  // The log is the run's while its passes go; nothing after them writes it.
  struct Hold {
    RunContext& run;
    ~Hold() { run.log = nullptr; }
  } hold{run};
  run.log = &log;
  return run_passes(run, options);
}

namespace {

// The run from its command line to its end, as the exit status it ends
// with; a failure that is not caught unwinds through here.
ExitStatus run_the_words(RunContext& run,
                         const std::vector<std::string>& arguments) {
  Os& os = run.os;
  Console& console = run.console;
  const CommandLine line = read_command_line(arguments);
  note_cut_command_line(os, line.tail_arguments);
  const std::vector<std::string>& words = line.words;
  const bool banner_first = banner_opens_run(words);
  if (banner_first) {
    print_banner(console);
  }
  // Nothing typed at all is a request for the usage screen, and still
  // no run the caller asked for.
  if (words.empty()) {
    return show_usage(console, ExitStatus::bad_command_line);
  }
  OptionsRead read = read_options(console, words, os);
  if (read.ended) {
    return *read.ended;
  }
  // A faulty command line is answered as always, banner first.
  if (!banner_first && !names_work(read.options)) {
    print_banner(console);
  }
  if (std::optional<ExitStatus> refused =
          validate_options(console, read.options, os)) {
    return *refused;
  }
  RunOptions options = std::move(read.options);
  options.typed = typed_names(line.tail_arguments);
  // Read once, before any FileDir is opened: a faulty rule stops the run
  // with nothing touched, and is answered as a faulty option word is.
  if (!options.phrases_path.empty()) {
    std::optional<PhraseRules> rules =
        read_phrases_file(os, options.phrases_path);
    if (!rules) {
      return ExitStatus::bad_command_line;
    }
    options.phrase_rules = std::move(*rules);
  }
  return run_filedirs(run, options);
}

int run_the_program(Os& system, const std::vector<std::string>& arguments) {
  // Everything goes through the folder listings the run keeps while their
  // folders are unchanged.
  FolderListings os(system);
  os.open_standard_streams();
  os.take_over_device_errors();
  os.let_children_be_waited_for();
  Console console(os);
  // With the built-in interpreter nothing but the key poll reads standard
  // input, so a pipe may be read ahead.
  const bool external = external_interpreter(os).has_value();
  Keyboard keyboard(os, console.input_is_console(), external);
  const Drives drives(os);
  Channels channels(os, drives);
  CommandInterpreter interpreter(os, drives, console, keyboard);
  EndOfRunActions actions;
  // A backup still being put in place is finished before anything else
  // ends, whatever ends the run: a pass cut short replaces no backup, so
  // a new one is made only where none was, and one set aside takes its
  // name again.
  actions.add([&interpreter] { interpreter.end_set_aside(false); });
  actions.add([&channels] { channels.close_all_channels(); });
  // The last FileDir put in place is on disk before the run ends, however
  // it ends.
  FolderFlushes flushes(os);
  actions.add([&os, &flushes] {
    const Status flushed = flushes.flush();
    if (!flushed.report().empty()) {
      note(os, flushed.report());
    }
  });
  RunContext run{os, console, keyboard, channels, interpreter, {}};
  run.listings = &os;
  run.folder_flushes = &flushes;

  ExitStatus status = ExitStatus::done;
  try {
    status = run_the_words(run, arguments);
    actions.carry_out();
  } catch (const Failure& failure) {
    status = ExitStatus::fatal;
    explain_fatal(os, failure.status());
    fatal_stop(failure.status(), console, keyboard, actions);
  } catch (const std::bad_alloc&) {
    status = ExitStatus::fatal;
    fatal_stop(Status::failed(FailureKind::out_of_memory, k_memory_exhausted),
               console, keyboard, actions);
  }
  keyboard.restore();
  console.restore();
  return static_cast<int>(status);
}

}  // namespace

int run_program(Os& os, const std::vector<std::string>& arguments) {
  try {
    return run_the_program(os, arguments);
  } catch (...) {
    // What no fatal stop could take (memory gone before the console was
    // set up, or while the stop itself reported): the console and the
    // keyboard have put the terminal back as they went, and the run still
    // ends with a status of its own rather than by an abort. The line is
    // made of nothing that needs memory.
    os.write_error("veldrix: out of memory: the run stopped\n");
    return static_cast<int>(ExitStatus::fatal);
  }
}

}  // namespace veldrix
