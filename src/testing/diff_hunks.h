#pragma once

// Unified diffs of one file as `patch` reads them, for tests of the
// preview: the hunks read strictly, and applied exactly where their headers
// say, without fuzz.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

struct DiffHunk {
  std::uint64_t old_start = 0;  // the first old line (1 the first)
  std::uint64_t old_count = 0;
  std::uint64_t new_start = 0;
  std::uint64_t new_count = 0;
  std::vector<std::string> lines;  // each with its mark: ' ', '-' or '+'
};

struct ParsedDiff {
  std::string old_name;  // from "--- "
  std::string new_name;  // from "+++ "
  std::vector<DiffHunk> hunks;
  // Why the text is no such diff; empty when it is one (an empty text is
  // the diff of no change).
  std::string error;
};

// Reads `diff`, whose every line ends in `line_end`.
ParsedDiff parse_diff(std::string_view diff, std::string_view line_end);

// `hunks` applied to `old_lines`: every context and removed line must be
// the old line its header's place gives, every count must match, and
// hunks must come in order without sharing a line. None, with the reason
// in `*why`, when they do not apply so.
std::optional<std::vector<std::string>> apply_hunks(
    const std::vector<std::string>& old_lines,
    const std::vector<DiffHunk>& hunks, std::string* why);

}  // namespace veldrix
