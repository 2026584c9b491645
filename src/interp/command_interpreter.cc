#include "interp/command_interpreter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/file_names.h"
#include "files/hidden_names.h"
#include "files/new_file.h"
#include "files/numbered_backups.h"
#include "files/replacing_copy.h"
#include "files/side_files.h"
#include "os/os.h"
#include "reports/command_messages.h"
#include "reports/failure_kinds.h"
#include "reports/notes.h"
#include "terminal/console.h"
#include "terminal/keyboard.h"
#include "values/ascii.h"
#include "values/failures.h"

namespace veldrix {

namespace {

// Step codes of the command interpreter (segment 1400h).
constexpr std::uint16_t k_segment = 0x1400;
constexpr StepCode k_child_out_of_memory{k_segment, 0x0010};
constexpr StepCode k_child_not_started{k_segment, 0x0020};
constexpr StepCode k_command_too_long{k_segment, 0x0030};

constexpr std::string_view k_comspec = "COMSPEC=";

// A command line cut into words at runs of spaces.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) {
      end = line.size();
    }
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The operands of a command: the words after its name up to the first
// redirection. Redirections may only follow the operands. They are
// accepted and ignored, target and all: the built-in commands write nothing
// to standard output, so there is nothing to send anywhere, and no file is
// made for the target. A bare ">" or ">>" takes the next word as its target.
// False when an operand follows a redirection or a redirection lacks its
// target.
bool split_operands(const std::vector<std::string_view>& words,
                    std::vector<std::string_view>* operands) {
  std::size_t at = 1;
  while (at < words.size() && words[at].front() != '>') {
    operands->push_back(words[at]);
    ++at;
  }
  while (at < words.size()) {
    std::string_view word = words[at];
    if (word.front() != '>') {
      return false;
    }
    ++at;
    if (word == ">" || word == ">>") {
      if (at == words.size()) {
        return false;
      }
      ++at;
    }
  }
  return true;
}

// The terminal as it was before the run while someone else may write to
// it; afterwards the console makes room above the bottom row again, wherever
// the other program left the cursor.
void hand_over_terminal(Console& console, Keyboard& keyboard) {
  console.suspend();
  keyboard.suspend();
}

void take_back_terminal(Console& console, Keyboard& keyboard) {
  keyboard.resume();
  console.resume();
}

// A DOS-minded environment (a login script written for a board that once
// ran under DOS, an emulator's settings carried over) leaves COMSPEC naming
// COMMAND.COM wherever it was, or leaves it empty: both mean the DOS
// default, for which the built-in interpreter stands in. Only the last
// name counts, in any letter case.
bool names_dos_default(std::string_view path) {
  if (path.empty()) {
    return true;
  }
  const std::size_t slash = path.find_last_of("\\/:");
  const std::string_view name =
      slash == std::string_view::npos ? path : path.substr(slash + 1);
  return equal_ignoring_case(name, "COMMAND.COM");
}

// The line as a DOS interpreter reads it: a name the run was given with
// "/" between its names ("./DIR01", "/srv/bbs/DIR01") would read there as
// a switch, so every "/" becomes "\", which the run's own names take as
// the same separator. Nothing else in the line is touched.
std::string in_dos_form(std::string_view command_line) {
  std::string line(command_line);
  for (char& byte : line) {
    if (byte == '/') {
      byte = '\\';
    }
  }
  return line;
}

}  // namespace

std::optional<std::string> external_interpreter(Os& os) {
  for (const std::string& entry : os.environment()) {
    if (entry.compare(0, k_comspec.size(), k_comspec) == 0) {
      std::string path = entry.substr(k_comspec.size());
      if (names_dos_default(path) || os.is_system_interpreter(path)) {
        return std::nullopt;
      }
      return path;
    }
  }
  return std::nullopt;
}

CommandInterpreter::CommandInterpreter(Os& os, const Drives& drives,
                                       Console& console, Keyboard& keyboard)
    : m_os(os),
      m_drives(drives),
      m_console(console),
      m_keyboard(keyboard),
      m_external(external_interpreter(os)),
      m_background(os) {}

// Resolves a name as the channel opens do. A name they would refuse makes
// the command fail, with the DOS message of its kind as its report; it
// never ends the run, because the caller learns of the failure from the
// result and decides for itself.
Status CommandInterpreter::resolve(std::string_view word,
                                   ResolvedName* resolved) {
  const Status named = resolve_name(m_os, m_drives, word, resolved);
  if (!named.ok()) {
    return Status::failed(named.kind(),
                          with_name(failure_message(named.kind()), word));
  }
  return {};
}

Status CommandInterpreter::copy(std::string_view source_word,
                                std::string_view destination_word,
                                const CommandTerms& terms) {
  ResolvedName source;
  ResolvedName destination;
  if (Status resolved = resolve(source_word, &source); !resolved.ok()) {
    return resolved;
  }
  if (!source.exists) {
    return Status::failed(FailureKind::file_not_found,
                          with_name(k_file_not_found, source_word));
  }
  if (Status resolved = resolve(destination_word, &destination);
      !resolved.ok()) {
    return resolved;
  }
  if (!destination.exists) {
    std::string put_back =
        put_back_replaced_file(m_os, destination.host_path, destination_word);
    if (!put_back.empty()) {
      destination.host_path = std::move(put_back);
      destination.looked = false;
    }
  }
  if (source.dos_name == destination.dos_name) {
    return Status::failed(FailureKind::path_file_access_error,
                          std::string(k_onto_itself));
  }
  const CopyNames names{source.host_path, destination.host_path, source_word,
                        destination_word};
  CopyTerms copy_terms;
  copy_terms.destination_must_be = terms.destination_must_be;
  copy_terms.set_aside_replaced = terms.set_aside_replaced;
  copy_terms.owner_from = terms.owner_from;
  copy_terms.own_source = terms.own_source;
  copy_terms.flush_folder_later = terms.flush_folder_later;
  copy_terms.source_look = {source.looked, source.exists, source.status};
  copy_terms.destination_look = {destination.looked, destination.exists,
                                 destination.status};
  if (terms.overlaps_background || terms.before_replace) {
    const bool overlaps = terms.overlaps_background;
    const std::function<bool()> before_replace = terms.before_replace;
    // The copy in the background is put in place only now, once this one
    // stands ready and its destination was found unchanged: the file it
    // replaces is then set aside until the caller knows how this one
    // ended. Only a copy of this caller's that is not yet told counts: the
    // result of one told already belongs to its own command. The caller's
    // own test comes before the copy in the background is put in place,
    // and again before this one's rename.
    copy_terms.before_rename = [this, overlaps, before_replace] {
      if (before_replace && !before_replace()) {
        return false;
      }
      if (!overlaps || !m_background_unreported) {
        return true;
      }
      m_background.finish(BackgroundEnd::put_in_place);
      if (!m_background.wait(BackgroundEnd::put_in_place).ok()) {
        return false;
      }
      return !before_replace || before_replace();
    };
  }
  if (terms.finish_in_background) {
    Status started = m_background.start(names, copy_terms);
    m_background_unreported = started.ok();
    m_background_sets_aside = started.ok() && terms.set_aside_replaced;
    m_background_path = destination.host_path;
    m_background_word = std::string(destination_word);
    return started;
  }
  Status copied = copy_file(m_os, names, copy_terms);
  if (terms.own_source != nullptr && terms.own_source->renamed) {
    m_renamed_source = source.dos_name;
  }
  return copied;
}

// The source a COPY just put in place itself is deleted already: its
// name is gone, and a file that has it by now is somebody else's.
Status CommandInterpreter::remove(std::string_view word,
                                  const std::string& renamed) {
  std::string dos_name;
  if (!renamed.empty() && resolve_dos_name(m_drives, word, &dos_name).ok() &&
      dos_name == renamed) {
    return {};
  }
  ResolvedName name;
  if (Status resolved = resolve(word, &name); !resolved.ok()) {
    return resolved;
  }
  if (!name.exists) {
    return Status::failed(FailureKind::file_not_found,
                          with_name(k_file_not_found, word));
  }
  FileStatus status;
  SysError error = m_os.link_status(name.host_path, &status);
  if (error == SysError::none) {
    // As on DOS, a read-only file is not deleted; a link is removed
    // itself, whatever its target.
    if (status.is_directory ||
        (!status.is_symlink && (status.mode & k_any_write_bit) == 0)) {
      error = SysError::access_denied;
    } else {
      error = m_os.remove_file(name.host_path);
    }
  }
  if (error != SysError::none) {
    return refused(error, word);
  }
  return {};
}

// Runs one command line; a failure carries its one-line report, and so
// may a command that succeeded with something to say.
Status CommandInterpreter::execute_builtin(std::string_view command_line,
                                           const CommandTerms& terms,
                                           const std::string& renamed) {
  std::vector<std::string_view> words = split_words(command_line);
  // Nothing to do is done at once, as at a DOS prompt.
  if (words.empty()) {
    return {};
  }
  std::vector<std::string_view> operands;
  bool well_formed = split_operands(words, &operands);
  if (well_formed && equal_ignoring_case(words[0], "COPY") &&
      operands.size() == 2) {
    return copy(operands[0], operands[1], terms);
  }
  if (well_formed && equal_ignoring_case(words[0], "DEL") &&
      operands.size() == 1) {
    return remove(operands[0], renamed);
  }
  return Status::failed(FailureKind::illegal_function_call,
                        std::string(k_bad_command));
}

// The report goes to standard error, which is most likely the terminal;
// the console hands it over only then, so that a command that succeeds
// quietly costs the terminal nothing.
void CommandInterpreter::report(const std::string& line) {
  if (line.empty()) {
    return;
  }
  hand_over_terminal(m_console, m_keyboard);
  note(m_os, line);
  take_back_terminal(m_console, m_keyboard);
}

// An external COPY cannot be told what its destination must still be, so
// the test comes just before it is handed the line.
Status CommandInterpreter::destination_unchanged(std::string_view command_line,
                                                 const FileStatus& must_be) {
  std::vector<std::string_view> words = split_words(command_line);
  std::vector<std::string_view> operands;
  if (words.empty() || !split_operands(words, &operands) ||
      operands.size() != 2) {
    return {};
  }
  ResolvedName destination;
  FileStatus now;
  if (!resolve(operands[1], &destination).ok() ||
      m_os.file_status(destination.host_path, &now) != SysError::none ||
      !same_file_unchanged(must_be, now)) {
    return Status::failed(FailureKind::path_file_access_error,
                          with_name(k_changed, operands[1]));
  }
  return {};
}

// An external COPY writes over its destination in place, as DOS COPY
// does: the file it would overwrite is moved aside first, under a hidden
// name, so that the COPY makes a new file and the old one stays whole
// until the caller says what becomes of it. A name that is no plain file
// is left to the interpreter.
Status CommandInterpreter::set_aside_destination(
    std::string_view command_line) {
  std::vector<std::string_view> words = split_words(command_line);
  std::vector<std::string_view> operands;
  if (words.empty() || !split_operands(words, &operands) ||
      operands.size() != 2) {
    return {};
  }
  ResolvedName destination;
  FileStatus status;
  if (!resolve(operands[1], &destination).ok() || !destination.exists ||
      m_os.link_status(destination.host_path, &status) != SysError::none ||
      !status.is_regular) {
    return {};  // the interpreter meets the name and reports it
  }
  const std::string directory = directory_of(destination.host_path);
  const std::string name = last_name_of(destination.host_path);
  SysError error = SysError::exists;
  std::string aside;
  for (unsigned number = 1; number <= 100 && error == SysError::exists;
       ++number) {
    aside = directory + hidden_name(name, HiddenKind::aside, number);
    error = m_os.move_file(destination.host_path, aside);
  }
  if (error != SysError::none) {
    return refused(error, operands[1]);
  }
  m_set_aside =
      SetAside{aside, destination.host_path, std::string(operands[1])};
  return {};
}

// The file an external COPY made is this process's own: where the caller
// asks, it is given the owner and group the built-in COPY would give it,
// where the process may give them.
void CommandInterpreter::give_destination_owner(std::string_view command_line,
                                                const FileStatus& owner) {
  std::vector<std::string_view> words = split_words(command_line);
  std::vector<std::string_view> operands;
  ResolvedName destination;
  if (words.empty() || !split_operands(words, &operands) ||
      operands.size() != 2 || !resolve(operands[1], &destination).ok()) {
    return;
  }
  int handle = -1;
  if (m_os.open_read(destination.host_path, &handle) != SysError::none) {
    return;
  }
  FileStatus made;
  if (m_os.handle_status(handle, &made) == SysError::none &&
      (made.uid != owner.uid || made.gid != owner.gid)) {
    // Where they cannot be given, it stays the process's own.
    (void)m_os.set_owner_and_mode(handle, owner.uid, owner.gid, made.mode);
  }
  // A read handle loses nothing at its close.
  (void)m_os.close_file(handle);
}

void CommandInterpreter::end_set_aside(bool work_done, KeepReplaced keep,
                                       std::string* kept_as,
                                       const FileStatus* owner) {
  // A copy that failed has said so; what it set aside is ended below all
  // the same.
  (void)wait_for_background_copy(BackgroundEnd::keep_existing);
  if (m_background_sets_aside) {
    m_background_sets_aside = false;
    if (!m_background.set_aside().empty()) {
      m_set_aside = SetAside{m_background.set_aside(), m_background_path,
                             m_background_word};
    }
  }
  if (!m_set_aside) {
    return;
  }
  const SetAside set_aside = *m_set_aside;
  m_set_aside.reset();
  const Status ended =
      veldrix::end_set_aside(m_os, set_aside.aside, set_aside.path,
                             set_aside.word, keep, work_done, kept_as, owner);
  if (!ended.ok()) {
    report("the old file of " + quoted(set_aside.word) +
           " stays set aside as " + quoted(set_aside.aside) + ": " +
           ended.report());
  }
}

void CommandInterpreter::finish_background_copy(BackgroundEnd end) {
  m_background.finish(end);
}

Status CommandInterpreter::wait_for_background_copy(BackgroundEnd end) {
  if (!m_background_unreported) {
    return {};
  }
  m_background_unreported = false;
  Status copied = m_background.wait(end);
  report(copied.report());
  return copied;
}

Status CommandInterpreter::run_command(std::string_view command_line,
                                       const CommandTerms& terms) {
  // A line the interpreter could not take is not run at all, rather than
  // cut: a cut COPY or DEL could name some other file.
  if (command_line.size() > static_cast<std::size_t>(k_max_command_line)) {
    return Status::failed(FailureKind::illegal_function_call,
                          k_command_too_long, FailureCause::command_too_long);
  }
  // Commands run one after the other, as the caller handed them over: a
  // copy still being put in place is finished first, unless the caller
  // lets this one overlap its last steps. A copy that failed has said so,
  // and the caller learns it from its own wait.
  if (!terms.overlaps_background) {
    (void)wait_for_background_copy();
  }

  // Only the command right after the COPY may find its source gone.
  const std::string renamed = std::exchange(m_renamed_source, std::string());
  const std::optional<std::string>& interpreter = m_external;
  if (!interpreter) {
    Status done = execute_builtin(command_line, terms, renamed);
    report(done.report());
    return done;
  }

  if (terms.destination_must_be != nullptr) {
    Status unchanged =
        destination_unchanged(command_line, *terms.destination_must_be);
    report(unchanged.report());
    if (!unchanged.ok()) {
      return unchanged;
    }
  }
  if (terms.before_replace && !terms.before_replace()) {
    // The caller has said why.
    return Status::failed(FailureKind::path_file_access_error, "");
  }
  if (terms.set_aside_replaced) {
    Status set_aside = set_aside_destination(command_line);
    report(set_aside.report());
    if (!set_aside.ok()) {
      return set_aside;
    }
  }
  // "/C" and the command line, which stays one argument: what it means is
  // the interpreter's business. An empty line gives no arguments at all,
  // as DOS gives an empty command tail.
  std::vector<std::string> arguments;
  if (!command_line.empty()) {
    arguments.push_back("/C");
    arguments.push_back(in_dos_form(command_line));
  }
  hand_over_terminal(m_console, m_keyboard);
  ChildResult result = m_os.run_child(*interpreter, arguments);
  take_back_terminal(m_console, m_keyboard);

  if (result.start != ChildResult::Start::started) {
    report("the command interpreter " + quoted(*interpreter) +
           " that COMSPEC names could not be started (" +
           std::string(system_error_text(result.error)) +
           "); remove COMSPEC from the environment to use the built-in one");
    return result.start == ChildResult::Start::out_of_memory
               ? Status::failed(FailureKind::out_of_memory,
                                k_child_out_of_memory,
                                FailureCause::interpreter_not_started)
               : Status::failed(FailureKind::illegal_function_call,
                                k_child_not_started,
                                FailureCause::interpreter_not_started);
  }
  // Its exit status is all the utility learns of the command; the
  // interpreter has said what failed, if anything.
  if (result.exit_status != 0) {
    return Status::failed(FailureKind::path_file_access_error, "");
  }
  if (terms.owner_from != nullptr) {
    give_destination_owner(command_line, *terms.owner_from);
  }
  return {};
}

}  // namespace veldrix
