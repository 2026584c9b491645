#include "run/run_control.h"

#include <new>
#include <optional>

#include "run/filedir_pass.h"
#include "services/console.h"
#include "services/failures.h"
#include "services/fatal_stop.h"
#include "services/files.h"
#include "services/keyboard.h"

namespace veldrix {

namespace {

// Step codes of run control (segment 2000h).
constexpr StepCode k_memory_exhausted{0x2000, 0x0010};

[[noreturn]] void close_all_and_end(RunContext& run) {
  run.channels.close_channel(k_filedir_channel);
  run.channels.close_channel(k_temp_channel);
  run.channels.close_channel(k_list_channel);
  end_run();
}

[[noreturn]] void report_totals(RunContext& run) {
  run.console.print_line("Done!");
  run.console.print_line("");
  run.console.print_text("Total records processed:");
  print_count(run.console, run.totals.records_processed);
  run.console.print_text("Total comments removed:");
  print_count(run.console, run.totals.comments_removed);
  close_all_and_end(run);
}

// The next non-empty entry of the list, spaces around it removed; none
// when the list is exhausted.
std::optional<Text> next_list_entry(RunContext& run, Text& line) {
  while (!run.channels.at_end(k_list_channel)) {
    run.channels.read_line(k_list_channel, line);
    std::string_view entry =
        text_view::trim_left(text_view::trim_right(line.view()));
    if (!entry.empty()) {
      return Text(entry);
    }
  }
  return std::nullopt;
}

}  // namespace

void run_filedirs(RunContext& run, const RunOptions& options) {
  if (!options.list_mode) {
    if (process_filedir(run, options, options.filedir_path) ==
        PassResult::finished) {
      report_totals(run);
    }
    close_all_and_end(run);
  }

  Console& console = run.console;
  console.print_text("Using List '");
  console.print_text(options.list_path.view());
  console.print_line("' for filedir input...");
  const bool opened = guarded(
      [&] {
        run.channels.open_input(options.list_path.view(), k_list_channel);
      },
      [&](FailureKind) {
        report_file_error(console, {"ERROR! Could not open Input List file '",
                                    options.list_path.view()});
      });
  if (!opened) {
    close_all_and_end(run);
  }

  Text line;
  while (std::optional<Text> entry = next_list_entry(run, line)) {
    if (process_filedir(run, options, *entry) == PassResult::aborted) {
      close_all_and_end(run);
    }
  }
  report_totals(run);
}

int run_program(Os& os, const std::vector<std::string>& arguments) {
  os.open_standard_streams();
  Console console(os);
  Keyboard keyboard(os, console.input_is_console());
  Channels channels(os);
  EndOfRunActions actions;
  actions.add([&channels] { channels.close_all_channels(); });
  RunContext run{os, console, keyboard, channels, {}};

  try {
    try {
      print_banner(console);
      const Text tail = command_tail(command_tail_area(arguments));
      const std::vector<Text> words = split_command_words(tail);
      // Nothing typed at all is a request for the usage screen, not a fault.
      if (words.empty()) {
        show_usage(console);
      }
      const RunOptions options = read_options(console, words);
      validate_options(console, options);
      run_filedirs(run, options);
    } catch (const RunEnded&) {
      actions.carry_out();
    }
  } catch (const Failure& failure) {
    fatal_stop(failure, console, keyboard, actions);
  } catch (const std::bad_alloc&) {
    fatal_stop(Failure{FailureKind::out_of_memory, k_memory_exhausted}, console,
               keyboard, actions);
  }
  keyboard.restore();
  console.restore();
  return 0;
}

}  // namespace veldrix
