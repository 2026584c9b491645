// Runs FileDir lines through the record rules and checks what may come out
// of a line, whatever it holds:
//   - only continuation lines are dropped, and one that follows a cut to the
//     end of a line always is;
//   - a written line is the trimmed line with bytes left out, never longer;
//   - the leading fields (columns 1 to 33) stay as they were, except that a
//     line may end inside them: through trailing spaces, or, with F, through
//     a file count of at most four characters cut before the phrase;
//   - a written continuation line keeps all 33 leading columns, has text
//     from column 34 on and no trailing space; only a primary line after an
//     uploader cut can end in a space;
//   - each searched phrase is cut at most once per phrase pass, so a line adds
//   at
//     most 18 to the comment count, and nothing when no phrase of a selected
//     list stands in its description;
//   - without options, and with U alone, the result is known exactly;
//   - and finally verdict, line, count and skip flag equal those of the
//     plain model of the rules that the unit tests compare with too.
//
// With a sysop's rules as well: the rules file is read as the model reads
// it (the same rules, or a refusal at the same line); a line adds at most
// one cut for each `cut` and `rest` rule; nothing is cut and no line
// dropped without a rule's text or a phrase in the line.
//
// Input layout: byte 0 bits 0-5 select F N O L S U, bit 6 sets the skip
// flag before the first line, bit 7 says that a rules file comes first,
// ended by the first NUL byte (which no rules file holds); the rest is
// split into lines at LF. A line that begins with "+" gets the leading
// fields of a continuation line (31 spaces, "|" and a space) in place of
// the "+", one that begins with "*" those of a file's first line, so that
// the fuzzer reaches the description column easily.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/columns.h"
#include "clean/phrase_rules.h"
#include "clean/record_rules.h"
#include "fuzz_check.h"
#include "testing/record_model.h"
#include "testing/test_lines.h"
#include "values/numbers.h"
#include "values/text.h"

namespace {

using veldrix::fuzz::compare;
using veldrix::fuzz::escaped;
using veldrix::model::Cut;

using veldrix::k_last_leading_column;
// The 0-based index of the description's first byte.
constexpr std::size_t k_description0 = veldrix::k_description_column - 1;
constexpr std::size_t k_longest_line = veldrix::Text::k_max_length - 1;

bool any_phrase_in_description(std::string_view line,
                               const std::vector<std::string>& phrases) {
  for (const std::string& phrase : phrases) {
    if (line.size() >= k_description0 &&
        line.find(phrase, k_description0) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::string_view trimmed(std::string_view t) {
  return veldrix::text_view::trim_right(t);
}

bool is_continuation(std::string_view line) {
  return line.substr(0, k_last_leading_column).find('|') !=
         std::string_view::npos;
}

std::string detail_for(std::string_view input, std::string_view written,
                       bool dropped) {
  return "  line    \"" + escaped(input) + "\"\n  " +
         (dropped ? std::string("dropped")
                  : "written \"" + escaped(written) + "\"");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 1) {
    return 0;
  }
  const unsigned selector = data[0];
  const veldrix::RemovalFlags flags = veldrix::flags_of(selector);
  bool skip_next_continuation = (selector & 64u) != 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  veldrix::PhraseRules rules;
  std::vector<veldrix::model::Rule> model_rules;
  if ((selector & 128u) != 0) {
    const std::size_t end = rest.find('\0');
    const std::string_view file = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    veldrix::ParsedRules parsed = veldrix::parse_phrase_rules(file);
    const veldrix::model::RulesRead read = veldrix::model::read_rules(file);
    FUZZ_REQUIRE(parsed.fault.has_value() == (read.fault_line != 0) &&
                     (!parsed.fault || parsed.fault->line == read.fault_line),
                 "a rules file is refused as the model refuses it, at the "
                 "same line",
                 escaped(file));
    if (parsed.fault) {
      return 0;
    }
    std::size_t cuts = 0;
    std::size_t lines = 0;
    for (const veldrix::model::Rule& rule : read.rules) {
      const bool line_rule = rule.kind == veldrix::model::RuleKind::line;
      const std::vector<veldrix::PhraseRule>& real =
          line_rule ? parsed.rules.lines() : parsed.rules.cuts();
      std::size_t& at = line_rule ? lines : cuts;
      FUZZ_REQUIRE(at < real.size() && real[at].text == rule.text &&
                       (real[at].kind == veldrix::RuleKind::cut) ==
                           (rule.kind == veldrix::model::RuleKind::cut),
                   "a rules file gives the rules the model reads in it",
                   escaped(file));
      ++at;
    }
    FUZZ_REQUIRE(cuts == parsed.rules.cuts().size() &&
                     lines == parsed.rules.lines().size(),
                 "a rules file gives no rules beyond the model's",
                 escaped(file));
    rules = std::move(parsed.rules);
    model_rules = read.rules;
  }
  const bool with_rules = !rules.empty();

  // The phrase passes that the options select, in the order they run.
  std::vector<const veldrix::model::PhrasePass*> phrase_passes;
  std::size_t most_cuts = 0;
  bool any_counted_phrase_pass = false;
  for (const veldrix::model::PhrasePass& phrase_pass :
       veldrix::model::phrase_passes()) {
    if (!veldrix::model::selects(flags, phrase_pass.option)) {
      continue;
    }
    phrase_passes.push_back(&phrase_pass);
    if (phrase_pass.cut != Cut::uploader) {
      most_cuts += phrase_pass.phrases.size();
      any_counted_phrase_pass = true;
    }
  }
  const bool date_options = flags.remove_newest_comments ||
                            flags.remove_oldest_comments ||
                            flags.remove_date_comments;
  most_cuts += rules.cuts().size();
  // A line that a `line` rule drops counts one in all.
  if (!rules.lines().empty()) {
    most_cuts = std::max<std::size_t>(most_cuts, 1);
  }
  any_counted_phrase_pass = any_counted_phrase_pass || !rules.cuts().empty();
  const bool uploader_only =
      flags.remove_uploader_comments && !any_counted_phrase_pass && !with_rules;

  veldrix::Counter comments_removed = 0;
  veldrix::model::RecordModel model(flags, skip_next_continuation, model_rules);
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('\n', start);
    if (end == std::string_view::npos) {
      end = rest.size();
    }
    std::string input(rest.substr(start, end - start));
    start = end + 1;
    if (!input.empty() && input[0] == '+') {
      input.replace(0, 1, veldrix::k_bar);
    } else if (!input.empty() && input[0] == '*') {
      input.replace(0, 1, veldrix::k_head);
    }
    if (input.size() > k_longest_line) {
      input.resize(k_longest_line);
    }

    const std::string_view t = trimmed(input);
    const bool continuation = is_continuation(t);
    const bool skip_before = skip_next_continuation;
    const veldrix::Counter count_before = comments_removed;

    // The line as the pass reads it, first: the same verdict, flag, count
    // and bytes as `clean_record`, whether or not it was copied.
    bool skip_as_read = skip_next_continuation;
    veldrix::Counter count_as_read = comments_removed;
    veldrix::Text as_read_line;
    std::string_view as_read;
    const veldrix::RecordVerdict verdict_as_read =
        with_rules
            ? veldrix::clean_read_line(input, as_read_line, flags, rules,
                                       skip_as_read, count_as_read, &as_read)
            : veldrix::clean_read_line(input, as_read_line, flags, skip_as_read,
                                       count_as_read, &as_read);
    const std::string written_as_read(as_read);

    veldrix::Text line(input);
    const veldrix::RecordVerdict verdict =
        with_rules
            ? veldrix::clean_record(line, flags, rules, skip_next_continuation,
                                    comments_removed)
            : veldrix::clean_record(line, flags, skip_next_continuation,
                                    comments_removed);
    FUZZ_REQUIRE(verdict_as_read == verdict &&
                     skip_as_read == skip_next_continuation &&
                     count_as_read == comments_removed &&
                     (verdict == veldrix::RecordVerdict::drop ||
                      written_as_read == line.view()),
                 "a line as the pass reads it is cleaned as clean_record "
                 "cleans it",
                 escaped(input));
    const bool dropped = verdict == veldrix::RecordVerdict::drop;
    const std::string_view w = line.view();
    const double added = static_cast<double>(comments_removed) -
                         static_cast<double>(count_before);
    const auto detail = [&] {
      return detail_for(input, w, dropped) + "\n  added " +
             std::to_string(added) + ", skip " + std::to_string(skip_before) +
             "->" + std::to_string(skip_next_continuation);
    };

    FUZZ_REQUIRE(!dropped || continuation,
                 "only continuation lines are dropped", detail());
    if (skip_before && continuation) {
      FUZZ_REQUIRE(dropped && added == 0 && !skip_next_continuation,
                   "the line after a cut to the end is dropped unexamined",
                   detail());
    }
    FUZZ_REQUIRE(added >= 0 && added <= static_cast<double>(most_cuts),
                 "each phrase is cut at most once per phrase pass, each rule "
                 "once a line",
                 detail());
    FUZZ_REQUIRE(
        !skip_next_continuation || (any_counted_phrase_pass && added >= 1),
        "only a counted cut marks the next line", detail());

    // No phrase of a selected list, nor any rule's text, in the
    // description: nothing is cut.
    bool any_phrase = false;
    for (const veldrix::model::PhrasePass* phrase_pass : phrase_passes) {
      if (any_phrase_in_description(t, phrase_pass->phrases)) {
        any_phrase = true;
      }
    }
    for (const veldrix::model::Rule& rule : model_rules) {
      if (any_phrase_in_description(t, {rule.text})) {
        any_phrase = true;
      }
    }
    const bool examined = !(skip_before && continuation);
    if (!any_phrase) {
      FUZZ_REQUIRE(added == 0 && !skip_next_continuation,
                   "nothing is cut without a phrase", detail());
      if (!continuation) {
        FUZZ_REQUIRE(w == t, "a primary line without phrases is only trimmed",
                     detail() + "\n" + compare(t, w));
      }
    }
    // The first selected counted phrase pass that finds a phrase sees the line
    // as it came, so it cuts and counts at least once.
    if (examined) {
      for (const veldrix::model::PhrasePass* phrase_pass : phrase_passes) {
        if (phrase_pass->cut == Cut::uploader) {
          continue;
        }
        if (any_phrase_in_description(t, phrase_pass->phrases)) {
          FUZZ_REQUIRE(added >= 1, "a phrase in the description is cut",
                       detail());
          break;
        }
      }
    }

    if (!dropped) {
      FUZZ_REQUIRE(w.size() <= t.size(), "a written line never grows",
                   detail());
      FUZZ_REQUIRE(veldrix::fuzz::is_subsequence(w, t),
                   "a written line is the line with bytes left out", detail());
      const std::size_t kept = std::min(k_last_leading_column, w.size());
      FUZZ_REQUIRE(w.substr(0, kept) == t.substr(0, kept),
                   "the leading fields are not changed", detail());
      if (w.size() < k_last_leading_column && w.size() < t.size()) {
        // What went from the leading fields: spaces around a count of at
        // most four characters, and the count only with F.
        std::string_view gone = t.substr(
            w.size(), std::min(k_last_leading_column, t.size()) - w.size());
        gone = veldrix::text_view::trim_left(trimmed(gone));
        FUZZ_REQUIRE(
            gone.size() <= (flags.remove_file_comments ? 4u : 0u),
            "only a file count of up to four characters is cut from the "
            "leading fields",
            detail());
      }
      if (!w.empty() && w.back() == ' ') {
        // Earlier cuts can join the credit's phrase from two pieces, so the
        // phrase need not stand in the line as it came.
        FUZZ_REQUIRE(!continuation && flags.remove_uploader_comments,
                     "only an uploader cut leaves a trailing space", detail());
      }
      if (continuation) {
        FUZZ_REQUIRE(w.size() > k_last_leading_column,
                     "a written continuation line has a description", detail());
        const std::string_view description = w.substr(k_description0);
        if (date_options && description.size() == 8 &&
            description.find('/') != std::string_view::npos) {
          const std::optional<double> value = veldrix::text_value(description);
          FUZZ_REQUIRE(
              !(value.has_value() && *value > 0) ||
                  flags.remove_size_comments || flags.remove_uploader_comments,
              "a continuation line that is only a date is dropped", detail());
        }
      }
    }

    // Exactly known results.
    if (!any_counted_phrase_pass && !flags.remove_uploader_comments &&
        !with_rules) {
      const bool drop =
          continuation && (skip_before || t.size() <= k_last_leading_column);
      FUZZ_REQUIRE(dropped == drop && (dropped || w == t),
                   "without options a line is only trimmed, or dropped when it "
                   "is a continuation line without a description",
                   detail());
    }
    if (uploader_only && examined) {
      std::string_view expected = t;
      // The uploader phrase pass is the only one selected.
      const std::string& credit = phrase_passes.front()->phrases.front();
      if (t.size() >= k_description0) {
        expected = t.substr(0, t.find(credit, k_description0));
      }
      if (continuation) {
        expected = trimmed(expected);
      }
      const bool drop =
          continuation && expected.size() <= k_last_leading_column;
      FUZZ_REQUIRE(dropped == drop && (dropped || w == expected),
                   "with U alone a line ends before its credit",
                   detail() + "\n" + compare(expected, w));
    }

    std::string wanted = input;
    const bool wanted_written =
        model.clean_record(wanted) == veldrix::RecordVerdict::write;
    FUZZ_REQUIRE(wanted_written == !dropped && (dropped || wanted == w) &&
                     model.skip_next_continuation() == skip_next_continuation &&
                     static_cast<double>(model.comments_removed()) ==
                         static_cast<double>(comments_removed),
                 "the line is cleaned as the rules say",
                 detail() + "\n  rules: " +
                     (wanted_written ? "written \"" + escaped(wanted) + "\""
                                     : std::string("dropped")) +
                     ", count " + std::to_string(model.comments_removed()) +
                     ", skip " +
                     std::to_string(model.skip_next_continuation()));
  }
  return 0;
}
