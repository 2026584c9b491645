#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "lists/list_walk.h"
#include "run/command_line.h"
#include "run/run_context.h"
#include "values/text.h"

namespace veldrix {

// Channel numbers of the run.
inline constexpr int k_filedir_channel = 1;
inline constexpr int k_temp_channel = 2;
inline constexpr int k_list_channel = 3;
// The files a board list names (its conference file, each conference's
// DIR.LST), read one at a time before the first pass.
inline constexpr int k_board_file_channel = 4;
inline constexpr ListChannels k_list_channels{k_list_channel,
                                              k_board_file_channel};

// The state of the pass that is running; made anew for every FileDir.
struct FilePass {
  Text filedir_path;
  Text base_path;
  Text backup_path;
  Text temp_path;
  Text current_line;
  bool skip_next_continuation = false;
  // The FileDir path in the letters the user typed, for the notes that
  // name host files; empty when it is `filedir_path` itself.
  std::string typed_path;

  // `path` (the backup or the temporary path), or the FileDir path, in the
  // letters typed.
  std::string typed(const Text& path) const;
};

enum class PassResult {
  finished,     // the FileDir has been rewritten
  open_failed,  // the FileDir or its temporary file could not be opened
  // The backup or the copy back could not be made; the FileDir is
  // unchanged and nothing of the cleaned lines is lost.
  copy_failed,
  aborted,  // Escape
  // Redirected standard input ran out during the pass: the FileDir is
  // unchanged, its temporary file keeps the lines written so far.
  input_ran_out,
};

class Console;
class Os;
struct Failure;
struct OpenAttempt;

// Beeps and reports a file that could not be used: each of `pieces` as an
// item of its own (a message ending in an opening quotation mark, a name,
// and so on), the closing mark, an empty line.
void report_file_error(Console& console,
                       std::initializer_list<std::string_view> pieces);

// Says on standard error why an open of `name` failed, where standard
// output cannot: another run holds the file, its drive is not mapped, or
// else the reason and the host path the name resolved to (`attempt`, what
// the open met). Gives the reason in a few words, without the name (empty
// where there is none to give).
std::string explain_open_failure(Os& os, const Failure& failure,
                                 std::string_view name,
                                 const OpenAttempt& attempt);

// The FileDir path without its extension: the first dot in the last four
// characters, when it lies in the last name ("." and ".." have none).
Text derive_base_path(const Text& filedir_path);

// The first command line of a pass over `filedir_path` that is too long
// for the command interpreter, or none: with one, a pass is refused
// before it writes anything.
std::optional<std::string> command_too_long(const Text& filedir_path);

// `attempt` with its host path resolved from `typed`, the name in the
// letters the user typed, where that is given and can be resolved: the
// host's letters for every name that exists, the typed ones for the rest.
OpenAttempt in_typed_letters(RunContext& run, OpenAttempt attempt,
                             std::string_view typed);

// Cleans one FileDir: backup, temporary file, the line loop, copy back.
// `typed` is the FileDir path in the letters typed, for the notes.
PassResult process_filedir(RunContext& run, const RunOptions& options,
                           const Text& filedir_path,
                           std::string_view typed = {});

}  // namespace veldrix
