#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// What a sysop's own rule does with the TEXT it names.
enum class RuleKind {
  // The text is cut as the fixed phrases are: the text, the character
  // after it and the next word up to its space; to the end of the line,
  // which marks the next continuation line for dropping, when no space
  // follows.
  cut,
  // The text and the rest of its line go; never marks the next line.
  rest,
  // A continuation line whose description begins with the text (its
  // leading spaces aside) is dropped whole.
  line,
};

struct PhraseRule {
  RuleKind kind;
  std::string text;
};

// The rules of one rules file, read once at the start and read-only after.
// The `cut` and `rest` rules run after the fixed phrase passes, in the
// file's order, each text looked for once per line from the description
// column on; the `line` rules after the continuation-line rules. Empty:
// the run is the one without rules.
class PhraseRules {
 public:
  // REQUIRES: `text` is not empty, and a `line` text does not begin with a
  // space.
  void add(RuleKind kind, std::string_view text);

  bool empty() const { return m_cuts.empty() && m_lines.empty(); }
  // The `cut` and `rest` rules, in the file's order.
  const std::vector<PhraseRule>& cuts() const { return m_cuts; }
  // The `line` rules, in the file's order.
  const std::vector<PhraseRule>& lines() const { return m_lines; }

  // False when no text of a `cut` or `rest` rule stands in `line` from the
  // description column on; true when one may. One look at the
  // description, whatever the number of rules: each text holds a pair of
  // bytes chosen to be rare in descriptions, and the look asks only
  // whether any of these pairs stands there. Performance-critical.
  bool may_cut(std::string_view line) const;

  // Whether a `line` rule drops the continuation line `line`: its
  // description (column 34 on), leading spaces aside, begins with the text
  // of one. Performance-critical: one table look for a description whose
  // first byte begins no rule's text.
  bool drops_line(std::string_view line) const;

 private:
  using ByteSet = std::array<std::uint64_t, 4>;

  std::vector<PhraseRule> m_cuts;
  std::vector<PhraseRule> m_lines;
  // One bit for each pair of bytes (first byte * 256 + second), set for
  // the pair chosen from each `cut` and `rest` text, made with the first
  // such rule; a text of one byte stands for every pair it ends.
  std::vector<std::uint64_t> m_pairs;
  // The distinct second bytes of those pairs.
  std::vector<unsigned char> m_seconds;
  std::array<bool, 256> m_is_second{};
  // The first bytes of the `line` texts.
  ByteSet m_line_starts{};
};

// Why a rules file is refused, and where.
struct RuleFault {
  enum class Kind {
    unknown_kind,   // the first word is none of cut, rest and line
    empty_text,     // nothing follows the word
    control_byte,   // the text holds a byte 0 to 31 or 127
    never_matches,  // a `line` text that begins with a space
  };
  Kind kind = Kind::unknown_kind;
  std::size_t line = 0;    // 1-based, every line of the file counted
  std::string word;        // the first word of the line, as written
  unsigned char byte = 0;  // for `control_byte`: the byte
  std::size_t column = 0;  // for `control_byte`: its 1-based column
};

struct ParsedRules {
  PhraseRules rules;
  // Set when the file is refused; `rules` then holds the rules before it.
  std::optional<RuleFault> fault;
};

// The rules of a rules file from its bytes. One rule a line, "KIND TEXT":
// KIND is the first word (up to the first space), TEXT the rest of the
// line after that one space, its trailing spaces gone; lines end in LF or
// CR LF; empty lines, lines of spaces and lines beginning with "#" are
// skipped. A Ctrl-Z followed by nothing but line ends and further Ctrl-Zs
// ends the text, as a DOS editor leaves it; anywhere else it is a control
// byte. The first faulty line refuses the whole file.
ParsedRules parse_phrase_rules(std::string_view bytes);

}  // namespace veldrix
