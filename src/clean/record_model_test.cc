// A second, deliberately plain reading of the record-cleaning rules on
// std::string, and a randomised comparison of it with clean_record over
// generated FileDirs. The model shares nothing with the code under test
// but the option struct: its own phrase lists, its own cuts and its own
// number reader, so a slip in either one shows up as a difference.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "clean/record_rules.h"
#include "services/numbers.h"
#include "services/text.h"

namespace veldrix {
namespace {

// ---------------------------------------------------------------------------
// The model.

// Written out again here rather than taken from the product's table, so a
// wrong byte in either copy is caught.
const std::vector<std::string> k_model_file_count = {"File -", "file -",
                                                     "Files -", "files -"};
const std::vector<std::string> k_model_files_colon = {"Files:"};
const std::vector<std::string> k_model_newest = {"Newest:", "New:"};
const std::vector<std::string> k_model_oldest = {"Oldest:", "Old:"};
// Order matters: each phrase is a tail of a longer one before it or, like "(Last", its beginning.
// Were "in ZIP:" tried first, "Latest File Date in ZIP: 01/12/93" would lose only its end and
// "Latest File Date" would stay in the line.
const std::vector<std::string> k_model_date = {
    "(Last Revised:",    "(Last",        "Latest File Date in ZIP:",
    "File Date in ZIP:", "Date in ZIP:", "in ZIP:"};
// Longest first for the same reason as the date phrases: "Size:" tried early would leave "DIZ
// Uncompressed" behind.
const std::vector<std::string> k_model_size = {
    "DIZ Uncompressed Size:", "Uncompressed Size:", "Size:"};
const std::vector<std::string> k_model_uploader = {"Uploaded by:"};

// How a match is cut: standard takes out the phrase and the value after it, file_count takes the
// number before the phrase and everything from the phrase on, uploader takes everything from the
// phrase on.
enum class ModelMode { standard, file_count, uploader };

// 0-based index of column 34.
constexpr std::size_t k_desc0 = 33;

// Only spaces count as trailing blanks. A tab stops the loop, so a line ending in " \t " loses
// just its last space.
void model_trim(std::string& s) {
  while (!s.empty() && s.back() == ' ') {
    s.pop_back();
  }
}

// Runs one pass over the line. Each phrase is tried once, in list order, on the line as the
// phrases before it left it, and only its first occurrence is cut. skip_next is set here but never
// cleared, so a later cut in the same line cannot undo it.
void model_strip(std::string& line, const std::vector<std::string>& list,
                 ModelMode mode, bool& skip_next, int& count) {
  for (const std::string& phrase : list) {
    // Checked for each phrase, because an earlier cut may have left the line shorter than the
    // description column.
    if (line.size() < k_desc0 + phrase.size()) {
      continue;
    }
    // The search starts at column 34, so a phrase that begins even one column earlier is left
    // alone.
    const std::size_t pos0 = line.find(phrase, k_desc0);
    if (pos0 == std::string::npos) {
      continue;
    }
    switch (mode) {
      // Unlike the other two modes this one neither trims nor counts. The space before the phrase
      // stays, and the length tests in model_clean_record see it.
      case ModelMode::uploader:
        line.resize(pos0);
        break;
      // T is the text before the phrase. The count to remove is looked for in its last four
      // characters only, and whatever follows the phrase is lost as well, including comments that
      // later passes would have found.
      case ModelMode::file_count: {
        std::string t = line.substr(0, pos0);
        model_trim(t);
        const std::size_t n = t.size();
        // The last four characters, or all of T when it is shorter.
        const std::size_t window0 = n >= 4 ? n - 4 : 0;
        // 1-based place of the first space inside the window, or 0 when there is none.
        long j = 0;
        for (std::size_t k = window0; k < n; ++k) {
          if (t[k] == ' ') {
            j = static_cast<long>(k - window0) + 1;
            break;
          }
        }
        // Keeps everything up to and including that space. For a T ending in "pack 12" the window
        // is "k 12", j is 2 and the last two characters go. For "pack 12345" the window "2345" has
        // no space, j is 0, all four go and "pack 1" remains.
        const long keep = static_cast<long>(n) - 4 + j;
        // Below zero only when columns 4 on are all spaces: nothing of T
        // is worth keeping then.
        line = keep <= 0 ? std::string() : t.substr(0, std::size_t(keep));
        model_trim(line);
        ++count;
        break;
      }
      case ModelMode::standard: {
        // Tail: from the second character after the phrase.
        const std::size_t tail0 = pos0 + phrase.size() + 1;
        // The character right after the phrase is passed over whatever it is. With one space or
        // none before the value, the search finds the space behind the value; with two spaces it
        // stops at the second one, so "Newest:  01/12/93 Fun" keeps "01/12/93 Fun".
        std::size_t space0 = std::string::npos;
        // A phrase that ends the line puts tail0 one past the end. That counts as having no space.
        if (tail0 < line.size()) {
          space0 = line.find(' ', tail0);
        }
        // With no space the comment runs to the end of the line, so it is cut there and a
        // continuation line right after it is taken as part of the comment.
        if (space0 == std::string::npos) {
          line.resize(pos0);
          skip_next = true;
        } else {
          // The space behind the value goes too, which joins "Great games. " directly to "Fun".
          line = line.substr(0, pos0) + line.substr(space0 + 1);
        }
        model_trim(line);
        ++count;
        break;
      }
    }
  }
}

// Reads the number at the start of t and ignores what follows it, so "12/31/92" gives 12. Text
// without a number gives 0. An empty result means the number has no usable value: it is too large,
// or a "%" or "&" right behind it does not fit.
std::optional<double> model_text_value(std::string_view t) {
  const std::size_t n = t.size();
  std::size_t i = 0;
  // Gives -1 past the end, which matches no character test, so the loops below need no bounds
  // checks. The cast keeps bytes from 0x80 up from turning negative and being mistaken for the
  // end.
  auto at = [&](std::size_t k) -> int {
    return k < n ? static_cast<unsigned char>(t[k]) : -1;
  };
  // A carriage return is not skipped here, although the decimal reader further down does skip it.
  // So " &H1F" is 31, while "\r&H1F" never enters the "&" branch and ends up without a value.
  while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n') {
    ++i;
  }
  if (at(i) == '&') {
    ++i;
    // A bare "&" means octal, the same as "&O": "&1F" reads the 1, stops at F and gives 1.
    unsigned base = 8;
    if (at(i) == 'H' || at(i) == 'h') {
      base = 16;
      ++i;
    } else if (at(i) == 'O' || at(i) == 'o') {
      ++i;
    }
    std::uint64_t v = 0;
    int digits = 0;
    for (;;) {
      const int c = at(i);
      // 99 is above both bases, so any character that is not a digit ends the loop. So do 8, 9 and
      // the letters when the base is 8.
      unsigned d = 99;
      if (c >= '0' && c <= '9') {
        d = unsigned(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        d = unsigned(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        d = unsigned(c - 'a' + 10);
      }
      if (d >= base) {
        break;
      }
      // Stops adding digits once v reaches 2^40. v cannot overflow then, and it is still large
      // enough to fail both range checks below.
      if (v < (std::uint64_t{1} << 40)) {
        v = v * base + d;
      }
      ++digits;
      ++i;
    }
    const int next = at(i);
    // "%" asks for a 16-bit value and "&" for a 32-bit one. Either needs at least one digit, so
    // "&%" has no value, and neither does "&H10000%".
    if (next == '%' && (digits == 0 || v > 0xFFFF)) {
      return std::nullopt;
    }
    if (next == '&' && (digits == 0 || v > 0xFFFFFFFFu)) {
      return std::nullopt;
    }
    // Up to 16 bits the value is read as a signed 16-bit number: &HFFFF is -1 and &H8000 is
    // -32768. A trailing "&" or a larger value selects 32 bits, so &HFFFF& is 65535 and &H10000 is
    // 65536.
    if (v <= 0xFFFF && next != '&') {
      return double(std::int16_t(std::uint16_t(v)));
    }
    return double(std::int32_t(std::uint32_t(v)));
  }

  auto blank = [](int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  };
  // Called after each character taken, so blanks inside a number do not end it: "1 2/3/93" reads
  // as 12 and "- 1 e 2" as -100.
  auto skip_blanks = [&] {
    while (blank(at(i))) {
      ++i;
    }
  };
  bool negative = false;
  bool point = false;
  bool exponent_letter = false;
  bool exponent_negative = false;
  std::string mantissa;
  std::string exponent;
  int mantissa_digits = 0;

  skip_blanks();
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
    skip_blanks();
  }
  for (;;) {
    const int c = at(i);
    if (c >= '0' && c <= '9') {
      mantissa.push_back(char(c));
      ++mantissa_digits;
    } else if (c == '.' && !point) {
      mantissa.push_back('.');
      point = true;
    } else {
      break;
    }
    ++i;
    skip_blanks();
  }
  // D is taken as an exponent letter just like E, so "2D2" is 200. The letter counts even with no
  // digits behind it: "1E" is 1, but it is no longer a whole number for the suffix checks.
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
      exponent.push_back(char(at(i)));
      ++i;
      skip_blanks();
    }
  }
  const int next = at(i);

  // Rebuilds the number without blanks and with "e" for either exponent letter, in a form strtod
  // reads to the end. Missing parts become 0, so "", "-" and "." all give zero.
  std::string number = negative ? "-" : "";
  number += mantissa_digits > 0 ? mantissa : "0";
  number += exponent_negative ? "e-" : "e";
  number += exponent.empty() ? "0" : exponent;
  const double value = std::strtod(number.c_str(), nullptr);

  // A suffix is accepted only behind plain digits within its range. "5%/month" is 5, while
  // "1.5%/day", "1E2%" and "32768%" have no value, nor has "%1/2/93x", where no digit comes before
  // the "%".
  const bool whole = mantissa_digits > 0 && !point && !exponent_letter;
  if (next == '%' && !(whole && value >= -32768.0 && value <= 32767.0)) {
    return std::nullopt;
  }
  if (next == '&' &&
      !(whole && value >= -2147483648.0 && value <= 2147483647.0)) {
    return std::nullopt;
  }
  // strtod returns infinity on overflow, and that is turned into no value. Underflow is no error:
  // "1e-999" is plain 0.
  if (!(std::fabs(value) < DBL_MAX)) {
    return std::nullopt;
  }
  return value;
}

// Cleans one line in place and says whether to write it. Lines of a FileDir must be passed in
// order with the same skip_next, which carries a cut comment over to the next line. count is added
// to, not reset.
RecordVerdict model_clean_record(std::string& line, const RemovalFlags& f,
                                 bool& skip_next, int& count) {
  model_trim(line);
  // Decided once, before any cut. A pass may move or remove the "|", but the line keeps the kind
  // it came in with.
  const std::size_t bar0 = line.find('|');
  const bool continuation = bar0 != std::string::npos && bar0 < k_desc0;
  // Any line uses the flag up, but only a continuation is dropped for it. The return comes before
  // the passes, so comments in the dropped line are not counted.
  if (skip_next) {
    skip_next = false;
    if (continuation) {
      return RecordVerdict::drop;
    }
  }
  if (line.size() >= 33) {
    // The order of the passes shows in the result. In "12 Files - Newest: 01/12/93" the file-count
    // cut removes the rest of the line, so the newest pass finds nothing and only one comment is
    // counted.
    if (f.remove_file_comments) {
      model_strip(line, k_model_file_count, ModelMode::file_count, skip_next,
                  count);
      model_strip(line, k_model_files_colon, ModelMode::standard, skip_next,
                  count);
    }
    if (f.remove_newest_comments) {
      model_strip(line, k_model_newest, ModelMode::standard, skip_next, count);
    }
    if (f.remove_oldest_comments) {
      model_strip(line, k_model_oldest, ModelMode::standard, skip_next, count);
    }
    if (f.remove_date_comments) {
      model_strip(line, k_model_date, ModelMode::standard, skip_next, count);
    }
    if (f.remove_size_comments) {
      model_strip(line, k_model_size, ModelMode::standard, skip_next, count);
    }
    // Runs last, so the space it may leave at the end is not trimmed by another pass.
    if (f.remove_uploader_comments) {
      model_strip(line, k_model_uploader, ModelMode::uploader, skip_next,
                  count);
    }
  }
  // A primary line is written whatever the passes left of it, even when it is now empty.
  if (!continuation) {
    return RecordVerdict::write;
  }
  // Text from column 34 on. The length check is needed because substr throws when the start lies
  // beyond the end, and the passes may have shortened the line.
  std::string rest = line.size() > k_desc0 ? line.substr(k_desc0) : "";
  if (f.remove_newest_comments || f.remove_oldest_comments ||
      f.remove_date_comments) {
    // Exactly eight characters with a slash. "12-31-92" has no slash and "1/12/1993" has nine
    // characters, so both are kept.
    if (rest.size() == 8 && rest.find('/') != std::string::npos) {
      // A rest without a value is not taken for a date: it is kept.
      const std::optional<double> value = model_text_value(rest);
      // Only the leading number is looked at: "3/4 inch" reads as 3 and is dropped like a date,
      // while "00/00/00" and "-1/15/93" are not above zero and stay.
      if (value.has_value() && *value > 0) {
        return RecordVerdict::drop;
      }
    }
  }
  if (f.remove_size_comments) {
    // What remains when the number of a size comment stood on the line before. The match is
    // case-sensitive, so "Bytes" stays.
    if (rest == "bytes") {
      return RecordVerdict::drop;
    }
    // Only the word itself goes: "bytes, 3 files" becomes ", 3 files".
    if (rest.size() > 5 && rest.compare(0, 5, "bytes") == 0) {
      line = line.substr(0, k_desc0) + rest.substr(5);
      model_trim(line);
    }
  }
  // Needed for the space an uploader cut leaves behind. It comes after the date rule, which
  // therefore still counts that space in its length of eight.
  model_trim(line);
  // Nothing is left from column 34 on, so only the "|" head would be written. This holds with no
  // options set too: an empty continuation is always dropped.
  if (line.size() < 34) {
    return RecordVerdict::drop;
  }
  return RecordVerdict::write;
}

// ---------------------------------------------------------------------------
// Helpers for messages and option sets.

RemovalFlags flags_of(unsigned bits) {
  RemovalFlags f;
  // Bits 0 to 5 stand for the letters F, N, O, L, S, U in that order. The two functions below
  // index the same string, so all three have to change together.
  f.remove_file_comments = (bits & 1u) != 0;
  f.remove_newest_comments = (bits & 2u) != 0;
  f.remove_oldest_comments = (bits & 4u) != 0;
  f.remove_date_comments = (bits & 8u) != 0;
  f.remove_size_comments = (bits & 16u) != 0;
  f.remove_uploader_comments = (bits & 32u) != 0;
  return f;
}

// Takes only the letters in "FNOLSU", because the place of a letter is used as the shift: L is at
// 3 and sets bit 8, the date option. An empty string gives no options.
RemovalFlags flags_of(std::string_view letters) {
  unsigned bits = 0;
  for (char c : letters) {
    bits |= 1u << std::string_view("FNOLSU").find(c);
  }
  return flags_of(bits);
}

// The reverse of flags_of, so that a failure message names the option set in the letters the
// tables use.
std::string letters_of(unsigned bits) {
  std::string s;
  for (unsigned k = 0; k < 6; ++k) {
    if ((bits & (1u << k)) != 0) {
      s.push_back("FNOLSU"[k]);
    }
  }
  return s.empty() ? "(none)" : s;
}

std::string escaped(std::string_view s) {
  std::string out = "\xC2\xAB";  // guillemets keep spaces visible
  static const char* const k_hex = "0123456789ABCDEF";
  for (unsigned char c : s) {
    // The backslash is escaped as well, so a printed "\x09" can only mean a tab byte and not those
    // four characters.
    if (c >= 32 && c < 127 && c != '\\') {
      out.push_back(char(c));
    } else {
      out += "\\x";
      out.push_back(k_hex[c >> 4]);
      out.push_back(k_hex[c & 15]);
    }
  }
  out += "\xC2\xBB";
  return out;
}

const char* verdict_name(RecordVerdict v) {
  return v == RecordVerdict::write ? "write" : "drop";
}

// A 33-column primary head: name, size, date, as a FileDir has them.
const std::string k_head = "GAMES.ZIP        12345  01-12-93 ";
// A 33-column continuation head: "|" in column 32.
const std::string k_bar_head = std::string(31, ' ') + "| ";

// ---------------------------------------------------------------------------
// The model against the worked examples.

struct CutCase {
  // Option letters for flags_of. The texts below start at column 34, since the test puts k_head in
  // front of both.
  const char* options;
  std::string before;
  std::string after;
  // The amount added to count. An uploader cut adds nothing, so its case expects 0.
  int comments;
  // State of skip_next afterwards: true when the comment ran to the end of the line.
  bool flag;
};

TEST(RecordModel, WorkedCutExamples) {
  // The tables rely on both heads filling exactly 33 columns. One column less and phrases at the
  // start of a text would no longer be found.
  ASSERT_EQ(k_head.size(), 33u);
  ASSERT_EQ(k_bar_head.size(), 33u);
  const CutCase cases[] = {
      {"N", "Great games. Newest: 01/12/93 Fun", "Great games. Fun", 1, false},
      {"N", "Great games. Newest:01/12/93 Fun", "Great games. Fun", 1, false},
      {"N", "Great games. Newest:  01/12/93 Fun", "Great games. 01/12/93 Fun",
       1, false},
      {"N", "Great games. Newest: 01/12/93", "Great games.", 1, true},
      {"N", "Newest: 01/12/93 Newest: 01/13/93", "Newest: 01/13/93", 1, false},
      {"F", "Arcade pack 12 Files - Newest: 01/12/93", "Arcade pack", 1, false},
      {"FN", "Arcade pack 12 Files - Newest: 01/12/93", "Arcade pack", 1,
       false},
      {"F", "Arcade pack 1 File - all", "Arcade pack", 1, false},
      {"F", "Arcade pack 1234 Files - all", "Arcade pack", 1, false},
      {"F", "Arcade pack 12345 Files - all", "Arcade pack 1", 1, false},
      {"F", "Arcade pack Files: 12 Fun", "Arcade pack Fun", 1, false},
      {"S", "Great games. Uncompressed Size: 345,678 bytes",
       "Great games. bytes", 1, false},
      {"L", "(Last Revised: 01/12/93) Great games", "Great games", 1, false},
      {"L", "Great games (Last revised 01/12/93)", "Great games 01/12/93)", 1,
       false},
      {"L", "Great games. Latest File Date in ZIP: 01/12/93", "Great games.", 1,
       true},
      {"U", "Great games. Uploaded by: Sysop", "Great games. ", 0, false},
      {"S", "Great games. File Size: 12k Fun", "Great games. File Fun", 1,
       false},
      {"F", "FILES: 12 NEWEST: 01/12/93", "FILES: 12 NEWEST: 01/12/93", 0,
       false},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + escaped(c.before));
    std::string line = k_head + c.before;
    bool flag = false;
    int comments = 0;
    // k_head holds no "|", so each case is a primary line and must be written.
    EXPECT_EQ(model_clean_record(line, flags_of(c.options), flag, comments),
              RecordVerdict::write);
    EXPECT_EQ(line, k_head + c.after);
    EXPECT_EQ(comments, c.comments);
    EXPECT_EQ(flag, c.flag);
  }
}

TEST(RecordModel, PhraseBeforeColumn34IsNotFound) {
  // "Newest:" starting in column 33 reaches past column 33 but is not cut.
  std::string line = std::string(32, 'x') + "Newest: 01/12/93";
  const std::string before = line;
  bool flag = false;
  int comments = 0;
  EXPECT_EQ(model_clean_record(line, flags_of("N"), flag, comments),
            RecordVerdict::write);
  EXPECT_EQ(line, before);
  EXPECT_EQ(comments, 0);
}

TEST(RecordModel, FileCountWithBlankHeadLeavesEmptyLine) {
  std::string line = "ab" + std::string(40, ' ') + "12 Files - x";
  bool flag = false;
  int comments = 0;
  EXPECT_EQ(model_clean_record(line, flags_of("F"), flag, comments),
            RecordVerdict::write);
  // T is "ab" + spaces + "12"; its last four hold a space, so only the
  // count goes.
  EXPECT_EQ(line, "ab");
  // Without a number T is just "ab": keep is 2 - 4 + 0 = -2, and the whole line goes. It is still
  // written, being a primary line.
  line = "ab" + std::string(40, ' ') + "Files - x";
  EXPECT_EQ(model_clean_record(line, flags_of("F"), flag, comments),
            RecordVerdict::write);
  EXPECT_EQ(line, "");
  // count was not reset between the two calls, so it holds both cuts.
  EXPECT_EQ(comments, 2);
}

struct ContinuationCase {
  const char* options;
  // Text from column 34 on, put behind k_bar_head by the test.
  std::string rest;
  RecordVerdict verdict;
  // Compared only when the verdict is write; dropped cases leave it empty.
  std::string written_rest;
};

TEST(RecordModel, ContinuationRules) {
  const ContinuationCase cases[] = {
      {"N", "01/12/93", RecordVerdict::drop, ""},
      {"O", "01/12/93", RecordVerdict::drop, ""},
      {"L", "01/12/93", RecordVerdict::drop, ""},
      {"FSU", "01/12/93", RecordVerdict::write, "01/12/93"},
      {"N", "00/00/00", RecordVerdict::write, "00/00/00"},
      {"N", "12-31-92", RecordVerdict::write, "12-31-92"},
      {"N", "1/12/1993", RecordVerdict::write, "1/12/1993"},
      {"N", "3/4 inch", RecordVerdict::drop, ""},
      {"N", "1.5%/day", RecordVerdict::write, "1.5%/day"},
      {"N", "&H1F/2/3", RecordVerdict::drop, ""},
      {"N", "-1/15/93", RecordVerdict::write, "-1/15/93"},
      {"N", "Newest: 01/12/93", RecordVerdict::drop, ""},
      {"S", "bytes", RecordVerdict::drop, ""},
      {"S", "Bytes", RecordVerdict::write, "Bytes"},
      {"N", "bytes", RecordVerdict::write, "bytes"},
      {"S", "bytes, 3 files", RecordVerdict::write, ", 3 files"},
      {"S", "bytes text", RecordVerdict::write, " text"},
      {"S", "bytes   ", RecordVerdict::drop, ""},
      {"SU", "bytes Uploaded by: me", RecordVerdict::drop, ""},
      // The uploader cut leaves a space, so the rest is 9 long when the
      // date-only rule looks at it; the final trim then keeps the date.
      {"NU", "01/12/93 Uploaded by: me", RecordVerdict::write, "01/12/93"},
      {"", "", RecordVerdict::drop, ""},
  };
  for (const ContinuationCase& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + escaped(c.rest));
    std::string line = k_bar_head + c.rest;
    bool flag = false;
    int comments = 0;
    EXPECT_EQ(model_clean_record(line, flags_of(c.options), flag, comments),
              c.verdict);
    // The content of a dropped line carries no meaning, so it is not checked.
    if (c.verdict == RecordVerdict::write) {
      EXPECT_EQ(line, k_bar_head + c.written_rest);
    }
  }
}

TEST(RecordModel, SkipNextDropsOnlyTheFollowingContinuation) {
  const RemovalFlags n = flags_of("N");
  bool flag = false;
  int comments = 0;
  std::string line = k_head + "Great games. Newest: 01/12/93";
  EXPECT_EQ(model_clean_record(line, n, flag, comments), RecordVerdict::write);
  // The date ends the line, so the comment may go on in the next one.
  EXPECT_TRUE(flag);
  line = k_bar_head + "More text Newest: 01/13/93";
  EXPECT_EQ(model_clean_record(line, n, flag, comments), RecordVerdict::drop);
  EXPECT_FALSE(flag);
  EXPECT_EQ(comments, 1);  // the dropped line is not examined
  line = k_bar_head + "More text";
  EXPECT_EQ(model_clean_record(line, n, flag, comments), RecordVerdict::write);
  // A primary line clears the flag and is handled as usual; a first "|"
  // in column 34 makes a primary line, one in column 33 a continuation.
  flag = true;
  // "Newest:" starts in column 35 here. The cut takes the phrase, the 1 and the space behind it,
  // leaving "|x".
  line = std::string(33, ' ') + "|Newest: 1 x";
  EXPECT_EQ(model_clean_record(line, n, flag, comments), RecordVerdict::write);
  EXPECT_EQ(line, std::string(33, ' ') + "|x");
  EXPECT_FALSE(flag);
  flag = true;
  line = std::string(32, ' ') + "|text";
  EXPECT_EQ(model_clean_record(line, n, flag, comments), RecordVerdict::drop);
  EXPECT_FALSE(flag);
  // One cut from the first line and one from the "|Newest: 1 x" line.
  EXPECT_EQ(comments, 2);
}

struct ValueCase {
  std::string text;
  // No value and 0.0 are different results, and both occur in the table.
  std::optional<double> value;
};

TEST(RecordModel, TextValueReader) {
  const ValueCase cases[] = {
      {"01/15/93", 1.0},
      {"12/31/92", 12.0},
      {"00/00/00", 0.0},
      {"-1/15/93", -1.0},
      {"  12-31-92", 12.0},
      {"1,234 bytes", 1.0},
      {"1 2/3/93", 12.0},
      {"&H1F/2/3", 31.0},
      {"1E3/4/56", 1000.0},
      {"1.5%/day", std::nullopt},
      {"%1/2/93x", std::nullopt},
      {"5%/month", 5.0},
      {"1E999/xx", std::nullopt},
      {"Jan 1/93", 0.0},
      {"", 0.0},
      {" \t\n", 0.0},
      {"-", 0.0},
      {".", 0.0},
      {"1.2.3", 1.2},
      {"5-", 5.0},
      {"1E", 1.0},
      {"2D2", 200.0},
      {"&HFFFF", -1.0},
      {"&H8000", -32768.0},
      {"&H10000", 65536.0},
      {"&HFFFF&", 65535.0},
      {"&", 0.0},
      {"&%", std::nullopt},
      {"&1F", 1.0},
      {"&o17", 15.0},
      {"&H10000%", std::nullopt},
      {"32767%", 32767.0},
      {"32768%", std::nullopt},
      {"-32768%", -32768.0},
      {"3 2 7 6 8 %", std::nullopt},
      {"1E2%", std::nullopt},
      {"5&", 5.0},
      {"1.5&", std::nullopt},
      {"-&H1F", std::nullopt},
      {"\r&H1F", std::nullopt},
      {" &H1F", 31.0},
      {"\r5", 5.0},
      {"- 1 e 2", -100.0},
      {"1e-999", 0.0},
      {"1.7E308x", 1.7e308},
      {"1.8E308x", std::nullopt},
      {"0E999/xx", 0.0},
      {".5/1/93", 0.5},
      {"1e5e5", 100000.0},
      {"1d+2/3", 100.0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(escaped(c.text));
    // Compares doubles exactly. strtod and the literals in the table are expected to round to the
    // same value.
    EXPECT_EQ(model_text_value(c.text), c.value);
  }
}

// ---------------------------------------------------------------------------
// Generated FileDirs.

class FileDirMaker {
 public:
  // One seed gives one stream of numbers, so a reported seed can be run again.
  explicit FileDirMaker(std::uint64_t seed) : m_rng(seed) {}

  // Most groups are a primary line with up to three continuations, which is what the skip flag
  // needs. The others are continuations with no primary line, empty lines, short lines, nearly
  // empty heads and random bytes.
  std::vector<std::string> filedir() {
    std::vector<std::string> lines;
    const int groups = 2 + below(8);
    for (int g = 0; g < groups; ++g) {
      const int kind = below(100);
      if (kind < 60) {
        lines.push_back(with_tail(primary_line()));
        const int continuations = below(4);
        for (int k = 0; k < continuations; ++k) {
          lines.push_back(with_tail(continuation_line()));
        }
      } else if (kind < 70) {
        lines.push_back(with_tail(continuation_line()));
      } else if (kind < 76) {
        lines.push_back(with_tail(""));
      } else if (kind < 82) {
        lines.push_back(with_tail(short_line()));
      } else if (kind < 88) {
        lines.push_back(with_tail(blank_head_line()));
      } else {
        lines.push_back(random_line());
      }
    }
    return lines;
  }

 private:
  // Gives 0 to n - 1, so n must be above zero. The slight bias of the remainder does not matter
  // for ranges this small.
  int below(int n) { return static_cast<int>(m_rng() % unsigned(n)); }
  bool chance(int percent) { return below(100) < percent; }
  // The array length is deduced from the argument, so a table can grow without a count to keep in
  // step.
  template <std::size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[below(int(N))];
  }

  std::string digits(int count) {
    std::string s;
    for (int k = 0; k < count; ++k) {
      s.push_back(char('0' + below(10)));
    }
    return s;
  }

  std::string date() {
    static const char* const k_dates[] = {"01/12/93", "00/00/00", "12/31/92",
                                          "1/2/93",   "01-12-93", "1/12/1993"};
    return pick(k_dates);
  }

  std::string phrase() {
    static const char* const k_phrases[] = {
        "File -", "file -", "Files -", "files -", "Files:", "Newest:", "New:",
        "Oldest:", "Old:", "(Last Revised:", "(Last",
        "Latest File Date in ZIP:", "File Date in ZIP:", "Date in ZIP:",
        "in ZIP:", "DIZ Uncompressed Size:", "Uncompressed Size:", "Size:",
        "Uploaded by:",
        // Near misses that must survive.
        "FILES -", "NEWEST:", "uploaded by:", "Files-", "File-",
        "Newest :", "(Last revised", "in ZIP", "Size :", "DIZ Uncompressed",
        "Files:-", "Latest File Date in", "OLD:", "new:"};
    return pick(k_phrases);
  }

  std::string value() {
    switch (below(8)) {
      case 0:
        return date();
      case 1:
        return digits(1 + below(6));
      case 2:
        return "345,678";
      case 3:
        return "12k";
      case 4:
        return "Sysop";
      // A value with a space inside: a standard cut stops at that space and leaves "Doe" in the
      // line. The "bytes" behind a number is left over in the same way.
      case 5:
        return "John Doe";
      case 6:
        return digits(1 + below(3)) + " bytes";
      default:
        return date() + ")";
    }
  }

  // Fragments as well as plain words. Joined by description they can form a phrase by chance, such
  // as "Files" and "-" with a space between, or "New" and ":" with none.
  std::string word() {
    static const char* const k_words[] = {
        "Great",    "games.", "Fun",  "Arcade", "pack", "utility", "ZIP",
        "File",     "Files",  "Date", "in",     "Size", "bytes",   "New",
        "Old",      "Last",   "by",   "-",      ":",    "(v1.2)",  "|",
        "bytes...", "Bytes",  "12",   "1",      "&H1F", "1.5%",    "3/4"};
    return pick(k_words);
  }

  std::string separator() {
    const int r = below(20);
    if (r < 15) {
      return " ";
    }
    if (r < 17) {
      return "  ";
    }
    if (r < 19) {
      return "";
    }
    // A tab is not a space for the cuts or for model_trim, so a value followed by a tab runs on to
    // the next real space.
    return "\t";
  }

  // A comment: phrase and what usually follows it.
  std::string comment() {
    const std::string p = phrase();
    // Phrases with a dash normally follow a number, so that number is put in front of them.
    const bool counted_before = p.find('-') != std::string::npos;
    std::string s;
    if (counted_before && chance(80)) {
      // Up to six digits, more than the four-character window of the file-count cut holds, and
      // sometimes with no space before the phrase.
      s = digits(1 + below(6)) + (chance(85) ? " " : "") + p;
      if (chance(70)) {
        s += " " + word();
      }
      return s;
    }
    s = p;
    switch (below(6)) {
      case 0:
        break;  // the phrase ends the description
      case 1:
        s += p;  // doubled
        break;
      case 2:
        // Two spaces make the cut stop before the value, so the value stays in the line.
        s += "  " + value();
        break;
      case 3:
        s += value();
        break;
      default:
        s += " " + value();
        break;
    }
    return s;
  }

  std::string description() {
    std::string s;
    const int tokens = below(9);
    for (int k = 0; k < tokens; ++k) {
      if (k > 0) {
        s += separator();
      }
      // With no tokens drawn the description is empty, which a line also has to survive.
      s += chance(40) ? comment() : word();
    }
    if (chance(25)) {
      s += (s.empty() ? "" : " ") + comment();  // a comment at the end
    }
    return s;
  }

  // Rests that the continuation rules look at, alone or behind a comment
  // that a pass removes.
  std::string special_rest() {
    static const char* const k_rests[] = {
        "01/12/93",       "00/00/00",   "3/4 inch", "&H1F/2/3", "1.5%/day",
        "12-31-92",       "1/12/1993",  "-1/15/93", "1E3/4/56", "%1/2/93x",
        "5%/month",       "1E999/xx",   "Jan 1/93", "bytes",    "bytes...",
        "bytes, 3 files", "bytes text", "Bytes",    "bytes ",   "1 2/3/93",
        "&HFFFF/1",       "&H8000/1",   "0.5/1/93", "+1/12/93", "&/1/2/93",
        "&H10000%",       "&HFFFF&/",   "&H%/1/93", "&O777&/1", "99999%/1",
        "32767%/1",       "1e2%/1/9",   "3/4&x/yz", "32768%/1", "\r&H1F/2/",
        "\n&H1F/2/",      "1E+ 999/",   "1E- 999/"};
    if (chance(30)) {
      // Eight bytes of number-ish characters, to exercise the reader.
      static const char k_alphabet[] = "0123456789/ .+-eEdD&hHoO%\t\r\n,xF";
      std::string s;
      // Eight characters because the date rule looks at no other length.
      for (int k = 0; k < 8; ++k) {
        // The subtraction leaves out the terminating zero of the literal.
        s.push_back(k_alphabet[below(int(sizeof k_alphabet) - 1)]);
      }
      return s;
    }
    return pick(k_rests);
  }

  // Only ever lengthens: a string already at or past the width comes back unchanged.
  std::string pad_to(std::string s, std::size_t width, char fill) {
    if (s.size() < width) {
      s.append(width - s.size(), fill);
    }
    return s;
  }

  std::string name_head() {
    static const char* const k_names[] = {
        "GAMES.ZIP", "A.ARC", "DOOM1.ZIP", "X", "UTIL12.LZH", "READ.ME"};
    std::string s = pad_to(pick(k_names), 13, ' ');
    std::string size = digits(1 + below(7));
    // The size has at most seven digits, so the subtraction from 9 cannot go below zero.
    s += pad_to("", 9 - size.size(), ' ') + size + "  ";
    s += chance(80) ? "01-12-93" : "00-00-00";
    return s;  // 32 columns
  }

  // Head of a primary line: usually 33 columns, sometimes a few more or
  // fewer so that description text starts near column 34.
  std::string primary_line() {
    std::string head = name_head();
    int width = 33;
    if (chance(35)) {
      width = 29 + below(7);  // description from column 30 to 36
    }
    head = pad_to(head, std::size_t(width), ' ');
    // pad_to cannot shorten, so this cuts the 32-column head when the width is less than that.
    head.resize(std::size_t(width));
    if (chance(5)) {
      // A "|" in column 34 or later keeps it a primary line.
      head = pad_to(head, 33, ' ') + "|";
    }
    // Puts a comment directly behind the head, so its phrase can start just before, at or just
    // after column 34, where the search begins.
    if (chance(30)) {
      return head + comment() + separator() + description();
    }
    return head + description();
  }

  std::string continuation_line() {
    std::string head;
    if (chance(80)) {
      head = std::string(31, ' ') + "|";
    } else {
      // "|" in any of columns 1 to 33, perhaps after other text.
      const int bar = 1 + below(33);
      for (int k = 1; k < bar; ++k) {
        head.push_back(chance(70) ? ' ' : char('a' + below(26)));
      }
      head += "|";
    }
    int width = 33;
    if (chance(30)) {
      width = 29 + below(7);
    }
    head = pad_to(head, std::size_t(width), ' ');
    // Shortens the head to the chosen width but never past the "|", since losing it would turn the
    // line into a primary one.
    head.resize(std::max<std::size_t>(std::size_t(width), head.find('|') + 1));
    switch (below(6)) {
      case 0:
        return head + special_rest();
      case 1:
        // A comment that a pass removes, then a rest for the later rules.
        return head + comment() + " " + special_rest();
      case 2:
        // An uploader comment in this place leaves the special rest with a space behind it, which
        // changes its length for the date rule.
        return head + special_rest() + " " + comment();
      default:
        return head + description();
    }
  }

  std::string short_line() {
    static const char k_alphabet[] = " |ab\t";
    std::string s;
    // Up to 39 characters, so lengths fall on both sides of the 33 that the passes require.
    const int n = below(40);
    for (int k = 0; k < n; ++k) {
      s.push_back(k_alphabet[below(int(sizeof k_alphabet) - 1)]);
    }
    return s;
  }

  // At most three characters, then spaces up to the description: the
  // file-count cut can then ask for a prefix shorter than nothing.
  std::string blank_head_line() {
    std::string s;
    const int n = below(4);
    for (int k = 0; k < n; ++k) {
      s.push_back(chance(15) ? '|' : char('a' + below(26)));
    }
    // Letters and spaces together fill 30 to 37 columns, so what follows starts on either side of
    // column 34.
    s.append(std::size_t(30 - n + below(8)), ' ');
    if (chance(50)) {
      // May add no digits at all. Then the text before "Files -" trims to three characters or
      // fewer.
      s += digits(below(6)) + (chance(70) ? " " : "");
    }
    s += chance(70) ? "Files -" : phrase();
    if (chance(50)) {
      s += " " + description();
    }
    return s;
  }

  std::string random_line() {
    std::string s;
    const int n = below(90);
    const bool narrow = chance(70);
    static const char k_alphabet[] = {' ', ' ', ' ', '|', '\0', '\xFF', '\t',
                                      'F', 'i', 'l', 'e', 's',  '-',    ':',
                                      '1', '/', 'b', 'y', 't',  '&',    'N'};
    for (int k = 0; k < n; ++k) {
      // The narrow alphabet repeats the space and holds the letters of "Files" and "bytes", so
      // phrases and bars turn up more often than among bytes drawn from all 256. It is a plain
      // array with no terminating zero, so sizeof is its exact length.
      s.push_back(narrow ? k_alphabet[below(int(sizeof k_alphabet))]
                         : char(below(256)));
    }
    return s;
  }

  // Adds trailing blanks to some lines. Those with a tab test that trimming stops at the tab.
  std::string with_tail(std::string s) {
    const int r = below(100);
    if (r < 15) {
      s.append(std::size_t(1 + below(5)), ' ');
    } else if (r < 18) {
      s += "\t";
    } else if (r < 20) {
      s += " \t ";
    }
    return s;
  }

  std::mt19937_64 m_rng;
};

struct Outcome {
  RecordVerdict verdict;
  std::string line;
  bool flag;
  int comments;
};

// For dropped lines the verdict, flag and count must still agree, because the flag affects the
// lines that follow.
bool operator==(const Outcome& a, const Outcome& b) {
  // The bytes only matter for a line that is written.
  return a.verdict == b.verdict && a.flag == b.flag &&
         a.comments == b.comments &&
         (a.verdict == RecordVerdict::drop || a.line == b.line);
}

std::string describe(const Outcome& o) {
  std::ostringstream out;
  out << verdict_name(o.verdict) << " " << escaped(o.line)
      << " flag after: " << (o.flag ? "set" : "clear")
      << " comments: " << o.comments;
  return out.str();
}

TEST(RecordModel, MatchesCleanRecordOnGeneratedFileDirs) {
  constexpr int k_filedirs = 6000;
  constexpr int k_max_reports = 5;
  int reports = 0;
  long lines_checked = 0;
  long distinct_lines = 0;
  // Ends early after a few reports, so one broken rule does not flood the log.
  for (int seed = 0; seed < k_filedirs && reports < k_max_reports; ++seed) {
    // A new maker for each seed makes every FileDir independent of those before it.
    FileDirMaker maker(0x5eed0000u + std::uint64_t(seed));
    const std::vector<std::string> lines = maker.filedir();
    distinct_lines += long(lines.size());
    // Runs the same lines under all 64 combinations of the six options.
    for (unsigned bits = 0; bits < 64 && reports < k_max_reports; ++bits) {
      const RemovalFlags flags = flags_of(bits);
      // Each side carries its own flag from line to line, and both start clear for every option
      // set.
      bool model_flag = false;
      bool real_flag = false;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        const bool flag_before = model_flag;
        // Value-initialised, so comments starts at 0 and the counts are compared line by line, not
        // as running totals.
        Outcome expected{};
        expected.line = lines[k];
        expected.verdict = model_clean_record(expected.line, flags, model_flag,
                                              expected.comments);
        expected.flag = model_flag;

        // Built from the untouched input and not from the model's result, since both sides change
        // their line in place.
        Text text(lines[k]);
        Counter removed = 0;
        Outcome actual{};
        actual.verdict = clean_record(text, flags, real_flag, removed);
        actual.line = std::string(text.view());
        actual.flag = real_flag;
        actual.comments = static_cast<int>(removed);
        ++lines_checked;

        if (!(expected == actual)) {
          ADD_FAILURE() << "options " << letters_of(bits) << ", seed " << seed
                        << ", line " << k + 1 << ", flag before "
                        << (flag_before ? "set" : "clear") << "\n  input    "
                        << escaped(lines[k]) << "\n  expected "
                        << describe(expected) << "\n  actual   "
                        << describe(actual);
          ++reports;
          // Leaves only the loop over lines; the next option set still runs on this FileDir.
          break;  // the rest of this FileDir would only repeat the fault
        }
      }
    }
  }
  // Printed only when nothing differed. The first figure counts each generated line once, the
  // second counts it again for every option set.
  if (reports == 0) {
    std::printf("[ model    ] %ld distinct lines, %ld runs compared\n",
                distinct_lines, lines_checked);
  }
}

}  // namespace
}  // namespace veldrix
