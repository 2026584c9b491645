#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "run/command_line.h"
#include "run/end_of_run.h"
#include "run/run_context.h"
#include "values/failures.h"

namespace veldrix {

class Os;

// How a preview's diff is shown.
struct DiffStyle {
  // Removed lines red, added lines green (a terminal without NO_COLOR).
  bool colour = false;
  // Control bytes other than the tab are shown as '?', so that a line
  // cannot move the cursor or change the terminal's state; and lines end
  // in CR LF, as a console that does not return the carriage on a line
  // feed needs. Elsewhere every line ends in LF, as `patch` reads it.
  bool terminal = false;
  // A hunk holds at most about this many bytes before it is closed and a
  // new one begins where it ended, so memory stays bounded however many
  // lines in a row change.
  std::size_t hunk_limit = 256 * 1024;

  std::string_view line_end() const { return terminal ? "\r\n" : "\n"; }
};

// A unified diff (`diff -u` form, three lines of context) of one file,
// written to standard output as its lines come, one old line at a time:
// each old line is either unchanged, or changed into one new line, or
// dropped. Only the hunk being built is held, so a file of any length
// takes constant memory.
class UnifiedDiff {
 public:
  UnifiedDiff(Os& os, std::string_view old_name, std::string_view new_name,
              const DiffStyle& style);
  UnifiedDiff(const UnifiedDiff&) = delete;
  UnifiedDiff& operator=(const UnifiedDiff&) = delete;

  void unchanged(std::string_view line);
  // `new_line` null: the old line is dropped.
  void changed(std::string_view old_line, const std::string_view* new_line);
  // A new line that no old line became, before the next old line.
  void added(std::string_view new_line);
  // Closes the last hunk and writes what is buffered.
  void finish();

 private:
  static constexpr int k_context = 3;
  // Changes at most twice the context apart share one hunk.
  static constexpr int k_gap = 2 * k_context + 1;

  void start_hunk();
  void add_context(std::string_view line);
  void close_change_block();
  // `cut`: closed at the size bound, not by unchanged lines.
  void emit_hunk(bool cut = false);
  void add_line(std::string& to, char mark, std::string_view line);
  void flush_output();

  Os& m_os;
  std::string m_header;  // "--- " and "+++ " lines, written before hunk 1
  DiffStyle m_style;
  std::uint64_t m_old_line = 0;  // old lines seen so far
  std::uint64_t m_new_line = 0;  // new lines given so far
  // Unchanged lines just before the next hunk, the oldest first.
  std::array<std::string, k_context> m_ring;
  int m_ring_start = 0;
  int m_ring_count = 0;
  // Unchanged lines since the last change of the open hunk.
  std::array<std::string, k_gap> m_after;
  int m_after_count = 0;
  bool m_in_hunk = false;
  std::uint64_t m_old_start = 0;
  std::uint64_t m_new_start = 0;
  std::uint64_t m_old_count = 0;
  std::uint64_t m_new_count = 0;
  std::string m_hunk;  // the hunk's lines so far
  // The bytes of `m_hunk` that are context before its first change.
  std::size_t m_leading_bytes = 0;
  std::string m_added;  // the added lines of the change block being read
  std::string m_out;    // bytes not yet written
};

// The style of a diff on standard output of `os`: a terminal's, in colour
// unless NO_COLOR says otherwise, or plain bytes.
DiffStyle preview_style(Os& os);

// `--dry-run`: for each FileDir of the command line (or of its list), the
// diff of what a run with `options` would write, then its records
// processed and comments removed; then the totals. Opens every file for
// reading only, locks nothing and takes no keys. Gives `done` when every
// FileDir was read, `not_all_cleaned` when one (or the list) could not be
// opened or is no list, or a run would refuse a FileDir (its name too long for
// the command interpreter).
ExitStatus preview_filedirs(RunContext& run, const RunOptions& options);

}  // namespace veldrix
