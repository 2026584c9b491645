#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clean/phrase_rules.h"
#include "clean/record_rules.h"
#include "run/end_of_run.h"
#include "values/failures.h"
#include "values/text.h"

namespace veldrix {

class Console;
class Os;

// The FileDir and list names of the command line in the letters they were
// typed in, for the notes that name the host files they stand for: the
// tail turns small letters into capitals, the host's names may not.
struct TypedNames {
  std::string filedir_path;
  std::string list_path;
};
// What becomes of a `.BAK` that a new backup replaces, in the words of
// `--backup=CONTROL`: `simple` replaces it; `numbered` first keeps it as
// `NAME.BAK.~N~`; `existing` is numbered where numbered ones exist, else
// simple, so that a run by hand keeps the history a nightly run keeps. No
// backup at all is `create_backup` off.
enum class BackupControl { simple, numbered, existing };

// The run's settings from the command line; filled once, read-only after.
// The removal flags say which comments go; with none of them set
// (`any()` false) there is nothing to do.
struct RunOptions : RemovalFlags {
  Text filedir_path;
  bool list_mode = false;
  Text list_path;
  // The last of `-B` and the `--backup` words decides both.
  bool create_backup = true;
  BackupControl backup_control = BackupControl::existing;
  // `--dry-run`: show what a run would change, and change nothing.
  bool dry_run = false;
  // `--phrases=FILE`: a file of rules to clean by; a host path as typed
  // (in capitals where the option stood inside an argument). Empty: none.
  std::string phrases_path;
  // The rules of that file, read once before any FileDir is opened.
  PhraseRules phrase_rules;
  // `--log=FILE`: a host path as typed, as `phrases_path`. Empty: none.
  std::string log_path;
  // `--filedirs`: list the FileDirs a run would clean, and clean none.
  bool list_filedirs = false;
  // `--backups`: list the backups of the FileDirs named.
  bool list_backups = false;
  // `--restore=WHICH`: the backup to put back, as given; non-empty asks
  // for a restore.
  std::string restore_which;
  // The names as typed (`typed_names`), for notes only; empty where the
  // options were not read from a command line.
  TypedNames typed;
};

// The DOS command tail area (up to 127 bytes, ended by CR) built from the
// program's arguments: a space and the bytes of each argument, cut after
// its 126th byte.
std::string command_tail_area(const std::vector<std::string>& arguments);
// Says on standard error of `os` what the tail area leaves out of
// `arguments`, when it leaves out anything: how many characters, the
// argument it cuts and the ones it drops.
void note_cut_command_line(Os& os, const std::vector<std::string>& arguments);

// The program's arguments as the run reads them. A long option given as
// an argument of its own (one that begins with "--" and holds no space
// before its `=`) is taken out before the tail is built: it neither counts
// against the tail's 126 bytes nor is cut by them, so a run and its
// preview read the same tail, and its value keeps the letters it was
// typed in (a host path). An argument such as "-A --dry-run" stays in the
// tail, where its words are read in capitals.
struct CommandLine {
  // The arguments that make the tail, in order.
  std::vector<std::string> tail_arguments;
  // The words in the order they were typed: the tail's words, and the
  // long options taken out, each one word.
  std::vector<std::string> words;
};
CommandLine read_command_line(const std::vector<std::string>& arguments);

// The command tail as the program sees it: leading spaces skipped, up to
// the first CR or NUL, small letters a to z turned into capitals.
Text command_tail(std::string_view tail_area);

// The names of `arguments` as `TypedNames` holds them.
TypedNames typed_names(const std::vector<std::string>& arguments);

void print_banner(Console& console);

// Splits the tail into words: a space after a non-space opens a word,
// characters 33 to 255 belong to words, the control characters (0 to 31) are
// dropped.
std::vector<Text> split_command_words(const Text& tail);

// What the words of the command line came to: the options of a run, or,
// when a word asked for a screen of its own (`-?`, `--help`,
// `--version`) and it has been shown, the status the run ends with.
struct OptionsRead {
  RunOptions options;
  std::optional<ExitStatus> ended;
};

// Reads the words into options. On the option letter "?", `--help` or
// `--version` it shows that screen and stops reading (`ended` all done).
// A word beginning with "--" that the table of long options does not take
// (an unknown, ambiguous or mistyped name, a value given or missing
// against the option's rule), and a `--backup` control that is none, end
// the reading as a faulty command line, with a note and nothing more
// printed. What the words do not do as the operator may have meant
// (several FileDirs, several letters in one option word, unknown letters)
// is said on standard error of `os`.
OptionsRead read_options(Console& console,
                         const std::vector<std::string>& words, Os& os);

// Whether the banner opens the output of a run with `words`: it does but
// for `--version`, which prints its one line alone, a preview
// (`--dry-run`), whose output is the diff, `--filedirs`, whose output is
// for scripts, and `--backups` and `--restore`, whose lines are to be read
// and searched as they are. A `-?` or `--help` read before any of them
// still shows the banner with its screen. The long options are
// read through the same table as `read_options` reads them, up to the
// first word that no long option takes, where the reading ends.
bool banner_opens_run(const std::vector<std::string>& words);

// True when the options name a FileDir or a list and at least one kind of
// comment to remove, or an option that needs none (`--phrases`,
// `--filedirs`, `--backups`, `--restore`): `validate_options` lets them
// pass.
bool names_work(const RunOptions& options);

// None when `names_work`; otherwise beeps, reports the fault, shows the usage
// screen, with a note on standard error of `os` saying what was missing,
// and gives the status the run ends with (a faulty command line).
std::optional<ExitStatus> validate_options(Console& console,
                                           const RunOptions& options, Os& os);

// `--help`: the usage screen, what its DOS words need in the user's shell
// (a POSIX shell, or cmd and PowerShell), then the long options, the
// drive entries and the exit statuses; the run then ends, all done (the
// result).
ExitStatus show_help(Console& console, bool posix_shells);

// `--version`: one line with the version; the run then ends, all done.
ExitStatus show_version(Console& console);

// The usage screen; the run then ends with `status`, which it gives back.
ExitStatus show_usage(Console& console, ExitStatus status);

}  // namespace veldrix
