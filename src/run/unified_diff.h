#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/os.h"
#include "reports/terminal_text.h"

namespace veldrix {

// How a preview's diff is shown.
struct DiffStyle {
  // Removed lines red, added lines green (a terminal without NO_COLOR).
  bool colour = false;
  // The lines' text is shown as a terminal of `charset` may be given it
  // (`append_terminal_text`: no control byte raw, so that a line cannot
  // move the cursor or change the terminal's state), and lines end in CR
  // LF, as a console that does not return the carriage on a line feed
  // needs. Elsewhere every byte is the file's own and every line ends in
  // LF, as `patch` reads it.
  bool terminal = false;
  TerminalCharset charset = TerminalCharset::eight_bit;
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
// takes constant memory. Nothing is written once a write has failed.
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

  // The first error a write of the diff met; `none` while all went.
  SysError output_error() const { return m_output_error; }

 private:
  static constexpr int k_context = 3;
  // Changes at most twice the context apart share one hunk.
  static constexpr int k_gap = 2 * k_context + 1;

  void start_hunk();
  void add_context(std::string_view line);
  // Opens a hunk for a change, or gives the open one the unchanged lines
  // since its last change as context.
  void begin_change();
  void add_new_line(std::string_view new_line);
  // Closes the hunk where it has reached the size bound.
  void end_change();
  void close_change_block();
  // `cut`: closed at the size bound, not by unchanged lines.
  void emit_hunk(bool cut = false);
  // `line` with its mark and line end, as the style shows it.
  void add_line(std::string& to, char mark, std::string_view line);
  // The same for a line in the form the style shows already.
  void add_shown(std::string& to, char mark, std::string_view shown);
  void flush_output();
  void write(std::string_view bytes);

  Os& m_os;
  SysError m_output_error = SysError::none;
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
  std::string m_shown;  // a line in the terminal's form, while it is added
};

}  // namespace veldrix
