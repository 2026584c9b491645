/*
 * Builds the end of a note on a failed open, trying the more specific reasons first and falling
 * back to the general message for the failure's kind.
 */
#include "lists/list_notes.h"

#include "files/channels.h"
#include "files/file_names.h"

namespace veldrix {

std::string open_refusal_text(const Failure& failure, std::string_view name,
                              const OpenAttempt& attempt) {
  // A missing drive and a lock return at once, without the host path that goes before the other
  // reasons.
  if (is_missing_drive(failure)) {
    const char letter = missing_drive_of(name);
    return ": drive " + std::string(1, letter) + ": is not present; set " +
           drive_entry_name(letter) + " to the folder that stands for it";
  }
  if (is_lock_conflict(failure)) {
    return ": another run holds it locked";
  }
  std::string reason = name_refusal_reason(failure, name);
  if (reason.empty()) {
    reason = open_failure_reason(failure, attempt);
  }
  if (reason.empty()) {
    reason = failure_message(failure.kind);
  }
  std::string text;
  if (!attempt.host_path.empty()) {
    text += " (" + attempt.host_path + ")";
  }
  return text + ": " + reason;
}

}  // namespace veldrix
