/*
 * Reads the text of a unified diff into hunks, then replays the hunks on the old lines to give the
 * new ones. Parsing checks only the form; the places and counts a header claims are held against
 * the lines themselves when the hunks are applied. Both passes stop at the first mismatch and say
 * why in words.
 */
#include "testing/diff_hunks.h"

#include <string>

namespace veldrix {

namespace {

// "12,3" or "12"; an empty range ("11,0") names the line before it.
bool read_range(std::string_view range, std::uint64_t* start,
                std::uint64_t* count) {
  const std::size_t comma = range.find(',');
  // `std::stoull` throws when no number can be read and when it does not fit; either makes the
  // header bad.
  try {
    *count = comma == std::string_view::npos
                 ? 1
                 : std::stoull(std::string(range.substr(comma + 1)));
    *start = std::stoull(std::string(range.substr(0, comma)));
  } catch (const std::exception&) {
    return false;
  }
  // "11,0" becomes start 12, so the start is the next line to use for empty and filled ranges
  // alike.
  if (*count == 0) {
    ++*start;
  }
  return true;
}

}  // namespace

ParsedDiff parse_diff(std::string_view diff, std::string_view line_end) {
  ParsedDiff parsed;
  std::vector<std::string> lines;
  // Each turn removes a line and its end, so `line_end` must not be empty or the loop would not
  // finish.
  while (!diff.empty()) {
    const std::size_t end = diff.find(line_end);
    if (end == std::string_view::npos) {
      parsed.error = "a line without its line end at the end";
      return parsed;
    }
    lines.emplace_back(diff.substr(0, end));
    diff.remove_prefix(end + line_end.size());
  }
  if (lines.empty()) {
    return parsed;
  }
  if (lines.size() < 3 || !lines[0].starts_with("--- ") ||
      !lines[1].starts_with("+++ ")) {
    parsed.error = "no \"--- \" and \"+++ \" lines at the start";
    return parsed;
  }
  parsed.old_name = lines[0].substr(4);
  parsed.new_name = lines[1].substr(4);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("@@ -")) {
      const std::size_t plus = line.find(" +");
      // In "@@ -12,3 +12,4 @@" `plus` is 8 and `close` is 14, which cuts out "12,3" and "12,4".
      // Text after the closing "@@" is refused.
      const std::size_t close = line.find(" @@", 4);
      DiffHunk hunk;
      if (plus == std::string::npos || close == std::string::npos ||
          close + 3 != line.size() ||
          !read_range(std::string_view(line).substr(4, plus - 4),
                      &hunk.old_start, &hunk.old_count) ||
          !read_range(
              std::string_view(line).substr(plus + 2, close - plus - 2),
              &hunk.new_start, &hunk.new_count)) {
        parsed.error = "a bad hunk header: " + line;
        return parsed;
      }
      parsed.hunks.push_back(hunk);
    } else if (parsed.hunks.empty() || line.empty() ||
               (line[0] != ' ' && line[0] != '-' && line[0] != '+')) {
      // Even a blank context line needs its leading space.
      parsed.error = "a line outside any hunk, or without its mark: " + line;
      return parsed;
    } else {
      parsed.hunks.back().lines.push_back(line);
    }
  }
  return parsed;
}

std::optional<std::vector<std::string>> apply_hunks(
    const std::vector<std::string>& old_lines,
    const std::vector<DiffHunk>& hunks, std::string* why) {
  std::vector<std::string> result;
  std::uint64_t old_next = 1;  // the first old line not yet used
  for (const DiffHunk& hunk : hunks) {
    const std::string where = "hunk at old line " +
                              std::to_string(hunk.old_start) + ": ";
    if (hunk.old_start < old_next) {
      *why = where + "it overlaps the hunk before";
      return std::nullopt;
    }
    if (hunk.new_start != result.size() + 1 + (hunk.old_start - old_next)) {
      *why = where + "its new line number is wrong";
      return std::nullopt;
    }
    while (old_next < hunk.old_start) {
      if (old_next > old_lines.size()) {
        *why = where + "it starts past the file's end";
        return std::nullopt;
      }
      result.push_back(old_lines[old_next++ - 1]);
    }
    std::uint64_t old_seen = 0;
    std::uint64_t new_seen = 0;
    for (const std::string& line : hunk.lines) {
      const std::string text = line.substr(1);
      // A context line passes both this test and the one for '-', so it counts on both sides.
      if (line[0] != '+') {
        if (old_next > old_lines.size() || old_lines[old_next - 1] != text) {
          *why = where + "old line " + std::to_string(old_next) +
                 " is not \"" + text.substr(0, 60) + "\"";
          return std::nullopt;
        }
        ++old_next;
        ++old_seen;
      }
      if (line[0] != '-') {
        result.push_back(text);
        ++new_seen;
      }
    }
    if (old_seen != hunk.old_count || new_seen != hunk.new_count) {
      *why = where + "its counts do not match its lines";
      return std::nullopt;
    }
  }
  // The old lines after the last hunk are kept; without hunks that is all of them.
  while (old_next <= old_lines.size()) {
    result.push_back(old_lines[old_next++ - 1]);
  }
  return result;
}

}  // namespace veldrix
