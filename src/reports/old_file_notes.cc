/*
 * Builds the sentences about old files left beside a name, and one about a drive entry that names
 * no folder. The functions return text and write nothing; the "veldrix: " lead and the line's end
 * come from `note`, so neither belongs in these strings.
 */
#include "reports/old_file_notes.h"

#include <string>

#include "reports/command_messages.h"
#include "reports/notes.h"

namespace veldrix {

namespace {

std::string found_as(std::string_view word, std::string_view path) {
  return "the old file of " + quoted(word) + " found as " + quoted(path);
}

}  // namespace

std::string old_file_kept_note(std::string_view word, std::string_view path,
                               std::string_view kept) {
  return found_as(word, path) +
         " holds bytes that no backup holds: it is kept as " + quoted(kept);
}

std::string old_file_stays_note(std::string_view word, std::string_view path,
                                std::string_view report) {
  return found_as(word, path) +
         " holds bytes that no backup holds, and stays there: " +
         std::string(report);
}

std::string side_file_note(std::string_view word, std::string_view side,
                           bool put_back, SysError error) {
  // Tested first because `error` has no meaning when nothing was to be put back; in this case it
  // is ignored.
  if (!put_back) {
    return quoted(word) + " is missing: its old file stands aside as " +
           quoted(side) +
           ", where a stopped replace left it; a run puts it back, and this "
           "reads it where it stands";
  }
  if (error == SysError::none) {
    return quoted(word) + " was missing: its old file stood aside as " +
           quoted(side) +
           ", where a stopped replace had left it, and is put back";
  }
  return quoted(word) + " is missing; its old file stands aside as " +
         quoted(side) +
         " and could not be put back: " + std::string(system_error_text(error));
}

std::string old_file_not_back_note(std::string_view word, std::string_view side,
                                   SysError error, bool while_aside) {
  std::string why;
  // `exists` comes before the general cases, so a taken name gets its own words instead of the
  // system's text, whichever way `while_aside` stands.
  if (error == SysError::exists) {
    why = while_aside ? "another file took its name while it stood aside"
                      : "another file took its name";
  } else if (while_aside) {
    why = "it could not take its name again (" +
          std::string(system_error_text(error)) + ")";
  } else {
    why = system_error_text(error);
  }
  return "the old file of " + quoted(word) + " is kept as " + quoted(side) +
         ": " + why;
}

std::string unusable_drive_entry_note(std::string_view entry,
                                      std::string_view value, char letter) {
  // For entry VELDRIX_DRIVE_Q, value "games" and letter 'Q' this gives "VELDRIX_DRIVE_Q=games is
  // not an absolute path to a folder; drive Q: is not present". In `std::string(1, letter)` the
  // count comes first; swapped, the letter's code would become the length.
  return std::string(entry) + "=" + std::string(value) +
         " is not an absolute path to a folder; drive " +
         std::string(1, letter) + ": is not present";
}

}  // namespace veldrix
