/*
 * Turns a failed open, a refused name, a broken read or write and a failed standard output into
 * English reasons. For an open, the Status says what went wrong and the OpenAttempt supplies the
 * details, such as owner, drive, folder and host path. open_failure_note and open_refusal_text
 * first handle the causes they word themselves, then take the failure's own report, and only then
 * ask open_failure_reason, which ends in system_error_reason. An empty string along this path
 * means that there is no reason to give, and each of the two callers deals with it in its own way.
 * The functions keep no state between calls.
 */
#include "reports/file_reasons.h"

#include <string>

#include "reports/notes.h"

namespace veldrix {

namespace {

// That the drive of a name is not present, and what to do about it.
std::string missing_drive_reason(const OpenAttempt& attempt) {
  // A drive of 0 means that the attempt recorded no letter, and C stands in for it. The same rule
  // holds wherever a drive is printed in these reasons.
  return "drive " + std::string(1, attempt.drive == 0 ? 'C' : attempt.drive) +
         ": is not present; set " + attempt.drive_entry +
         " to the folder that stands for it";
}

}  // namespace

// The order of the tests matters: a specific cause is looked at before the system error, which is
// the least exact source and comes last. A read-only file, for example, is reported by its
// permission bit whatever attempt.error holds. The result is empty for a file held by another run,
// and also when no test matches and attempt.error is none.
std::string open_failure_reason(const Status& failure,
                                const OpenAttempt& attempt) {
  if (failure.cause() == FailureCause::held_by_another_run) {
    return {};
  }
  if (failure.cause() == FailureCause::read_only) {
    return "read-only: the file has no write permission bit";
  }
  if (failure.cause() == FailureCause::linked) {
    return "the file has other names (hard links), which emptying it would "
           "empty too";
  }
  // This case is told by the kind, not by the cause, so it must stand before the fallback to
  // attempt.error.
  if (failure.kind() == FailureKind::file_already_open) {
    return "the same file is open already in this run";
  }
  if (failure.cause() == FailureCause::outside_drives) {
    return outside_drives_reason(attempt);
  }
  if (failure.cause() == FailureCause::not_owner) {
    return "it belongs to uid " + std::to_string(attempt.owner) +
           ", this run is uid " + std::to_string(attempt.run_owner) +
           ", and the cleaned file would not be that user's: run as that "
           "user, or as root";
  }
  if (failure.cause() == FailureCause::not_writable) {
    // The cause already settles that the file cannot be written; the error only picks the words in
    // brackets, and anything but write_protected reads as "permission denied".
    return "this run may not write it (" +
           std::string(attempt.error == SysError::write_protected
                           ? "its file system takes no writes"
                           : "permission denied") +
           "), so it would not be replaced";
  }
  if (failure.cause() == FailureCause::folder_not_writable) {
    return "this run may not make files in its folder '" + attempt.folder +
           "' (" +
           std::string(attempt.error == SysError::write_protected
                           ? "its file system takes no writes"
                           : "permission denied") +
           "), where the cleaned file is made before it takes the name";
  }
  if (attempt.error == SysError::not_found ||
      attempt.error == SysError::path_not_found) {
    // The kind says which is missing: POSIX says the same of a missing
    // file and of a missing folder on the way to it.
    if (failure.kind() == FailureKind::file_not_found &&
        !attempt.side_file.empty()) {
      // A side file is mentioned only when the file itself is missing. With a missing folder the
      // plain reason below is given, even if side_file is set.
      return "no such file at this moment: another run is replacing it, "
             "and its old file stands aside, locked, as '" +
             attempt.side_file + "'; run again once that run is done";
    }
    // The error is rebuilt from the kind. An open for writing that met not_found has the kind
    // path_not_found, so it reads "no such folder on the way to it" and not "no such file".
    return system_error_reason(failure.kind() == FailureKind::file_not_found
                                   ? SysError::not_found
                                   : SysError::path_not_found);
  }
  return system_error_reason(attempt.error);
}

// Gives an empty string for none, which the callers above take as nothing to say; unsupported and
// other still get a general sentence.
std::string system_error_reason(SysError error) {
  switch (error) {
    case SysError::none:
      break;
    case SysError::not_found:
      return "no such file";
    case SysError::path_not_found:
      return "no such folder on the way to it";
    case SysError::access_denied:
      return "permission denied";
    case SysError::locked:
      return "locked by another program";
    case SysError::write_protected:
      return "read-only: its medium or file system takes no writes";
    case SysError::is_directory:
      return "is a directory";
    case SysError::is_link:
      return "is a symbolic link, which is never written through";
    case SysError::not_a_file:
      return "not a regular file (a device, a FIFO or a socket), which a run "
             "never reads or writes";
    case SysError::exists:
      return "the name was taken while it was opened";
    case SysError::no_space:
      return "the disk is full";
    case SysError::too_many_files:
      return "no free file handle";
    case SysError::name_too_long:
      return "the name is too long for the file system";
    case SysError::out_of_memory:
      return "out of memory";
    case SysError::io_error:
      return "device I/O error";
    case SysError::unsupported:
    case SysError::other:
      return "the system refused it";
  }
  return {};
}

// The note holds two texts: a full line that names the file, and the bare reason for use where the
// name is already known. The causes in the switch have wording of their own and pass over any
// report the failure carries.
OpenFailureNote open_failure_note(const Status& failure, std::string_view name,
                                  const OpenAttempt& attempt) {
  switch (failure.cause()) {
    case FailureCause::held_by_another_run:
      return {"another run holds " + quoted(name) +
                  " locked; it is left to that run",
              "another run holds it locked"};
    case FailureCause::held_by_another_program:
      return {foreign_write_lock_note(name, attempt.lock_start),
              "another program or run holds a write lock on it"};
    case FailureCause::replaced:
      return {quoted(name) +
                  " was replaced by another program while it was opened; "
                  "it is left as it is",
              "another program replaced it while it was opened"};
    case FailureCause::drive_missing: {
      const std::string drive =
          "drive " + std::string(1, attempt.drive == 0 ? 'C' : attempt.drive) +
          ":";
      return {drive + " of " + quoted(name) + " is not present; set " +
                  attempt.drive_entry + " to the folder that stands for it",
              drive + " is not present"};
    }
    default:
      break;
  }
  // The host file the name stands for: standard output shows the name in
  // capitals, the host may spell it otherwise.
  std::string reason = failure.report();
  // A report that came with the failure wins over a reason worked out from the attempt.
  if (reason.empty()) {
    reason = open_failure_reason(failure, attempt);
  }
  if (reason.empty()) {
    // An empty note tells the caller that there is nothing to print, where open_refusal_text would
    // fall back to the message of the kind.
    return {};
  }
  std::string line = "cannot open " + quoted(name);
  if (!attempt.host_path.empty()) {
    line += " (" + attempt.host_path + ")";
  }
  return {line + ": " + reason, reason};
}

// The text is meant to follow a name, so it starts with ": " or with the host path in brackets.
// With host path C:/PCB/DIR01, no report, no special cause and the error access_denied it is "
// (C:/PCB/DIR01): permission denied".
std::string open_refusal_text(const Status& failure,
                              const OpenAttempt& attempt) {
  // A missing drive has to be caught here, since open_failure_reason has no case for it and would
  // go by the system error.
  if (failure.cause() == FailureCause::drive_missing) {
    return ": " + missing_drive_reason(attempt);
  }
  if (failure.cause() == FailureCause::held_by_another_run) {
    return ": another run holds it locked";
  }
  std::string reason = failure.report();
  if (reason.empty()) {
    reason = open_failure_reason(failure, attempt);
  }
  if (reason.empty()) {
    reason = failure_message(failure.kind());
  }
  std::string text;
  if (!attempt.host_path.empty()) {
    text += " (" + attempt.host_path + ")";
  }
  return text + ": " + reason;
}

// Only a bad character uses `byte`, and only a name that is too long uses `longest`. A cause that
// is not about the name gives an empty string.
std::string name_refusal_reason(FailureCause cause, unsigned char byte,
                                std::size_t longest) {
  switch (cause) {
    case FailureCause::name_empty:
      return "the name is empty";
    case FailureCause::no_working_directory:
      return "the working directory no longer exists, and the name is taken "
             "from it";
    case FailureCause::name_too_long:
      return "the name is longer than " + std::to_string(longest) +
             " characters once resolved from its drive's root";
    case FailureCause::name_bad_character: {
      static constexpr char k_hex[] = "0123456789ABCDEF";
      // Control characters would be invisible or upset the terminal, so they are shown in hex:
      // 0x1B gives the digits 1 (byte >> 4) and B (byte & 0xF). The byte is unsigned, which keeps
      // both indexes within 0 to 15. Other bytes, such as '*', are shown as they are.
      const std::string shown =
          byte < 0x20 || byte == 0x7F
              ? std::string("the control character 0x") + k_hex[byte >> 4] +
                    k_hex[byte & 0xF]
              : std::string("the character '") + static_cast<char>(byte) + "'";
      return "the name holds " + shown +
             ", which no name may hold: names are handed to a command "
             "interpreter, which would read it as a wildcard or as syntax";
    }
    default:
      return {};
  }
}

// The working directory and the drive's folder are each left out when empty, and the sentence
// still reads whole. With no drive recorded, the advice ends in C:\PCB\DIR01.
std::string outside_drives_reason(const OpenAttempt& attempt) {
  const std::string drive(1, attempt.drive == 0 ? 'C' : attempt.drive);
  std::string reason = "the working directory";
  if (!attempt.working_directory.empty()) {
    reason += " '" + attempt.working_directory + "'";
  }
  reason += " lies in no mapped drive's folder, so a name without a drive "
            "letter would be taken from the root of " +
            drive + ":";
  if (!attempt.drive_folder.empty()) {
    reason += " ('" + attempt.drive_folder + "')";
  }
  return reason + ", not from there: give it with its drive and folder, as " +
         drive + ":\\PCB\\DIR01, or run from inside the board's folder";
}

std::string read_lock_only_note(std::string_view name) {
  return "'" + std::string(name) +
         "' holds only a read lock of this run: the system would not open "
         "it a second time for writing (on Linux through /proc, which may "
         "not be mounted), and a run of veldrix.exe under wine does not see "
         "a read lock";
}

// `start` is the byte offset at which the foreign lock begins; open_failure_note passes the one
// kept in the attempt.
std::string foreign_write_lock_note(std::string_view name,
                                    std::uint64_t start) {
  return "another program or run holds a write lock on '" +
         std::string(name) + "' (from byte " + std::to_string(start) +
         "), and may be writing it; it is left as it is";
}

std::string channel_fault_reason(FailureKind kind, FailureCause cause,
                                 const ChannelFault& fault) {
  const std::string name = "'" + fault.name + "'";
  const std::string line = "line " + std::to_string(fault.line) + " of " + name;
  if (cause == FailureCause::line_too_long) {
    return line +
           " is longer than 32,766 bytes, the longest line a FileDir "
           "may hold";
  }
  if (kind == FailureKind::disk_full) {
    return "the disk of " + name + " is full";
  }
  const std::string what =
      fault.line == 0 ? "closing " + name
                      : (fault.output ? "writing " : "reading ") + line;
  switch (kind) {
    case FailureKind::device_io_error:
      return "the device failed while " + what;
    case FailureKind::permission_denied:
      return "another program holds a lock on a part of " + name + " (while " +
             what + ")";
    default:
      return "the system refused " + what;
  }
}

// Unlike system_error_reason this never gives an empty text: none, too, ends in the default. A
// write-protected target is reported here as "permission denied".
std::string output_failure_reason(SysError error) {
  std::string reason = "standard output could not be written: ";
  switch (error) {
    case SysError::no_space:
      return reason + "the disk is full";
    case SysError::io_error:
      return reason + "device I/O error";
    case SysError::access_denied:
    case SysError::write_protected:
      return reason + "permission denied";
    default:
      return reason + "the system refused it";
  }
}

}  // namespace veldrix
