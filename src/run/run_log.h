#pragma once

#include <string>
#include <string_view>

#include "os/os.h"
#include "run/command_line.h"
#include "run/filedir_pass.h"
#include "run/run_context.h"
#include "values/failures.h"

namespace veldrix {

// The run's log (`--log=FILE`): one line for each FileDir the run works
// on, added to the end of a file that other runs, and the scripts that
// start them, may add to as well. Each line begins with the local time,
// "YYYY-MM-DD HH:MM", ends in one LF, holds no other control byte, and is
// added in one write, so the file never holds part of a line of ours: a
// line the disk took only part of is taken back.
class RunLog {
 public:
  explicit RunLog(Os& os) : m_os(os) {}
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  // Opens `path`, a host path, creating the file where it is missing.
  // False, with a note on standard error that says why, when it cannot.
  bool open(const std::string& path);
  // Adds the time, `text` and the line end. A line that cannot be added
  // is said in a note (once) and the run goes on.
  void add(std::string_view text);

 private:
  Os& m_os;
  std::string m_path;
  int m_handle = -1;
  bool m_failure_told = false;
};

// "YYYY-MM-DD HH:MM".
std::string log_time(const LocalTime& time);

// The FileDir `name` as a line of the log names it: its DOS name and the
// host file it stands for, "C:\PCB\DIR01 (/srv/dosbox/c/PCB/DIR01)"; the
// name as given where it cannot be resolved. `typed` is the name in the
// letters typed, where it is not `name` itself.
std::string logged_name(RunContext& run, std::string_view name,
                        std::string_view typed = {});

// What a pass over `filedir_path` with `result` did, as its log line says
// it after the name: "cleaned, 31 records, 15 comments removed; backup
// DIR01.BAK (old kept as DIR01.BAK.~3~)", "unchanged, 9 records, 0
// comments removed; backup DIR02.BAK", "failed: could not open it: no such
// file", "stopped: Escape was pressed; it is unchanged". `records` and
// `comments` are the pass's own counts; the rest comes from the pass's
// report (`RunContext::last_pass`).
std::string pass_outcome(RunContext& run, const RunOptions& options,
                         const Text& filedir_path, PassResult result,
                         Counter records, Counter comments);

}  // namespace veldrix
