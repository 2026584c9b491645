/*
 * Puts the facts gathered while a file was read into words for a note: why a rewrite would lose
 * text, or what it would change beyond the lines. Neither function checks its precondition or
 * reads the file again.
 */
#include "reports/read_facts.h"

#include <string>
#include <vector>

namespace veldrix {

namespace {

std::string counted(std::uint64_t count, std::string_view one,
                    std::string_view several) {
  return std::to_string(count) + " " +
         std::string(count == 1 ? one : several);
}

}  // namespace

std::string text_past_end_reason(const ReadFacts& facts) {
  return "text follows a Ctrl-Z on line " + std::to_string(facts.ctrl_z_line) +
         ", where the text ends: a FileDir rewritten from its lines would "
         "lose it";
}

std::string beyond_the_lines(const ReadFacts& facts) {
  std::vector<std::string> parts;
  if (facts.bare_line_ends > 0) {
    parts.push_back("makes " +
                    counted(facts.bare_line_ends, "line end", "line ends") +
                    " CR LF");
  }
  if (facts.nul_bytes > 0) {
    parts.push_back("drops " +
                    counted(facts.nul_bytes, "NUL byte", "NUL bytes"));
  }
  if (facts.last_line_unended) {
    parts.push_back("adds a line end after the last line");
  }
  if (facts.ctrl_z) {
    // The Ctrl-Z itself is the first of the bytes past the end.
    const std::uint64_t after =
        facts.bytes_past_end > 0 ? facts.bytes_past_end - 1 : 0;
    // With bytes_past_end 3, two bytes follow the Ctrl-Z and are counted in the note; with 1 or 0
    // the Ctrl-Z is named alone.
    parts.push_back(
        after == 0 ? std::string("drops the Ctrl-Z that ends the text")
                   : "drops the Ctrl-Z that ends the text and the " +
                         counted(after, "byte", "bytes") + " after it");
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      // Joins as "a, b and c": "and" stands before the last part, and a single part gets no
      // joiner.
      text += i + 1 == parts.size() ? " and " : ", ";
    }
    text += parts[i];
  }
  return text;
}

}  // namespace veldrix
