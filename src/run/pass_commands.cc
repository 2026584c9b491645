/*
 * Builds the COPY and DEL lines of a pass, measures them against the interpreter's limit, and
 * hands them over. interpret does not measure a line itself, so a caller asks fits_interpreter
 * first and, for a line too long, gets the wording for the operator or the log here.
 */
#include "run/pass_commands.h"

#include <string>
#include <utility>

#include "interp/command_interpreter.h"
#include "os/os.h"
#include "reports/notes.h"
#include "values/failures.h"

namespace veldrix {

// The fixed parts add 11 characters to the two paths, and these count towards the limit too.
std::string copy_command(std::string_view from, std::string_view to) {
  std::string line = "COPY ";
  line += from;
  line += ' ';
  line += to;
  line += " >NUL";
  return line;
}

std::string delete_command(std::string_view path) {
  std::string line = "DEL ";
  line += path;
  line += " >NUL";
  return line;
}

// A line of exactly the limit still fits.
bool fits_interpreter(std::string_view command_line) {
  return command_line.size() <= static_cast<std::size_t>(k_max_command_line);
}

void explain_too_long(Os& os, const std::string& command_line) {
  note(os, "the command line " + quoted(command_line) + " has " +
               std::to_string(command_line.size()) +
               " characters, and the command interpreter takes at most " +
               std::to_string(k_max_command_line) +
               "; run from the FileDir's folder with a shorter name, or map "
               "its drive with VELDRIX_DRIVE_x");
}

std::string too_long_reason(const std::string& command_line) {
  return "its command line " + quoted(command_line) + " has " +
         std::to_string(command_line.size()) +
         " characters, more than the command interpreter takes (" +
         std::to_string(k_max_command_line) + ")";
}

// A failure without a report gets a fixed sentence, so that the log does not show an empty reason.
std::string interpreter_said(const Status& failed) {
  return failed.report().empty()
             ? std::string("the command interpreter's COPY failed")
             : failed.report();
}

Status interpret(RunContext& run, std::string_view command_line,
                 const CommandTerms& terms,
                 const std::function<void()>& before_stop) {
  Status done = run.interpreter.run_command(command_line, terms);
  // Only an interpreter that did not start ends the run; any other failure goes back to the caller
  // as a Status. `before_stop` comes first because raising leaves this function.
  if (done.cause() == FailureCause::interpreter_not_started) {
    if (before_stop) {
      before_stop();
    }
    raise_failure(std::move(done));
  }
  return done;
}

}  // namespace veldrix
