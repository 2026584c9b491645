#include "run/command_line.h"

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "os/os.h"
#include "reports/notes.h"
#include "run/long_options.h"
#include "run/restore.h"
#include "terminal/console.h"
#include "values/ascii.h"
#include "values/failures.h"

namespace veldrix {

namespace {

constexpr std::size_t k_tail_area_size = 127;  // the CR included

constexpr std::string_view k_usage[] = {
    "Usage:   VELDRIX [options] [FileDir]|[@List]",
    "Example: VELDRIX -A -U D:\\PCB\\MAIN\\DIR01",
    "         VELDRIX -F -N -O @MAINCONF.VDX",
    "",
    "Options: -F = remove File related comments; '# Files' or 'Files: #",
    "         -N = remove Newest file comments; 'New:' or 'Newest:'",
    "         -O = remove Oldest file comments; 'Old:' or 'Oldest:'",
    "         -L = remove Date related comments; 'Last Revised' 'Latest File "
    "Date'",
    "         -S = remove Size related comments; 'Uncompressed Size:'",
    "         -U = remove Uploaded by comments; 'Uploaded by:",
    "         -A = remove ALL comments except for 'Uploaded by:' comment",
    "         -B = do NOT create a backup file (Default = backup created)",
};

// What `--help` adds to the usage screen; no line is wider than 79
// columns, so none is broken by the fit rule. First what the screen's
// DOS words need in the shell of the system: in a POSIX shell a
// backslash and a "?" are the shell's unless quoted, and keys come from
// `yes`, which cmd and PowerShell do not have.
constexpr std::string_view k_help_posix[] = {
    "",
    "In a POSIX shell: letters may be small (the command line is read in",
    "capitals; names are found in any letter case). Quote a DOS name, whose",
    "backslashes the shell would take: 'D:\\PCB\\MAIN\\DIR01' (its drive needs",
    "VELDRIX_DRIVE_D, below); while VELDRIX_DRIVE_C is unset, a host path",
    "(/srv/bbs/DIR01) names a file too. '-?', quoted, shows the usage",
    "screen. Unattended, each line reads a key: yes | veldrix -a -u DIR01",
};
constexpr std::string_view k_help_windows[] = {
    "",
    "From cmd or PowerShell: letters may be small (the command line is read",
    "in capitals; names are found in any letter case); -? shows the usage",
    "screen; in PowerShell quote a list name ('@MAINCONF.VDX'). Unattended,",
    "each line reads a key: type KEYS.TXT | veldrix ..., KEYS.TXT a file of",
    "spaces.",
};
constexpr std::string_view k_help[] = {
    "",
    "Long options, in any letter case, cut to any start of one that starts",
    "no other (--dry for --dry-run). Any other word that begins with -- is",
    "a faulty command line. Given as arguments of their own, long options",
    "take none of the 126 characters the command line holds (a space",
    "before each argument, the first one too, then its characters).",
    "         --dry-run = show what a run with the same options would change",
    "             and change nothing: a unified diff of each FileDir's lines",
    "             as read (NUL bytes dropped, the text after a Ctrl-Z gone,",
    "             without their line ends) against the lines the run would",
    "             write, then the records processed and comments removed, for",
    "             each FileDir and in total. Makes no .BAK or .TMP, takes no",
    "             keys, locks nothing.",
    "         --backups = for each FileDir named, its backups, newest first:",
    "             the name, the local time it was saved, its bytes and lines,",
    "             and whether it holds the FileDir's bytes now",
    "         --restore=WHICH = put a backup back in place of one FileDir,",
    "             after keeping the FileDir as it is as the next .BAK.~N~:",
    "             WHICH is bak (the .BAK), a number N (.BAK.~N~) or a date",
    "             YYYY-MM-DD (the newest backup saved on that day or before);",
    "             with --dry-run, the change as a diff, and nothing changed",
    "         --backup[=CONTROL] = what becomes of a .BAK that a new backup",
    "             replaces: existing (the default) keeps it as .BAK.~N~",
    "             where numbered ones are there, numbered always does,",
    "             simple does not, none makes no backup (as -B). Without",
    "             =CONTROL, VERSION_CONTROL says, else existing. The last",
    "             of -B and the --backup words wins.",
    "         --filedirs = print the host path of each FileDir a run would",
    "             clean, one a line, and change nothing (for scripts)",
    "         --log=FILE = add one dated line for each FileDir to FILE: what",
    "             was removed and which backup kept, or why it failed",
    "         --phrases=FILE = also remove what the rules of FILE name, one",
    "             a line: cut TEXT (as -N cuts 'Newest:'), rest TEXT (and the",
    "             rest of its line) or line TEXT (a continuation line whose",
    "             description begins so); a rules file is removal enough",
    "         --help = show this screen",
    "         --version = show the version",
    "",
    "Environment:",
    "         VELDRIX_DRIVE_A ... VELDRIX_DRIVE_Z = the host folder that is",
};
// Then the drive entry's example, a host folder of the system, and the
// rest.
constexpr std::string_view k_help_end[] = {
    "         COMSPEC = a program to run the COPY and DEL command lines",
    "         NO_COLOR = no colours in a preview shown on a terminal",
    "         VERSION_CONTROL = the control of a --backup without =CONTROL",
    "",
    "Exit status:",
    "         0 = every FileDir cleaned (or read, for a preview), or this",
    "             screen or the usage screen asked for",
    "         1 = some FileDir not cleaned (or not read), or the list file",
    "             not opened",
    "         2 = a faulty command line",
    "         3 = a pass stopped: Escape, or standard input ran out",
    "         4 = the fatal error stop",
};

}  // namespace

std::string command_tail_area(const std::vector<std::string>& arguments) {
  std::string area;
  for (const std::string& argument : arguments) {
    area += ' ';
    area += argument;
  }
  if (area.size() > k_tail_area_size - 1) {
    area.resize(k_tail_area_size - 1);
  }
  area += '\r';
  return area;
}

void note_cut_command_line(Os& os, const std::vector<std::string>& arguments) {
  constexpr std::size_t room = k_tail_area_size - 1;
  std::size_t length = 0;
  for (const std::string& argument : arguments) {
    length += 1 + argument.size();
  }
  if (length <= room) {
    return;
  }
  // What of each argument is lost: the space that opens it and its bytes
  // lie at `start` - 1 to `start` + size - 1 of the area.
  std::string cut_word;
  std::vector<std::string_view> lost;
  std::size_t start = 0;
  for (const std::string& argument : arguments) {
    start += 1;
    if (start >= room) {
      lost.push_back(argument);
    } else if (start + argument.size() > room) {
      cut_word = quoted(argument) + " is read as " +
                 quoted(std::string_view(argument).substr(0, room - start));
    }
    start += argument.size();
  }
  std::string reason =
      "the command line holds " + std::to_string(room) +
      " characters, a space before each argument counted, and this one has " +
      std::to_string(length) + ": " + std::to_string(length - room) + " cut";
  if (!cut_word.empty()) {
    reason += "; " + cut_word;
  }
  // Named up to a few; a longer list would bury the line.
  constexpr std::size_t named = 4;
  for (std::size_t i = 0; i < lost.size() && i < named; ++i) {
    reason += i == 0 ? "; not read: " : ", ";
    reason += quoted(lost[i]);
  }
  if (lost.size() > named) {
    reason += " and " + std::to_string(lost.size() - named) + " more";
  }
  note(os, reason);
}

namespace {

// The tail as `command_tail` reads it, its letters in capitals or as given.
std::string tail_of(std::string_view tail_area, bool capitals) {
  std::size_t start = 0;
  while (start < tail_area.size() && tail_area[start] == ' ') {
    ++start;
  }
  std::string tail;
  for (std::size_t i = start; i < tail_area.size(); ++i) {
    const char byte = tail_area[i];
    if (byte == '\r' || byte == '\0') {
      break;
    }
    tail += capitals ? to_capital(byte) : byte;
  }
  return tail;
}

}  // namespace

Text command_tail(std::string_view tail_area) {
  return Text(tail_of(tail_area, true));
}

TypedNames typed_names(const std::vector<std::string>& arguments) {
  // The same split as the run's, so word for word the same words; only
  // their letters are the ones typed.
  const std::vector<Text> words =
      split_command_words(Text(tail_of(command_tail_area(arguments), false)));
  TypedNames names;
  for (const Text& word : words) {
    const std::string_view bytes = word.view();
    if (!bytes.empty() && bytes[0] == '@') {
      names.list_path = std::string(bytes.substr(1));
    } else if (bytes.empty() || bytes[0] != '-') {
      names.filedir_path = std::string(bytes);
    }
  }
  return names;
}

void print_banner(Console& console) {
  console.print_line("VELDRIX v1.50 - The Quorvane for PCBoard BBS - 02/01/93");
  console.print_line(
      "Removes generated comments from the descriptions of PCBoard FileDirs");
  console.print_line("");
}

namespace {

// The split of `split_command_words`; with `starts`, also where each word
// begins in the tail: at its first byte, or, for a word left empty, at the
// character that opened it.
std::vector<Text> split_words(std::string_view tail,
                              std::vector<std::size_t>* starts) {
  std::vector<Text> words;
  std::string_view scan = text_view::trim_right(tail);
  int previous = -1;
  bool started = false;
  for (std::size_t i = 0; i < scan.size(); ++i) {
    const int code = static_cast<unsigned char>(scan[i]);
    if (i == 0 || (code == ' ' && previous != ' ')) {
      words.emplace_back();
      if (starts != nullptr) {
        starts->push_back(i);
      }
      started = false;
    }
    // Every printable byte belongs to the word, the code-page-437 letters
    // and the tilde of a short name among them: a name loses none of its
    // bytes on the way to the open, so the file named is the one cleaned.
    if (code >= 33) {
      words.back().push_back(scan[i]);
      if (starts != nullptr && !started) {
        starts->back() = i;
      }
      started = true;
    }
    previous = code;
  }
  return words;
}

// An argument that is a long option on its own: it begins with "--", and
// its name holds no space, so that "--dry-run -a" stays two words of the
// tail while a value after `=` may be any host path.
bool is_long_option_argument(std::string_view argument) {
  return argument.starts_with("--") &&
         argument.substr(0, argument.find('=')).find(' ') ==
             std::string_view::npos;
}

}  // namespace

std::vector<Text> split_command_words(const Text& tail) {
  return split_words(tail.view(), nullptr);
}

CommandLine read_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (const std::string& argument : arguments) {
    if (!is_long_option_argument(argument)) {
      line.tail_arguments.push_back(argument);
    }
  }
  const std::string area = command_tail_area(line.tail_arguments);
  std::vector<std::size_t> starts;
  const std::vector<Text> tail_words =
      split_words(command_tail(area).view(), &starts);
  // A word of the tail comes from the argument that holds its first byte:
  // the area's spaces before the tail, then the tail's own bytes. Each
  // argument takes its space and its bytes of the area.
  std::size_t lead = 0;
  while (lead < area.size() && area[lead] == ' ') {
    ++lead;
  }
  std::size_t word = 0;
  std::size_t area_end = 0;  // of the tail argument read so far
  for (const std::string& argument : arguments) {
    if (is_long_option_argument(argument)) {
      line.words.push_back(argument);
      continue;
    }
    area_end += 1 + argument.size();
    while (word < tail_words.size() && lead + starts[word] < area_end) {
      line.words.emplace_back(tail_words[word].view());
      ++word;
    }
  }
  return line;
}

namespace {

// What each removal letter turns on; "A" is all but the uploader credits.
struct RemovalLetter {
  char letter;
  bool RemovalFlags::*flags[5];
};

constexpr RemovalLetter k_removal_letters[] = {
    {'F', {&RemovalFlags::remove_file_comments}},
    {'N', {&RemovalFlags::remove_newest_comments}},
    {'O', {&RemovalFlags::remove_oldest_comments}},
    {'L', {&RemovalFlags::remove_date_comments}},
    {'S', {&RemovalFlags::remove_size_comments}},
    {'A',
     {&RemovalFlags::remove_file_comments,
      &RemovalFlags::remove_newest_comments,
      &RemovalFlags::remove_oldest_comments,
      &RemovalFlags::remove_date_comments,
      &RemovalFlags::remove_size_comments}},
    {'U', {&RemovalFlags::remove_uploader_comments}},
};

constexpr std::string_view k_all_letters = "F N O L S U A B ?";

// Sets the flags of a removal letter; false when `letter` is none.
bool set_removal_flags(char letter, RunOptions& options) {
  for (const RemovalLetter& entry : k_removal_letters) {
    if (entry.letter != letter) {
      continue;
    }
    for (bool RemovalFlags::*flag : entry.flags) {
      if (flag != nullptr) {
        options.*flag = true;
      }
    }
    return true;
  }
  return false;
}

// The value of environment entry `name`, or none.
std::optional<std::string> environment_value(Os& os, std::string_view name) {
  for (const std::string& entry : os.environment()) {
    if (entry.size() > name.size() &&
        entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

std::string in_capitals(std::string_view word) {
  std::string capitals(word);
  for (char& c : capitals) {
    c = to_capital(c);
  }
  return capitals;
}

// The backup control words, as `cp --backup` reads them; false for a word
// that is none of them. Like `-B`, each decides the backup whatever the
// backup words before it said: the last one wins.
bool read_backup_control(std::string_view word, RunOptions& options) {
  const std::string control = in_capitals(word);
  if (control == "NONE" || control == "OFF") {
    options.create_backup = false;
    return true;
  }
  if (control == "SIMPLE" || control == "NEVER") {
    options.backup_control = BackupControl::simple;
  } else if (control == "NUMBERED" || control == "T") {
    options.backup_control = BackupControl::numbered;
  } else if (control == "EXISTING" || control == "NIL") {
    options.backup_control = BackupControl::existing;
  } else {
    return false;
  }
  options.create_backup = true;
  return true;
}

// Says why `word` ends the run as a faulty command line.
ExitStatus refuse_option_word(Os& os, std::string_view reason) {
  note(os, std::string(reason) + "; nothing was done");
  return ExitStatus::bad_command_line;
}

// A word that begins with "--", read through the table of long options:
// the name in any letter case, the value as the word holds it (in
// capitals where it came from the tail). Gives the end of the run for a
// word that shows a screen of its own, or that is faulty.
std::optional<ExitStatus> read_long_option(Console& console,
                                           std::string_view word,
                                           RunOptions& options, Os& os) {
  const LongOptionWord read = read_long_option_word(word);
  if (read.row == nullptr) {
    return refuse_option_word(os, read.fault);
  }
  const std::string value(read.value);
  switch (read.row->option) {
    case LongOption::help:
      return show_help(console, os.shells_are_posix());
    case LongOption::version:
      return show_version(console);
    case LongOption::dry_run:
      options.dry_run = true;
      break;
    case LongOption::backup: {
      // The environment is read only for `--backup` without a value, as
      // other tools do; empty or unset, the default.
      std::string control = value;
      if (!read.has_value) {
        control = environment_value(os, "VERSION_CONTROL").value_or("");
        if (control.empty()) {
          control = "existing";
        }
      }
      // A word that is none of them ends the run before any file is
      // touched: taken for the default, a mistyped `numbered` would replace
      // the backup it was meant to keep, night after night.
      if (!read_backup_control(control, options)) {
        return refuse_option_word(
            os, "option word " + quoted(word) + ": " + quoted(control) +
                    " is not a backup control; the words are simple, "
                    "numbered, existing and none (never, t, nil, off)");
      }
      break;
    }
    case LongOption::backups:
      options.list_backups = true;
      break;
    case LongOption::restore: {
      // A word that names no backup touches nothing, as a bad --backup
      // control does not.
      std::string fault;
      if (!read_restore_which(value, &fault)) {
        return refuse_option_word(os,
                                  "option word " + quoted(word) + ": " + fault);
      }
      options.restore_which = value;
      break;
    }
    case LongOption::filedirs:
      options.list_filedirs = true;
      break;
    case LongOption::phrases:
      options.phrases_path = value;
      break;
    case LongOption::log:
      options.log_path = value;
      break;
  }
  return std::nullopt;
}

}  // namespace

OptionsRead read_options(Console& console,
                         const std::vector<std::string>& words, Os& os) {
  OptionsRead read;
  RunOptions& options = read.options;
  std::vector<std::string_view> filedirs;
  for (const std::string& word : words) {
    const std::string_view bytes = word;
    if (!bytes.empty() && bytes[0] == '@') {
      options.list_mode = true;
      options.list_path = Text(bytes.substr(1));
      continue;
    }
    if (bytes.empty() || bytes[0] != '-') {
      options.filedir_path = Text(bytes);
      if (!bytes.empty()) {
        filedirs.push_back(bytes);
      }
      continue;
    }
    if (bytes.starts_with("--")) {
      read.ended = read_long_option(console, bytes, options, os);
      if (read.ended) {
        return read;
      }
      continue;
    }
    // Only the letter after the "-" counts.
    const char letter = bytes.size() > 1 ? bytes[1] : '\0';
    if (bytes.size() > 2) {
      note(os, "option word " + quoted(bytes) +
                   ": only the letter after the '-' counts (" +
                   std::string(1, letter) + "); give each letter its own '-'");
    }
    if (letter == '?') {
      read.ended = show_usage(console, ExitStatus::done);
      return read;
    }
    if (letter == 'B') {
      options.create_backup = false;
    } else if (!set_removal_flags(letter, options)) {
      note(os, "option word " + quoted(bytes) +
                   (letter == '\0' ? std::string(" has no letter")
                                   : " has an unknown letter") +
                   "; the letters are " + std::string(k_all_letters));
    }
  }
  if (!filedirs.empty() && options.list_mode) {
    std::string given;
    for (std::string_view filedir : filedirs) {
      given += given.empty() ? "" : ", ";
      given += quoted(filedir);
    }
    const std::string list =
        quoted("@" + std::string(options.list_path.view()));
    note(os, filedirs.size() == 1
                 ? "FileDir " + given + " given beside the list " + list +
                       ": the list wins, and the FileDir is not cleaned"
                 : std::to_string(filedirs.size()) + " FileDirs (" + given +
                       ") given beside the list " + list +
                       ": the list wins, and they are not cleaned");
  }
  if (filedirs.size() > 1 && !options.list_mode) {
    // What becomes of the last one, and what a list would do instead (a
    // restore puts back one FileDir only).
    const auto [what, several] =
        !options.restore_which.empty() ? std::pair{"restored", ""}
        : options.list_backups
            ? std::pair{"listed", "; a list file (@LIST) names several"}
        : options.list_filedirs
            ? std::pair{"named", "; a list file (@LIST) names several"}
        : options.dry_run
            ? std::pair{"shown", "; a list file (@LIST) names several"}
            : std::pair{"cleaned", "; a list file (@LIST) cleans several"};
    note(os, std::to_string(filedirs.size()) +
                 " FileDirs given: only the last, " + quoted(filedirs.back()) +
                 ", is " + what + several);
  }
  return read;
}

bool banner_opens_run(const std::vector<std::string>& words) {
  bool preview = false;
  for (const std::string& word : words) {
    if (word.starts_with("--")) {
      const LongOptionWord read = read_long_option_word(word);
      if (read.row == nullptr) {
        // The reading of the words ends here, a faulty command line.
        break;
      }
      if (read.row->option == LongOption::version) {
        return false;
      }
      if (read.row->option == LongOption::help) {
        return true;
      }
      // A preview's output is the diff; the FileDirs' list is for scripts;
      // a look at the backups, or a restore, says what it found or did in
      // lines of its own.
      preview = preview || read.row->option == LongOption::dry_run ||
                read.row->option == LongOption::filedirs ||
                read.row->option == LongOption::backups ||
                read.row->option == LongOption::restore;
    } else if (word.size() > 1 && word[0] == '-' && word[1] == '?') {
      // The reading of the words ends with the usage screen here.
      return true;
    }
  }
  return !preview;
}

namespace {

// The options that do their work without a removal letter.
bool needs_no_removal_letter(const RunOptions& options) {
  return !options.phrases_path.empty() || options.list_filedirs ||
         options.list_backups || !options.restore_which.empty();
}

}  // namespace

bool names_work(const RunOptions& options) {
  return (options.list_mode || !options.filedir_path.empty()) &&
         (options.any() || needs_no_removal_letter(options));
}

std::optional<ExitStatus> validate_options(Console& console,
                                           const RunOptions& options, Os& os) {
  if (options.filedir_path.empty() && !options.list_mode) {
    note(os,
         "no FileDir and no list file given: name one after the options "
         "(D:\\PCB\\MAIN\\DIR01, or @LIST for a list of them)");
    console.beep();
    console.print_line(
        "ERROR: You must at least specify a 'filedir' or [@list]");
    console.print_line("");
    return show_usage(console, ExitStatus::bad_command_line);
  }
  if (!options.any() && !needs_no_removal_letter(options)) {
    note(os, "no removal option given for " +
                 quoted(options.list_mode
                            ? "@" + std::string(options.list_path.view())
                            : std::string(options.filedir_path.view())) +
                 ": give at least one of -A, -F, -N, -O, -L, -S and -U, or "
                 "--phrases=FILE (-B and the other long options remove "
                 "nothing)");
    console.beep();
    console.print_line(
        "ERROR: You must specify at least one comment removal option");
    console.print_line("");
    return show_usage(console, ExitStatus::bad_command_line);
  }
  return std::nullopt;
}

ExitStatus show_help(Console& console, bool posix_shells) {
  for (std::string_view line : k_usage) {
    console.print_line(line);
  }
  for (std::string_view line :
       posix_shells ? std::span<const std::string_view>(k_help_posix)
                    : std::span<const std::string_view>(k_help_windows)) {
    console.print_line(line);
  }
  for (std::string_view line : k_help) {
    console.print_line(line);
  }
  console.print_line(posix_shells
                         ? "             the root of that DOS drive, e.g. "
                           "VELDRIX_DRIVE_C=/srv/dosbox/c"
                         : "             the root of that DOS drive, e.g. "
                           "VELDRIX_DRIVE_C=D:\\EMU\\DRIVE_C");
  for (std::string_view line : k_help_end) {
    console.print_line(line);
  }
  return ExitStatus::done;
}

ExitStatus show_version(Console& console) {
  console.print_line("veldrix 1.50");
  return ExitStatus::done;
}

ExitStatus show_usage(Console& console, ExitStatus status) {
  for (std::string_view line : k_usage) {
    console.print_line(line);
  }
  return status;
}

}  // namespace veldrix
