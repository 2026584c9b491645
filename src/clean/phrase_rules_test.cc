#include "clean/phrase_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/escaped.h"
#include "testing/test_lines.h"

namespace veldrix {
namespace {

// A rules file's rules written back one a line, kind and text, in order:
// the `cut` and `rest` rules, then the `line` rules.
std::string listed(const PhraseRules& rules) {
  std::string text;
  for (const std::vector<PhraseRule>* kind : {&rules.cuts(), &rules.lines()}) {
    for (const PhraseRule& rule : *kind) {
      text += rule.kind == RuleKind::cut    ? "cut["
              : rule.kind == RuleKind::rest ? "rest["
                                            : "line[";
      text += rule.text + "]";
    }
  }
  return text;
}

TEST(ParsePhraseRules, ReadsEachRuleAsWritten) {
  struct Row {
    std::string file;
    std::string rules;
  };
  const Row rows[] = {
      {"", ""},
      {"cut ULed by", "cut[ULed by]"},
      // DOS and Unix line ends, a last line without one; the file's order
      // is kept within the cuts and within the lines.
      {"line -> DizIt\r\nrest U/L\nline | x\r\ncut New!",
       "rest[U/L]cut[New!]line[-> DizIt]line[| x]"},
      // Trailing spaces go; the one space after the word is the only one
      // taken, so a cut text may begin with a space; inner spaces stay.
      {"cut  Files  on  disk   \n", "cut[ Files  on  disk]"},
      // Letter case and the code page's letters as written.
      {"rest >Uploader:\nrest \232bertragen von\n",
       "rest[>Uploader:]rest[\232bertragen von]"},
      // Empty lines, lines of spaces and comments are skipped; a "#" only
      // opens a comment at the start of the line.
      {"\n   \r\n# line Download Count:\n#cut\tx\ncut #1\n", "cut[#1]"},
      // A Ctrl-Z that only line ends follow ends the text.
      {"cut A1\r\n\x1a", "cut[A1]"},
      {"cut A1\x1a\r\n\x1a\x1a", "cut[A1]"},
      // A text of one byte.
      {"cut *\nline ~", "cut[*]line[~]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(escaped(row.file));
    const ParsedRules parsed = parse_phrase_rules(row.file);
    EXPECT_FALSE(parsed.fault.has_value());
    EXPECT_EQ(listed(parsed.rules), row.rules);
    EXPECT_EQ(parsed.rules.empty(), row.rules.empty());
  }
}

// The first faulty line refuses the file; lines are counted from 1, the
// skipped ones included.
TEST(ParsePhraseRules, RefusesFaultyLines) {
  using Kind = RuleFault::Kind;
  struct Row {
    std::string file;
    std::size_t line;
    Kind kind;
    std::string word;
    std::size_t column;  // of a control byte
  };
  const Row rows[] = {
      {"snip Newest:", 1, Kind::unknown_kind, "snip", 0},
      {"# peers\n\nCUT Newest:\n", 3, Kind::unknown_kind, "CUT", 0},
      {"cut a\nlines -> DizIt", 2, Kind::unknown_kind, "lines", 0},
      // A tab is no space: the word runs on to the next space.
      {"cut\tNewest:", 1, Kind::unknown_kind, "cut\tNewest:", 0},
      {"  cut Newest:", 1, Kind::unknown_kind, "", 0},
      {"\357\273\277cut x", 1, Kind::unknown_kind, "\357\273\277cut", 0},
      {"cut", 1, Kind::empty_text, "cut", 0},
      {"rest   \r\n", 1, Kind::empty_text, "rest", 0},
      {"cut ok\nline\n", 2, Kind::empty_text, "line", 0},
      {"cut Size:\t12", 1, Kind::control_byte, "cut", 10},
      {"rest a\rb\r\n", 1, Kind::control_byte, "rest", 7},
      {"line x\x7f", 1, Kind::control_byte, "line", 7},
      {std::string("cut a\0b", 7), 1, Kind::control_byte, "cut", 6},
      // A Ctrl-Z with more after it is a byte of the line.
      {"cut A1\x1a\ncut B2\n", 1, Kind::control_byte, "cut", 7},
      {"line  Download Count:", 1, Kind::never_matches, "line", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(escaped(row.file));
    const ParsedRules parsed = parse_phrase_rules(row.file);
    ASSERT_TRUE(parsed.fault.has_value());
    EXPECT_EQ(parsed.fault->line, row.line);
    EXPECT_EQ(parsed.fault->kind, row.kind);
    EXPECT_EQ(parsed.fault->word, row.word);
    EXPECT_EQ(parsed.fault->column, row.column);
  }
}

TEST(PhraseRules, MayCutLooksFromTheDescriptionColumnOn) {
  PhraseRules rules;
  rules.add(RuleKind::cut, "Download Count:");
  rules.add(RuleKind::rest, "->");
  rules.add(RuleKind::cut, "*");
  struct Row {
    std::string line;
    bool may;
  };
  const Row rows[] = {
      {k_head + "Great games", false},
      {k_head + "Great games Download Count: 3", true},
      {k_head + "A -> B", true},
      {k_head + "A *", true},
      {k_head + "* A", true},
      // Where the pair stands before column 34, no text can begin in the
      // description.
      {std::string(31, ' ') + "->", false},
      {std::string(31, ' ') + "->x", false},
      {std::string(33, ' ') + "->", true},
      {std::string(32, ' ') + "*", false},
      {std::string(33, ' ') + "*", true},
      {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(rules.may_cut(row.line), row.may);
  }
  EXPECT_FALSE(PhraseRules().may_cut(k_head + "Download Count: 3"));
  // Every block of the look, the last one overlapping the one before.
  for (std::size_t at = 33; at < 120; ++at) {
    std::string line(130, 'x');
    line.replace(at, 15, "Download Count:");
    EXPECT_TRUE(rules.may_cut(line)) << at;
    line.resize(at + 15);
    EXPECT_TRUE(rules.may_cut(line)) << at;
    line.resize(at + 14);
    EXPECT_FALSE(rules.may_cut(line)) << at;
  }
}

TEST(PhraseRules, DropsLineComparesTheDescriptionAfterItsSpaces) {
  PhraseRules rules;
  rules.add(RuleKind::line, "-> DizIt");
  rules.add(RuleKind::line, "Download Count:");
  rules.add(RuleKind::cut, "Files");
  struct Row {
    std::string line;
    bool drops;
  };
  const Row rows[] = {
      {k_bar + "-> DizIt 2.1", true},
      {k_bar + "    Download Count: 3", true},
      {std::string(32, ' ') + "|Download Count: 3", true},
      {k_bar + "\tDownload Count: 3", false},
      {k_bar + "Seen -> DizIt", false},
      {k_bar + "Download Count", false},
      {k_bar + "Files", false},
      {k_bar, false},
      {std::string(32, ' ') + "-> DizIt", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(rules.drops_line(row.line), row.drops);
  }
}

}  // namespace
}  // namespace veldrix
