/*
 * Cleans one record line at a time with plain string copies: clean_record trims the line, runs the
 * selected phrase passes and then the sysop's cut and rest rules over the description, and last
 * decides whether a continuation line is still written. The skip flag and the comment count carry
 * over between calls, so lines must be given in file order. The cutting helpers count columns from
 * 1 and use 0 for a phrase not found. Two separate readers turn raw bytes into rules and into
 * lines, and a number reader serves the date test.
 */
#include "testing/record_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clean/columns.h"
#include "clean/record_rules.h"

namespace veldrix::model {

namespace {

constexpr std::size_t k_npos = std::string::npos;

// Columns are 1-based here, as the rules count them.

std::string trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') {
    t.pop_back();
  }
  return t;
}

// Columns 1 to n, or the whole text when it is shorter.
std::string left(const std::string& t, std::size_t n) {
  return t.substr(0, std::min(n, t.size()));
}

// Column `start` to the end; empty when the text ends before it.
std::string from_column(const std::string& t, std::size_t start) {
  // `start` must be 1 or more, as 0 would wrap around in the subtraction. From "abc", column 3
  // gives "c" and column 4 gives nothing.
  return start > t.size() ? std::string() : t.substr(start - 1);
}

// The column of the first `phrase` that begins in column `start` or
// later; 0 when there is none.
std::size_t find_from(const std::string& t, std::size_t start,
                      const std::string& phrase) {
  const std::size_t found = t.find(phrase, start - 1);
  return found == k_npos ? 0 : found + 1;
}

bool is_continuation(const std::string& line) {
  const std::size_t bar = line.find('|');
  return bar != k_npos && bar + 1 <= k_last_leading_column;
}

}  // namespace

const std::vector<PhrasePass>& phrase_passes() {
  // The order of phrases matters, since each is searched for in what the one before left. Were
  // "(Last" tried before "(Last Revised:", the cut would end after "Revised:" and leave the date;
  // were "in ZIP:" first, "File Date" would stay in the line.
  static const std::vector<PhrasePass> k_phrase_passes = {
      {'F', Cut::file_count, {"File -", "file -", "Files -", "files -"}},
      {'F', Cut::standard, {"Files:"}},
      {'N', Cut::standard, {"Newest:", "New:"}},
      {'O', Cut::standard, {"Oldest:", "Old:"}},
      {'L',
       Cut::standard,
       {"(Last Revised:", "(Last", "Latest File Date in ZIP:",
        "File Date in ZIP:", "Date in ZIP:", "in ZIP:"}},
      {'S',
       Cut::standard,
       {"DIZ Uncompressed Size:", "Uncompressed Size:", "Size:"}},
      {'U', Cut::uploader, {"Uploaded by:"}},
  };
  return k_phrase_passes;
}

bool selects(const RemovalFlags& flags, char option) {
  switch (option) {
    case 'F':
      return flags.remove_file_comments;
    case 'N':
      return flags.remove_newest_comments;
    case 'O':
      return flags.remove_oldest_comments;
    case 'L':
      return flags.remove_date_comments;
    case 'S':
      return flags.remove_size_comments;
    case 'U':
      return flags.remove_uploader_comments;
    default:
      // A new letter in the pass table needs a case here, or the run ends at this point.
      std::abort();
  }
}

std::optional<double> number_value(std::string_view text) {
  std::size_t i = 0;
  // The byte at `k`, -1 past the end.
  const auto at = [&](std::size_t k) -> int {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : -1;
  };
  // A carriage return is a blank inside a decimal number only.
  while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n') {
    ++i;
  }

  if (at(i) == '&') {
    ++i;
    // A bare "&" or "&O" reads octal, "&H" hexadecimal: "&17" is 15 and "&H1F" is 31.
    unsigned base = 8;
    if (at(i) == 'H' || at(i) == 'h') {
      base = 16;
      ++i;
    } else if (at(i) == 'O' || at(i) == 'o') {
      ++i;
    }
    std::uint64_t value = 0;
    int digits = 0;
    for (;; ++i) {
      const int c = at(i);
      unsigned digit = 99;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      }
      if (digit >= base) {
        break;
      }
      // Past 40 bits the value no longer matters: it fits neither form.
      if (value < (std::uint64_t{1} << 40)) {
        value = value * base + digit;
      }
      ++digits;
    }
    const int suffix = at(i);
    if (suffix == '%' && (digits == 0 || value > 0xFFFF)) {
      return std::nullopt;
    }
    if (suffix == '&' && (digits == 0 || value > 0xFFFFFFFFu)) {
      return std::nullopt;
    }
    // Up to 16 bits the number is read as signed unless "&" follows: "&HFFFF" is -1, "&HFFFF&" is
    // 65535.
    if (value <= 0xFFFF && suffix != '&') {
      return static_cast<double>(
          static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
    }
    return static_cast<double>(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
  }

  const auto skip_blanks = [&] {
    while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r') {
      ++i;
    }
  };
  // The number is gathered without its blanks, then read by strtod.
  std::string mantissa;
  std::string exponent;
  bool negative = false;
  bool exponent_negative = false;
  bool point = false;
  bool exponent_letter = false;
  int mantissa_digits = 0;
  skip_blanks();
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
    skip_blanks();
  }
  // Blanks may stand between digits, so "1 2/3" gives 12; a second point or any other character
  // ends the mantissa.
  for (;; skip_blanks()) {
    const int c = at(i);
    if (c >= '0' && c <= '9') {
      mantissa += static_cast<char>(c);
      ++mantissa_digits;
    } else if (c == '.' && !point) {
      mantissa += '.';
      point = true;
    } else {
      break;
    }
    ++i;
  }
  if (at(i) == 'E' || at(i) == 'e' || at(i) == 'D' || at(i) == 'd') {
    exponent_letter = true;
    ++i;
    skip_blanks();
    if (at(i) == '+' || at(i) == '-') {
      exponent_negative = at(i) == '-';
      ++i;
      skip_blanks();
    }
    while (at(i) >= '0' && at(i) <= '9') {
      exponent += static_cast<char>(at(i));
      ++i;
      skip_blanks();
    }
  }
  const int suffix = at(i);

  // A mantissa without digits is 0, whatever the exponent.
  const std::string number = std::string(negative ? "-" : "") +
                             (mantissa_digits > 0 ? mantissa : "0") + "e" +
                             (exponent_negative ? "-" : "") +
                             (exponent.empty() ? "0" : exponent);
  const double value = std::strtod(number.c_str(), nullptr);

  // A point or an exponent letter rules the suffixes out even when the value is whole: "5%" is 5,
  // but "5.0%" has no value.
  const bool whole = mantissa_digits > 0 && !point && !exponent_letter;
  if (suffix == '%' && !(whole && value >= -32768.0 && value <= 32767.0)) {
    return std::nullopt;
  }
  if (suffix == '&' &&
      !(whole && value >= -2147483648.0 && value <= 2147483647.0)) {
    return std::nullopt;
  }
  // strtod gives infinity on overflow, which fails this test, as does DBL_MAX itself.
  if (!(std::fabs(value) < DBL_MAX)) {
    return std::nullopt;
  }
  return value;
}

void RecordModel::strip(std::string& line, const PhrasePass& phrase_pass) {
  // Each phrase is cut at most once, and the next is searched for in the shortened line, so one
  // pass can count several comments.
  for (const std::string& phrase : phrase_pass.phrases) {
    const std::size_t pos = find_from(line, k_description_column, phrase);
    if (pos == 0) {
      continue;
    }
    switch (phrase_pass.cut) {
      case Cut::uploader:
        // The spaces before the phrase stay, and nothing is counted.
        line = left(line, pos - 1);
        break;
      case Cut::file_count: {
        const std::string t = trimmed(left(line, pos - 1));
        // With t 40 characters long and ending in "Foo 12", the space is at index 37, cut is 38,
        // and the trim leaves 37 characters ending in "Foo". If the last four were "1234", cut
        // would be 36.
        const std::size_t window = std::min<std::size_t>(4, t.size());
        const std::size_t space = t.find(' ', t.size() - window);
        // A space among the last four characters: everything after the
        // first such space goes. Otherwise the last four go, and all of a
        // text shorter than that.
        // The first 33 columns (as far as t reaches) always stay.
        const std::size_t cut = space != k_npos ? space + 1 : t.size() - window;
        const std::size_t fixed =
            std::min<std::size_t>(k_description_column - 1, t.size());
        line = trimmed(left(t, std::max(cut, fixed)));
        ++m_comments;
        break;
      }
      case Cut::standard:
        cut_standard(line, pos, phrase);
        break;
    }
  }
}

void RecordModel::cut_standard(std::string& line, std::size_t pos,
                               const std::string& phrase) {
  // The tail leaves out the phrase and the one character after it.
  const std::string tail = from_column(line, pos + phrase.size() + 1);
  // With "Size: 123 rest" in column 34, the phrase takes columns 34 to 38 and the tail starts in
  // column 40. Its space is at index 3, so the text from column 34 + 5 + 3 + 2 = 44 on, "rest",
  // moves up to column 34. With two spaces after the phrase the tail begins with a space, and the
  // value itself stays.
  const std::size_t space = tail.find(' ');
  if (space == k_npos) {
    line = trimmed(left(line, pos - 1));
    // No space means the comment ran to the end of the line, so a continuation line right after it
    // is taken as its rest and dropped.
    m_skip_next = true;
  } else {
    // Columns pos to pos + length + s go, s the space's 1-based
    // position in the tail.
    line = trimmed(left(line, pos - 1) +
                   from_column(line, pos + phrase.size() + space + 2));
  }
  ++m_comments;
}

RecordVerdict RecordModel::clean_record(std::string& line) {
  line = trimmed(line);
  const bool continuation = is_continuation(line);
  // The flag lasts for one line: it is cleared even if this line is no continuation and goes on to
  // be cleaned. A line dropped here is neither cut nor counted.
  if (m_skip_next) {
    m_skip_next = false;
    if (continuation) {
      return RecordVerdict::drop;
    }
  }
  const int comments_before = m_comments;
  if (line.size() >= k_last_leading_column) {
    for (const PhrasePass& phrase_pass : phrase_passes()) {
      if (selects(m_flags, phrase_pass.option)) {
        strip(line, phrase_pass);
      }
    }
    for (const Rule& rule : m_rules) {
      if (rule.kind == RuleKind::line) {
        continue;
      }
      const std::size_t pos = find_from(line, k_description_column, rule.text);
      if (pos == 0) {
        continue;
      }
      if (rule.kind == RuleKind::cut) {
        cut_standard(line, pos, rule.text);
      } else {
        // A `rest` rule takes everything to the end of the line and, unlike a `cut` rule that
        // finds no space, leaves the next line alone.
        line = trimmed(left(line, pos - 1));
        ++m_comments;
      }
    }
  }
  // A line that is no continuation is written even when its description was cut away; the drops
  // below are for continuation lines.
  if (!continuation) {
    return RecordVerdict::write;
  }

  const std::string rest = from_column(line, k_description_column);
  const bool date_option = m_flags.remove_newest_comments ||
                           m_flags.remove_oldest_comments ||
                           m_flags.remove_date_comments;
  // number_value stops at the first slash: "01/02/95" gives 1 and the line goes, "00/00/00" gives
  // 0 and it stays.
  if (date_option && rest.size() == 8 && rest.find('/') != k_npos) {
    // Without a value the text cannot be told for a date, and the line
    // is written.
    const std::optional<double> value = number_value(rest);
    if (value.has_value() && *value > 0) {
      return RecordVerdict::drop;
    }
  }
  if (m_flags.remove_size_comments) {
    if (rest == "bytes") {
      return RecordVerdict::drop;
    }
    if (rest.size() > 5 && rest.compare(0, 5, "bytes") == 0) {
      line = trimmed(left(line, k_last_leading_column) + rest.substr(5));
    }
  }
  std::string description = from_column(line, k_description_column);
  description.erase(0, description.find_first_not_of(' '));
  for (const Rule& rule : m_rules) {
    if (rule.kind == RuleKind::line &&
        description.compare(0, rule.text.size(), rule.text) == 0) {
      // One comment for the line, whatever was cut from it.
      m_comments = comments_before + 1;
      return RecordVerdict::drop;
    }
  }
  line = trimmed(line);
  // Nothing is left from the description column on, so only the leading columns would be written.
  if (line.size() < k_description_column) {
    return RecordVerdict::drop;
  }
  return RecordVerdict::write;
}

RulesRead read_rules(std::string_view bytes) {
  // A Ctrl-Z followed by other text stays in, and then makes its line faulty as a byte below 32,
  // unless that is a "#" line.
  const std::size_t end_of_text = bytes.find('\x1a');
  if (end_of_text != std::string_view::npos) {
    bool only_ends = true;
    for (std::size_t k = end_of_text; k < bytes.size(); ++k) {
      only_ends = only_ends &&
                  (bytes[k] == '\r' || bytes[k] == '\n' || bytes[k] == '\x1a');
    }
    if (only_ends) {
      bytes = bytes.substr(0, end_of_text);
    }
  }
  RulesRead read;
  std::vector<std::string> lines;
  std::string line;
  for (const char c : bytes) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string text = lines[k];
    // The CR goes before the trim, so that spaces in front of it are trimmed too; a second CR
    // stays as part of the text.
    if (!text.empty() && text.back() == '\r') {
      text.pop_back();
    }
    text = trimmed(text);
    if (text.empty() || text[0] == '#') {
      continue;
    }
    const std::size_t space = text.find(' ');
    const std::string kind = text.substr(0, space);
    text = space == k_npos ? std::string() : text.substr(space + 1);
    bool faulty = text.empty();
    for (const char c : text) {
      // Unsigned, so that bytes of 128 and up are not taken for values below 32 where char is
      // signed.
      const auto byte = static_cast<unsigned char>(c);
      faulty = faulty || byte < 32 || byte == 127;
    }
    Rule rule{RuleKind::cut, text};
    if (kind == "rest") {
      rule.kind = RuleKind::rest;
    } else if (kind == "line") {
      rule.kind = RuleKind::line;
      // clean_record strips leading spaces from the description before it compares, so such a rule
      // could not match.
      faulty = faulty || text[0] == ' ';
    } else if (kind != "cut") {
      faulty = true;
    }
    if (faulty) {
      read.fault_line = k + 1;
      return read;
    }
    read.rules.push_back(rule);
  }
  return read;
}

std::vector<std::string> read_lines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t at = 0;
  // A line end as the last byte adds no empty line: "a" and an LF are one line.
  while (at < bytes.size()) {
    std::string line;
    while (at < bytes.size()) {
      const char c = bytes[at++];
      if (c == '\0') {
        continue;
      }
      if (c == '\r') {
        // The next byte is looked at before NULs are dropped, so CR NUL LF ends two lines, the
        // second one empty.
        if (at < bytes.size() && bytes[at] == '\n') {
          ++at;
        }
        break;
      }
      if (c == '\n') {
        break;
      }
      line += c;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace veldrix::model
