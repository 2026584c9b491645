#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/record_rules.h"

// A second reading of the record-cleaning rules, written for plainness
// and not for speed: std::string copies, 1-based columns, the rules in the
// order the system applies them. It shares nothing with the code under
// test but the option struct, the verdict and the columns of a line: its own
// phrase lists, its own cuts and its own number reading, so that a slip in
// either reading shows up as a difference.
namespace veldrix::model {

enum class Cut { standard, file_count, uploader };

// One phrase pass: the option letter that selects it, how it cuts, and
// its phrases in the order they are searched for.
struct PhrasePass {
  char option;
  Cut cut;
  std::vector<std::string> phrases;
};

// The seven phrase passes in the order they run.
const std::vector<PhrasePass>& phrase_passes();

// Whether `flags` selects the phrase passes of the option letter `option`.
bool selects(const RemovalFlags& flags, char option);

// The value of the number at the start of `text`, as the date-only rule
// reads it; no value where a "%" or "&" suffix does not fit its number or
// the value is beyond the double range.
std::optional<double> number_value(std::string_view text);

// A sysop's own rule, as the model holds it.
enum class RuleKind { cut, rest, line };
struct Rule {
  RuleKind kind;
  std::string text;
};

// What the model reads in a rules file: its rules, or the 1-based number
// of the first line that refuses the file (0 when none does).
struct RulesRead {
  std::vector<Rule> rules;
  std::size_t fault_line = 0;
};

// The rules of a rules file: one "KIND TEXT" a line, KIND cut, rest or
// line, TEXT what follows the first space, without trailing spaces; lines
// end in LF or CR LF; empty lines, lines of spaces and "#" lines are
// skipped; a Ctrl-Z that only line ends and Ctrl-Zs follow ends the file.
// A line is faulty when its KIND is another word, its TEXT is empty or
// holds a byte below 32 or 127, or it is a `line` rule whose TEXT begins
// with a space.
RulesRead read_rules(std::string_view bytes);

// The lines that the line files deliver from the bytes of a file: the
// text ends at the first Ctrl-Z; NUL bytes are dropped; a CR ends a line
// and takes an LF right after it along; an LF alone ends a line too; the
// bytes running out end the last line. No line holds its line end.
std::vector<std::string> read_lines(std::string_view bytes);

// The rules for the lines of one run, one line after another: the skip
// flag and the count of removed comments carry over from line to line.
// The sysop's rules, when given: `cut` and `rest` rules after the seven
// phrase passes, in their order; `line` rules after the bytes rules.
class RecordModel {
 public:
  explicit RecordModel(const RemovalFlags& flags,
                       bool skip_next_continuation = false,
                       std::vector<Rule> rules = {})
      : m_flags(flags),
        m_skip_next(skip_next_continuation),
        m_rules(std::move(rules)) {}

  // Cleans `line` in place and says whether it is written or dropped.
  RecordVerdict clean_record(std::string& line);

  bool skip_next_continuation() const { return m_skip_next; }
  int comments_removed() const { return m_comments; }

 private:
  void strip(std::string& line, const PhrasePass& phrase_pass);
  void cut_standard(std::string& line, std::size_t pos,
                    const std::string& phrase);

  RemovalFlags m_flags;
  bool m_skip_next;
  std::vector<Rule> m_rules;
  int m_comments = 0;
};

}  // namespace veldrix::model
