#include "services/command_interpreter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/console.h"
#include "services/failures.h"
#include "services/file_names.h"
#include "services/keyboard.h"
#include "services/os.h"

namespace veldrix {

namespace {

// Step codes of the command interpreter (segment 1400h).
constexpr std::uint16_t k_segment = 0x1400;
constexpr StepCode k_child_out_of_memory{k_segment, 0x0010};
constexpr StepCode k_child_not_started{k_segment, 0x0020};

constexpr std::string_view k_comspec = "COMSPEC=";

// COPY moves the bytes in blocks of 256 KiB: a FileDir of a few hundred MB
// takes a thousand system calls, not tens of thousands, and the block is
// taken once per copy, so memory stays the same whatever the file's size
// and well below a MiB where the system cannot copy by itself.
constexpr std::size_t k_copy_block = 256 * 1024;
// The kernel gives up on a chain of links at about this length as well.
constexpr int k_max_link_hops = 40;
// How many names a new file beside the destination may try before COPY
// gives up; a name is only taken when a file of that name is already there.
constexpr int k_temp_name_tries = 100;
// The destination's name as part of the new file's name is cut to this, so
// that the new name stays within any file system's name length.
constexpr std::size_t k_temp_name_stem = 100;

// Write bits for owner, group and others: a file with none is read-only.
constexpr std::uint32_t k_any_write_bit = 0222;
// Mode of a new destination; the process's umask takes its share away.
constexpr std::uint32_t k_new_file_mode = 0666;
// Mode of the new file while it is written over an existing destination,
// before it gets the replaced file's own bits: nobody else may open it.
constexpr std::uint32_t k_private_mode = 0600;

// The messages of the built-in interpreter. They go to standard error for
// the operator of a POSIX system, one line each.
constexpr std::string_view k_bad_command = "Bad command or file name";
constexpr std::string_view k_not_found = "File not found";
constexpr std::string_view k_onto_itself = "File cannot be copied onto itself";
constexpr std::string_view k_access_denied = "Access denied";
constexpr std::string_view k_disk_full = "Insufficient disk space";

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

bool same_letters(std::string_view word, std::string_view capitals) {
  if (word.size() != capitals.size()) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    char byte = word[i];
    if (byte >= 'a' && byte <= 'z') {
      byte = static_cast<char>(byte - 'a' + 'A');
    }
    if (byte != capitals[i]) {
      return false;
    }
  }
  return true;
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

std::string with_name(std::string_view what, std::string_view name) {
  std::string message(what);
  message += " - ";
  message += name;
  return message;
}

// A system error as the operator reads it.
std::string_view error_text(SysError error) {
  switch (error) {
    case SysError::none:
      break;
    case SysError::not_found:
      return k_not_found;
    case SysError::path_not_found:
      return "Path not found";
    case SysError::access_denied:
    case SysError::locked:
    case SysError::is_directory:
    case SysError::exists:
      return k_access_denied;
    case SysError::no_space:
      return k_disk_full;
    case SysError::too_many_files:
      return "Too many open files";
    case SysError::name_too_long:
      return "File name too long";
    case SysError::out_of_memory:
      return "Insufficient memory";
    case SysError::io_error:
      return "Device I/O error";
    case SysError::write_protected:
      return "Write protect error";
    case SysError::other:
      break;
  }
  return "System error";
}

// Resolves a name as the channel opens do. A name they would refuse makes
// the command fail; it never ends the run, because the caller learns of
// the failure from the result and decides for itself.
bool resolve(Os& os, std::string_view word, ResolvedName* resolved,
             std::string* message) {
  try {
    *resolved = resolve_name(os, word);
  } catch (const Failure& failure) {
    *message = with_name(failure_message(failure.kind), word);
    return false;
  }
  return true;
}

// The directory part of a POSIX path, with its final '/' ("" when none),
// and the last name.
std::string directory_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string last_name_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A handle that is closed when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(Os& os) : m_os(os) {}
  ~OpenFile() {
    if (m_handle >= 0) {
      m_os.close_file(m_handle);
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int* out() { return &m_handle; }
  int handle() const { return m_handle; }
  SysError close() {
    int handle = m_handle;
    m_handle = -1;
    return m_os.close_file(handle);
  }

 private:
  Os& m_os;
  int m_handle = -1;
};

// Keeps a terminating signal from cutting a copy short: the signal waits
// until the new file is in place or removed, so a stopped run leaves no
// half-written file beside the destination.
class HeldSignals {
 public:
  explicit HeldSignals(Os& os) : m_os(os) {
    m_os.hold_terminating_signals(true);
  }
  ~HeldSignals() { m_os.hold_terminating_signals(false); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  Os& m_os;
};

// The new file beside the destination. Until it has been renamed into
// place it belongs to the copy, and any way out of the copy removes it, so
// that a failed COPY leaves nothing behind.
class NewFile {
 public:
  explicit NewFile(Os& os) : m_os(os), m_file(os) {}
  ~NewFile() {
    if (m_file.handle() >= 0) {
      m_file.close();
    }
    if (!m_path.empty()) {
      m_os.remove_file(m_path);
    }
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates a file of a name nobody uses in `directory`, named after
  // `name`. The name starts with a dot, so that a directory listing does
  // not show it while it is written.
  SysError create(const std::string& directory, const std::string& name,
                  std::uint32_t mode) {
    static unsigned serial = 0;
    std::string stem = name.substr(0, k_temp_name_stem);
    SysError error = SysError::exists;
    for (int tries = 0; tries < k_temp_name_tries && error == SysError::exists;
         ++tries) {
      ++serial;
      std::string path =
          directory + "." + stem + "." + std::to_string(serial) + ".tmp";
      error = m_os.create_exclusive(path, mode, m_file.out());
      if (error == SysError::none) {
        m_path = path;
      }
    }
    return error;
  }

  int handle() const { return m_file.handle(); }
  const std::string& path() const { return m_path; }
  SysError close() { return m_file.close(); }
  // The file has been renamed into place: it is no longer ours to remove.
  void commit() { m_path.clear(); }

 private:
  Os& m_os;
  OpenFile m_file;
  std::string m_path;
};

// Where a copy to `path` really writes: a symbolic link is followed to its
// target, a link in a link's target too, a relative target read from the
// directory of the link that holds it. The chain is only followed, never
// tidied up as text: "dir/../x" must mean what the kernel makes of it.
// `*exists` tells whether the final file is there, `*status` describes it.
bool find_copy_target(Os& os, std::string_view word, std::string* path,
                      bool* exists, FileStatus* status, std::string* message) {
  for (int hops = 0;; ++hops) {
    SysError error = os.link_status(*path, status);
    if (error == SysError::not_found) {
      if (hops > 0) {
        // A link to nothing: making its target would put a file wherever
        // the link happens to point, which is not what replacing a file
        // means.
        *message = with_name("Link target not found", word);
        return false;
      }
      *exists = false;
      return true;
    }
    if (error != SysError::none) {
      *message = with_name(error_text(error), word);
      return false;
    }
    if (!status->is_symlink) {
      *exists = true;
      return true;
    }
    std::string target;
    if (hops == k_max_link_hops ||
        os.read_link(*path, &target) != SysError::none || target.empty()) {
      *message = with_name("Too many levels of links", word);
      return false;
    }
    *path = target.front() == '/' ? target : directory_of(*path) + target;
  }
}

bool copy_file(Os& os, std::string_view source_word,
               std::string_view destination_word, std::string* message) {
  ResolvedName source;
  ResolvedName destination;
  if (!resolve(os, source_word, &source, message)) {
    return false;
  }
  if (!source.exists) {
    *message = with_name(k_not_found, source_word);
    return false;
  }
  if (!resolve(os, destination_word, &destination, message)) {
    return false;
  }
  if (source.dos_name == destination.dos_name) {
    *message = std::string(k_onto_itself);
    return false;
  }

  // Only a plain file is copied: a FIFO would block the open, and a device
  // or a directory is nothing COPY could replace.
  FileStatus source_status;
  SysError error = os.file_status(source.posix_path, &source_status);
  if (error != SysError::none) {
    *message = with_name(error_text(error), source_word);
    return false;
  }
  if (!source_status.is_regular) {
    *message = with_name(k_access_denied, source_word);
    return false;
  }
  OpenFile input(os);
  error = os.open_read(source.posix_path, input.out());
  if (error == SysError::none) {
    // The identity of what is open counts, not of what the name meant a
    // moment ago.
    error = os.handle_status(input.handle(), &source_status);
  }
  if (error != SysError::none) {
    *message = with_name(error_text(error), source_word);
    return false;
  }

  std::string target = destination.posix_path;
  bool target_exists = false;
  FileStatus target_status;
  if (!find_copy_target(os, destination_word, &target, &target_exists,
                        &target_status, message)) {
    return false;
  }
  if (target_exists) {
    if (target_status.device == source_status.device &&
        target_status.inode == source_status.inode) {
      *message = std::string(k_onto_itself);
      return false;
    }
    // Renaming over a device or a directory would destroy it.
    if (!target_status.is_regular) {
      *message = with_name(k_access_denied, destination_word);
      return false;
    }
    // A file without any write bit is read-only and stays, even for a
    // process that the system would let write it.
    if ((target_status.mode & k_any_write_bit) == 0) {
      *message = with_name(k_access_denied, destination_word);
      return false;
    }
    // The rename needs only the directory's permission; a file the process
    // may not write must not be replaced behind its owner's back. Opening
    // it for writing without truncating changes nothing in it.
    OpenFile probe(os);
    error = os.open_write(target, probe.out());
    if (error != SysError::none) {
      *message = with_name(error_text(error), destination_word);
      return false;
    }
  }

  // The copy is written beside the target and renamed over it, so the
  // target is at every moment either whole and old or whole and new. Where
  // the directory cannot take a new file the copy fails; it never falls
  // back to writing the target in place.
  std::string directory = directory_of(target);
  const HeldSignals held(os);  // released after `output` is gone
  NewFile output(os);
  error = output.create(directory, last_name_of(target),
                        target_exists ? k_private_mode : k_new_file_mode);
  if (error != SysError::none) {
    *message = with_name(error_text(error), destination_word);
    return false;
  }

  // The system copies the bytes itself where it can. Where it cannot, or
  // stops (at the end of the data, on a full disk, on any failure), the
  // rest passes through a block here from where it stopped; that read or
  // write meets whatever stopped the system and reports it against the
  // right file, as it would without the system's copy.
  while (os.copy_in_system(input.handle(), output.handle(), k_copy_block) > 0) {
  }
  // Not filled in: the pages a short file never reaches are never touched.
  const std::unique_ptr<char[]> block(new char[k_copy_block]);
  for (;;) {
    std::size_t got = 0;
    error = os.read_file(input.handle(), block.get(), k_copy_block, &got);
    if (error != SysError::none) {
      *message = with_name(error_text(error), source_word);
      return false;
    }
    if (got == 0) {
      break;
    }
    std::size_t put = 0;
    error = os.write_file(output.handle(), block.get(), got, &put);
    if (error == SysError::none && put < got) {
      error = SysError::no_space;
    }
    if (error != SysError::none) {
      *message = with_name(error_text(error), destination_word);
      return false;
    }
  }

  // The replaced file's bits, owner and group pass to its successor, so
  // that whoever could use the old file can use the new one. A new
  // destination keeps what the umask gave it.
  if (target_exists) {
    error = os.set_owner_and_mode(output.handle(), target_status.uid,
                                  target_status.gid, target_status.mode);
  }
  if (error == SysError::none) {
    error = os.sync_file(output.handle());
  }
  if (error == SysError::none) {
    error = output.close();
  }
  if (error == SysError::none) {
    error = os.rename_file(output.path(), target);
  }
  if (error != SysError::none) {
    *message = with_name(error_text(error), destination_word);
    return false;
  }
  output.commit();

  // Until the directory is on disk the rename may still be undone by a
  // crash. The new file is in place; say that it may not last, and let the
  // caller keep whatever it would keep after a failed copy.
  error = os.sync_directory(directory.empty() ? std::string(".") : directory);
  if (error != SysError::none) {
    *message = with_name("Copied, but not safely on disk", destination_word);
    return false;
  }
  return true;
}

bool delete_file(Os& os, std::string_view word, std::string* message) {
  ResolvedName name;
  if (!resolve(os, word, &name, message)) {
    return false;
  }
  if (!name.exists) {
    *message = with_name(k_not_found, word);
    return false;
  }
  FileStatus status;
  SysError error = os.link_status(name.posix_path, &status);
  if (error == SysError::none) {
    // As on DOS, a read-only file is not deleted; a link is removed
    // itself, whatever its target.
    if (status.is_directory ||
        (!status.is_symlink && (status.mode & k_any_write_bit) == 0)) {
      error = SysError::access_denied;
    } else {
      error = os.remove_file(name.posix_path);
    }
  }
  if (error != SysError::none) {
    *message = with_name(error_text(error), word);
    return false;
  }
  return true;
}

// Runs one command line; a failure leaves its one-line report in
// `*message`.
bool execute_builtin(Os& os, std::string_view command_line,
                     std::string* message) {
  std::vector<std::string_view> words = split_words(command_line);
  // Nothing to do is done at once, as at a DOS prompt.
  if (words.empty()) {
    return true;
  }
  std::vector<std::string_view> operands;
  bool well_formed = split_operands(words, &operands);
  if (well_formed && same_letters(words[0], "COPY") && operands.size() == 2) {
    return copy_file(os, operands[0], operands[1], message);
  }
  if (well_formed && same_letters(words[0], "DEL") && operands.size() == 1) {
    return delete_file(os, operands[0], message);
  }
  *message = std::string(k_bad_command);
  return false;
}

// The interpreter named by the first entry spelt exactly "COMSPEC=".
std::optional<std::string> find_interpreter(Os& os) {
  for (const std::string& entry : os.environment()) {
    if (entry.compare(0, k_comspec.size(), k_comspec) == 0) {
      return entry.substr(k_comspec.size());
    }
  }
  return std::nullopt;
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

}  // namespace

CommandResult run_builtin_command(Os& os, std::string_view command_line) {
  std::string message;
  if (execute_builtin(os, command_line, &message)) {
    return CommandResult::succeeded;
  }
  os.write_error(message + "\n");
  return CommandResult::failed;
}

CommandResult run_command(Os& os, Console& console, Keyboard& keyboard,
                          std::string_view command_line) {
  // A line the interpreter could not take is not run at all, rather than
  // cut: a cut COPY or DEL could name some other file.
  if (command_line.size() > static_cast<std::size_t>(k_max_command_line)) {
    return CommandResult::not_run;
  }

  std::optional<std::string> interpreter = find_interpreter(os);
  if (!interpreter) {
    std::string message;
    bool done = execute_builtin(os, command_line, &message);
    // The report goes to standard error, which is most likely the
    // terminal; the console hands it over only then, so that a command
    // that succeeds costs the terminal nothing.
    if (!message.empty()) {
      hand_over_terminal(console, keyboard);
      os.write_error(message + "\n");
      take_back_terminal(console, keyboard);
    }
    return done ? CommandResult::succeeded : CommandResult::failed;
  }

  // "/C" and the command line, which stays one argument exactly as it is:
  // what it means is the interpreter's business. An empty line gives no
  // arguments at all, as DOS gives an empty command tail.
  std::vector<std::string> arguments;
  if (!command_line.empty()) {
    arguments.push_back("/C");
    arguments.emplace_back(command_line);
  }
  hand_over_terminal(console, keyboard);
  ChildResult result = os.run_child(*interpreter, arguments);
  take_back_terminal(console, keyboard);

  switch (result.start) {
    case ChildResult::Start::started:
      break;
    case ChildResult::Start::out_of_memory:
      raise_failure(FailureKind::out_of_memory, k_child_out_of_memory);
    case ChildResult::Start::failed:
      raise_failure(FailureKind::illegal_function_call, k_child_not_started);
  }
  return result.exit_status == 0 ? CommandResult::succeeded
                                 : CommandResult::failed;
}

}  // namespace veldrix
