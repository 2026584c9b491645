// clean_record against the plain model of the record rules, over FileDirs
// made at random: ordinary entries as boards write them, and hostile lines
// built to meet the rules' edges, with the generated lines of other tools
// that a sysop's own rules remove. Every FileDir is cleaned under each of
// the 64 option sets, without rules and with a rules file made at random
// for it, line after line as a pass does, so the skip flag and the count
// carry from one line to the next.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "clean/phrase_rules.h"
#include "clean/record_rules.h"
#include "testing/escaped.h"
#include "testing/record_model.h"
#include "testing/test_lines.h"
#include "values/numbers.h"
#include "values/text.h"

namespace veldrix {
namespace {

class FileDirMaker {
 public:
  explicit FileDirMaker(std::uint64_t seed) : m_random(seed) {}

  std::vector<std::string> filedir() {
    std::vector<std::string> lines;
    const int entries = 1 + below(8);
    for (int e = 0; e < entries; ++e) {
      const int kind = below(100);
      if (kind < 50) {
        ordinary_entry(lines);
      } else if (kind < 75) {
        hostile_entry(lines);
      } else if (kind < 80) {
        lines.push_back(with_tail(header_line()));
      } else if (kind < 85) {
        lines.push_back(with_tail(blank_head_line()));
      } else if (kind < 90) {
        lines.push_back(with_tail(edge_line()));
      } else if (kind < 97) {
        lines.push_back(random_line());
      } else {
        lines.push_back(with_tail(long_line()));
      }
    }
    return lines;
  }

 private:
  int below(int n) { return static_cast<int>(m_random() % unsigned(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <std::size_t N>
  std::string pick(const char* const (&items)[N]) {
    return items[below(int(N))];
  }

  std::string digits(int count) {
    std::string s;
    for (int k = 0; k < count; ++k) {
      s += char('0' + below(10));
    }
    return s;
  }

  std::string date() {
    return "0" + digits(1) + "/" + digits(2) + "/9" + digits(1);
  }

  // --- Ordinary FileDirs -------------------------------------------------

  std::string words(int length) {
    // A few words hold a "-", "(" or ":", as descriptions do.
    static const char* const k_words[] = {
        "Great",   "games",      "Arcade", "pack",     "utility", "for",
        "DOS",     "shareware",  "BBS",    "door",     "with",    "sound",
        "VGA",     "graphics",   "and",    "the",      "best",    "new",
        "version", "of",         "editor", "Fast",     "file",    "manager",
        "in",      "Sysop",      "tools",  "Modem",    "Files",   "Size",
        "Date",    "Multi-node", "(386+)", "ANSI-art", "v1.2:",   "-",
        "Note:",   "bytes",      "ZIP",    "(C)",      "Last",    "Old"};
    std::string s;
    while (int(s.size()) < length) {
      if (!s.empty()) {
        s += ' ';
      }
      s += pick(k_words);
    }
    return s;
  }

  // A comment as boards write it, with the value that usually follows.
  std::string ordinary_comment() {
    switch (below(13)) {
      case 0:
        return std::to_string(1 + below(150)) +
               (chance(15) ? " File - " : " Files - ") + words(8 + below(12));
      case 1:
        return "Files: " + std::to_string(2 + below(150));
      case 2:
        return (chance(25) ? "New: " : "Newest: ") + date();
      case 3:
        return (chance(50) ? "Old: " : "Oldest: ") + date();
      case 4:
        return "(Last Revised: " + date() + ")";
      case 5:
        return pick({"Latest File Date in ZIP: ", "File Date in ZIP: ",
                     "Date in ZIP: ", "in ZIP: "}) +
               date();
      case 6:
        return pick({"Uncompressed Size: ", "DIZ Uncompressed Size: ",
                     "Size: "}) +
               digits(3) + "," + digits(3) + " bytes";
      case 7:
        return "Uploaded by: " +
               pick({"Kim Ashdown", "Rolf Teague", "Sysop", "Mara Quill"});
      case 8:
        return "(Last revised " + date() + ")";
      case 9:
        return std::to_string(1 + below(99999)) + " files - " + words(6);
      case 10:
        return peer_comment();
      case 11:
        // Near misses, which stay.
        return pick({"FILES: 12", "NEWEST: 01/12/93", "uploaded by: me",
                     "Files-3", "Newest 01/12/93", "OLD: x", "in ZIP 5"});
      default:
        return "Size:" + digits(1 + below(4)) + "k";
    }
  }

  // What other tools of the boards wrote into descriptions, which only a
  // sysop's own rules remove.
  std::string peer_comment() {
    switch (below(8)) {
      case 0:
        return "Download Count: " + digits(1 + below(3));
      case 1:
        return "-> DizIt " + digits(1) + "." + digits(2);
      case 2:
        return "ULed by " + pick({"Kim", "Rolf Teague", "Sysop"});
      case 3:
        return "U/L " + pick({"Kim", "Mara Quill"}) + " " + date();
      case 4:
        return ">Uploader: " + pick({"Dov", "Sysop"});
      case 5:
        return "[CRC " + digits(8) + "]";
      case 6:
        return "  Download Count: " + digits(2);
      default:
        return pick({"DOWNLOAD COUNT: 3", "-> Dizit", "ULed", "U/L", "->",
                     ">Uploader:", "Download Count:3"});
    }
  }

  // What a continuation line holds when the rules after the phrase passes are
  // to decide: a date alone, "bytes" and what follows it, texts that read as
  // numbers in odd ways.
  std::string lone_rest() {
    static const char* const k_rests[] = {
        "01/12/93",  "00/00/00",    "3/4 inch",       "&H1F/2/3",   "1.5%/day",
        "12-31-92",  "1/12/1993",   "-1/15/93",       "1E3/4/56",   "%1/2/93x",
        "5%/month",  "1E999/xx",    "Jan 1/93",       "1 2/3/93",   "&HFFFF/1",
        "&H8000/1",  "0.5/1/93",    "+1/12/93",       "&/1/2/93",   "&HFFFF&/",
        "&H%/1/93",  "&O777&/1",    "99999%/1",       "32767%/1",   "32768%/1",
        "1e2%/1/9",  "3/4&x/yz",    "1.5&/1/2",       "5&/12/93",   "-&H1F/1/",
        "\r&H1F/2/", "\n&H1F/2/",   " &H1F/2/",       "\r5/12/93",  "- 1 e 2/",
        "1e-999/1",  "1.7E308/",    "1.8E308/",       "0E999/xx",   ".5/1/93x",
        "1e5e5/93",  "1d+2/3/9",    "&1F/2/93",       "3 2 7%/1",   "1.2.3/45",
        "bytes",     "Bytes",       "bytes, 3 files", "bytes text", "bytesX",
        "bytes\t",   "bytes bytes", "bytes   x",      "bytes..."};
    if (chance(30)) {
      // Eight bytes of the characters numbers are made of.
      static const char k_alphabet[] = "0123456789/ .+-eEdD&hHoO%\t\r\n,xF";
      std::string s;
      for (int k = 0; k < 8; ++k) {
        s += k_alphabet[below(int(sizeof k_alphabet) - 1)];
      }
      return s;
    }
    return pick(k_rests);
  }

  // Name in columns 1-12, size right-aligned in 14-21, date in 24-31,
  // description from column 34.
  std::string primary_head() {
    static const char* const k_names[] = {"GAMES.ZIP", "A.ARC",    "DOOM1.ZIP",
                                          "X",         "UTIL.LZH", "READ.ME"};
    std::string s = pick(k_names);
    s.resize(12, ' ');
    const std::string size = digits(1 + below(7));
    s += std::string(10 - size.size(), ' ') + size + "  " + digits(2) + "-" +
         digits(2) + "-" + digits(2) + "  ";
    return s;
  }

  void ordinary_entry(std::vector<std::string>& lines) {
    const int continuations = below(4);
    std::vector<std::string> texts;
    for (int k = 0; k <= continuations; ++k) {
      texts.push_back(words(10 + below(36)));
    }
    const int comments = chance(40) ? 0 : 1 + below(3);
    for (int c = 0; c < comments; ++c) {
      std::string& host = texts[std::size_t(below(continuations + 1))];
      switch (below(4)) {
        case 0:
          host = ordinary_comment();  // a line of its own
          break;
        case 1:
          host = ordinary_comment() + " " + host;
          break;
        default:
          host += " " + ordinary_comment();
          break;
      }
    }
    if (continuations > 0 && chance(30)) {
      texts[std::size_t(1 + below(continuations))] = lone_rest();
    }
    lines.push_back(with_tail(primary_head() + texts[0]));
    for (std::size_t k = 1; k < texts.size(); ++k) {
      lines.push_back(with_tail(k_bar + texts[k]));
    }
  }

  // --- Hostile lines -----------------------------------------------------

  std::string phrase() {
    static const char* const k_phrases[] = {"File -",
                                            "file -",
                                            "Files -",
                                            "files -",
                                            "Files:",
                                            "Newest:",
                                            "New:",
                                            "Oldest:",
                                            "Old:",
                                            "(Last Revised:",
                                            "(Last",
                                            "Latest File Date in ZIP:",
                                            "File Date in ZIP:",
                                            "Date in ZIP:",
                                            "in ZIP:",
                                            "DIZ Uncompressed Size:",
                                            "Uncompressed Size:",
                                            "Size:",
                                            "Uploaded by:"};
    return pick(k_phrases);
  }

  std::string near_miss() {
    static const char* const k_misses[] = {
        "FILES -",       "NEWEST:",
        "uploaded by:",  "Files-",
        "File-",         "Newest :",
        "(Last revised", "in ZIP",
        "Size :",        "DIZ Uncompressed",
        "Files:-",       "Latest File Date in",
        "OLD:",          "new:",
        "(LAST",         "Uploaded by",
        "Date in ZIP;",  "size:"};
    return pick(k_misses);
  }

  std::string value() {
    switch (below(9)) {
      case 0:
        return date();
      case 1:
        return digits(1 + below(6));
      case 2:
        return "345,678";
      case 3:
        return "Sysop";
      case 4:
        return "John Doe";
      case 5:
        return digits(1 + below(3)) + " bytes";
      case 6:
        return date() + ")";
      case 7:
        return lone_rest();
      default:
        return "";
    }
  }

  std::string separator() {
    static const char* const k_separators[] = {" ", " ",  " ",   " ",  "  ",
                                               "",  "\t", " \t", "   "};
    return pick(k_separators);
  }

  // A phrase with what may follow it: nothing, the phrase again, a value
  // after no, one or two spaces or a tab; a count before the file-count
  // phrases.
  std::string comment() {
    const std::string p = phrase();
    std::string s = p;
    if (p.find('-') != std::string::npos && chance(75)) {
      s = digits(below(7)) + (chance(80) ? " " : "") + p;
    }
    switch (below(7)) {
      case 0:
        return s;
      case 1:
        return s + p;
      case 2:
        return s + "  " + value();
      case 3:
        return s + value();
      case 4:
        return s + "\t" + value();
      default:
        return s + " " + value();
    }
  }

  // A phrase cut in two with a comment between: once a middle cut takes
  // that comment, the halves meet and a later phrase or phrase pass may find
  // them.
  std::string joined_phrase() {
    const std::string p = phrase();
    const std::size_t at = 1 + std::size_t(below(int(p.size()) - 1));
    return p.substr(0, at) + phrase() + pick({"x ", " x ", "  ", "1/2/93 "}) +
           p.substr(at);
  }

  // Many of the byte pairs that the phrases end on, around a comment.
  std::string crowded() {
    static const char* const k_pairs[] = {" -", "s:", "t:", "w:", "d:",
                                          "P:", "e:", "y:", "(L", ":",
                                          "-",  "(",  "::", "--"};
    const std::string unit = pick(k_pairs);
    std::string run;
    const int count = 20 + below(60);
    for (int k = 0; k < count; ++k) {
      run += unit;
    }
    switch (below(3)) {
      case 0:
        return run + separator() + comment();
      case 1:
        return comment() + separator() + run;
      default:
        return run + " " + comment() + " " + run + " " + comment();
    }
  }

  std::string hostile_description() {
    std::string s;
    const int pieces = 1 + below(6);
    for (int k = 0; k < pieces; ++k) {
      if (k > 0) {
        s += separator();
      }
      switch (below(11)) {
        case 0:
        case 1:
        case 2:
          s += comment();
          break;
        case 3:
          s += joined_phrase();
          break;
        case 4:
          s += near_miss();
          break;
        case 5:
          s += crowded();
          break;
        case 6:
          s += ordinary_comment();
          break;
        case 7:
          s += peer_comment();
          break;
        default:
          s += words(1 + below(12));
          break;
      }
    }
    return s;
  }

  // Leading fields as boards write them or not quite: 33 columns, or a
  // few more or fewer so that the description starts near column 34; for
  // continuation lines a "|" in any of columns 1 to 33.
  std::string hostile_head(bool continuation) {
    std::string head;
    if (continuation) {
      const int bar = chance(60) ? 32 : 1 + below(33);
      for (int k = 1; k < bar; ++k) {
        head += chance(75) ? ' ' : char('a' + below(26));
      }
      head += '|';
    } else {
      head = primary_head();
    }
    std::size_t width = 33;
    if (chance(35)) {
      width = std::size_t(29 + below(8));
    }
    const std::size_t bar = head.find('|');
    head.resize(std::max(width, bar == std::string::npos ? 0 : bar + 1), ' ');
    return head;
  }

  void hostile_entry(std::vector<std::string>& lines) {
    lines.push_back(with_tail(hostile_head(false) + hostile_description()));
    const int continuations = below(4);
    for (int k = 0; k < continuations; ++k) {
      std::string rest;
      switch (below(5)) {
        case 0:
          rest = lone_rest();
          break;
        case 1:
          // A comment that a phrase pass removes, leaving a rest for the rules
          // after the phrase passes.
          rest = comment() + " " + lone_rest();
          break;
        case 2:
          rest = lone_rest() + separator() + comment();
          break;
        default:
          rest = hostile_description();
          break;
      }
      lines.push_back(with_tail(hostile_head(true) + rest));
    }
  }

  // Headings, rulers and short notes, some holding a "|".
  std::string header_line() {
    static const char* const k_headers[] = {
        "",
        "----- Games and Puzzles -----",
        "Name | Size | Date",
        "|",
        "===========================================================",
        "                               |",
        "  File Area 1: Games   (Last update 01/12/93)",
        "Files: 12 in this area"};
    if (chance(50)) {
      static const char k_alphabet[] = " |ab\t-:";
      std::string s;
      const int n = below(40);
      for (int k = 0; k < n; ++k) {
        s += k_alphabet[below(int(sizeof k_alphabet) - 1)];
      }
      return s;
    }
    return pick(k_headers);
  }

  // At most three characters, then spaces up to the description: the
  // file-count cut finds fewer than four characters before its phrase.
  std::string blank_head_line() {
    std::string s;
    const int n = below(4);
    for (int k = 0; k < n; ++k) {
      s += chance(15) ? '|' : chance(20) ? ' ' : char('a' + below(26));
    }
    s.append(std::size_t(30 - n + below(12)), ' ');
    if (chance(50)) {
      s += digits(below(6)) + (chance(70) ? " " : "");
    }
    s += chance(70) ? pick({"Files -", "File -", "files -"}) : phrase();
    if (chance(50)) {
      s += " " + words(1 + below(10));
    }
    return s;
  }

  // A phrase or a "|" placed across the edge of the description column.
  std::string edge_line() {
    const std::string p = chance(80) ? phrase() : near_miss();
    const int start = 27 + below(10);  // the phrase's column
    std::string s;
    for (int k = 1; k < start; ++k) {
      s += chance(85) ? ' ' : char('A' + below(26));
    }
    if (chance(30)) {
      const int bar = 28 + below(10);
      if (bar <= int(s.size())) {
        s[std::size_t(bar - 1)] = '|';
      }
    }
    s += p;
    if (chance(70)) {
      s += (chance(80) ? " " : "") + value();
    }
    if (chance(40)) {
      s += separator() + hostile_description();
    }
    return s;
  }

  std::string random_line() {
    static const char k_alphabet[] = {' ', ' ', ' ', '|', '\0', '\xFF', '\t',
                                      'F', 'i', 'l', 'e', 's',  '-',    ':',
                                      '1', '/', 'b', 'y', 't',  '&',    'N',
                                      '(', 'L', 'P', 'd', 'w',  '\r',   'Z'};
    std::string s;
    const int n = below(120);
    const bool narrow = chance(75);
    for (int k = 0; k < n; ++k) {
      s +=
          narrow ? k_alphabet[below(int(sizeof k_alphabet))] : char(below(256));
    }
    return s;
  }

  // Hundreds or thousands of bytes: comments far from the start and many
  // bytes between them.
  std::string long_line() {
    std::string s = chance(50) ? primary_head() : k_bar;
    const std::size_t length = std::size_t(200 + below(2500));
    while (s.size() < length) {
      s += (chance(20) ? hostile_description() : words(50 + below(200))) +
           separator();
    }
    return s;
  }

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

  // --- Rules files --------------------------------------------------------

 public:
  // A sysop's rules for `lines`: texts that the peers' comments, the fixed
  // phrases or the lines themselves hold, and some that nothing holds.
  std::vector<model::Rule> rules(const std::vector<std::string>& lines) {
    std::vector<model::Rule> made;
    const int count = below(7);
    for (int k = 0; k < count; ++k) {
      const int kind = below(3);
      std::string text(text_view::trim_right(rule_text(lines)));
      if (kind == 2) {
        text = std::string(text_view::trim_left(text));
      }
      if (text.empty()) {
        text = "x";
      }
      made.push_back({kind == 0   ? model::RuleKind::cut
                      : kind == 1 ? model::RuleKind::rest
                                  : model::RuleKind::line,
                      text});
    }
    return made;
  }

  // `rules` as a rules file: LF or CR LF, comments, empty lines, trailing
  // spaces, and now and then a Ctrl-Z at the end. A text that the file
  // cannot hold as it is (a control byte, a `line` text after a space) is
  // written all the same: the file is then refused.
  std::string rules_file(const std::vector<model::Rule>& rules) {
    const std::string end = chance(50) ? "\n" : "\r\n";
    std::string file;
    for (const model::Rule& rule : rules) {
      if (chance(15)) {
        file += pick({"# what the peers wrote", "", "   ", "#cut x"}) + end;
      }
      file += rule.kind == model::RuleKind::cut    ? "cut "
              : rule.kind == model::RuleKind::rest ? "rest "
                                                   : "line ";
      file += rule.text;
      if (chance(10)) {
        file.append(std::size_t(1 + below(3)), ' ');
      }
      file += end;
    }
    if (chance(10)) {
      file += "\x1a";
    }
    return file;
  }

  // A rules file in which some line may be faulty.
  std::string hostile_rules_file() {
    std::string file;
    const int count = below(8);
    for (int k = 0; k < count; ++k) {
      switch (below(12)) {
        case 0:
          file += pick({"snip x", "CUT x", "cut", "rest ", "line  x", "line",
                        "  cut x", "cut\tx", "# cut\tx", ""});
          break;
        case 1:
          file += "cut " + std::string(1, char(below(33))) + "x";
          break;
        case 2:
          file += pick({"rest x\x7f", "cut a\x1a", "line \xff-> y"});
          break;
        default: {
          file += pick(
              {"cut", "rest", "line", "cut", "rest", "line", "lin", "cuts"});
          file += pick({" ", " ", " ", "  ", ""});
          file += pick({"Download Count:", "-> DizIt", "U/L", " x", "a b ",
                        "\x9A x", ":", "|"});
          break;
        }
      }
      file += pick({"\n", "\r\n", "\r\r\n", "   \n", "\n\n"});
    }
    if (chance(30)) {
      file += pick({"\x1a", "\x1a\r\n\x1a", "\x1a#", "cut end"});
    }
    return file;
  }

 private:
  std::string rule_text(const std::vector<std::string>& lines) {
    switch (below(9)) {
      case 0:
      case 1:
        return pick({"Download Count:", "-> DizIt", "ULed by", "U/L",
                     ">Uploader:", "[CRC", "Download", "Count: 1", "->"});
      case 2:
        return phrase();
      case 3:
        return near_miss();
      case 4: {
        // A piece of a line of the FileDir, which is sure to be found
        // somewhere, when it reaches the description.
        const std::string& line = lines[std::size_t(below(int(lines.size())))];
        if (line.empty()) {
          return "x";
        }
        const std::size_t at = std::size_t(below(int(line.size())));
        std::string piece = line.substr(at, std::size_t(1 + below(12)));
        for (char& c : piece) {
          const auto code = static_cast<unsigned char>(c);
          if (code < 32 || code == 127) {
            c = 'x';
          }
        }
        return piece;
      }
      case 5: {
        static const char k_alphabet[] = " :-|>/aFsL1";
        std::string text;
        const int n = 1 + below(3);
        for (int k = 0; k < n; ++k) {
          text += k_alphabet[below(int(sizeof k_alphabet) - 1)];
        }
        return text;
      }
      case 6:
        return " " + pick({"Download", "x", "Files"});
      default:
        return pick({"New", "Files", "by", "-", ":", "bytes", "01/", "Game"});
    }
  }

  std::mt19937_64 m_random;
};

// The rules of `file` as the record rules take them, which the model's
// reading must give too, in the same order and at the same faulty line.
std::string compare_readings(const ParsedRules& parsed,
                             const model::RulesRead& read) {
  if (parsed.fault.has_value() != (read.fault_line != 0)) {
    return "one reading refuses the file, the other does not";
  }
  if (parsed.fault) {
    return parsed.fault->line == read.fault_line
               ? ""
               : "refused at line " + std::to_string(parsed.fault->line) +
                     ", the model at " + std::to_string(read.fault_line);
  }
  std::vector<model::Rule> cuts;
  std::vector<model::Rule> lines;
  for (const model::Rule& rule : read.rules) {
    (rule.kind == model::RuleKind::line ? lines : cuts).push_back(rule);
  }
  const auto same = [](const std::vector<PhraseRule>& real,
                       const std::vector<model::Rule>& model) {
    if (real.size() != model.size()) {
      return false;
    }
    for (std::size_t k = 0; k < real.size(); ++k) {
      const bool same_kind = (real[k].kind == RuleKind::cut) ==
                                 (model[k].kind == model::RuleKind::cut) &&
                             (real[k].kind == RuleKind::line) ==
                                 (model[k].kind == model::RuleKind::line);
      if (!same_kind || real[k].text != model[k].text) {
        return false;
      }
    }
    return true;
  };
  if (!same(parsed.rules.cuts(), cuts) || !same(parsed.rules.lines(), lines)) {
    return "the rules differ";
  }
  return "";
}

struct Outcome {
  RecordVerdict verdict;
  std::string line;
  bool skip_next_continuation;
  Counter comments_removed;
};

// The bytes matter only for a line that is written.
bool same(const Outcome& a, const Outcome& b) {
  return a.verdict == b.verdict &&
         a.skip_next_continuation == b.skip_next_continuation &&
         a.comments_removed == b.comments_removed &&
         (a.verdict == RecordVerdict::drop || a.line == b.line);
}

std::string describe(const Outcome& o) {
  return (o.verdict == RecordVerdict::write
              ? "written \"" + escaped(o.line) + "\""
              : std::string("dropped")) +
         ", skip flag " + (o.skip_next_continuation ? "set" : "clear") +
         ", comments so far " + std::to_string(o.comments_removed);
}

// One FileDir cleaned line after line, by the model and by the code under
// test, with the options `flags` and the rules `rules` (none: the calls
// without rules). Every other seed goes the way a pass reads its lines,
// where a line no rule changes is not copied. False, with a report, at
// the first line where they differ.
bool same_run(const std::vector<std::string>& lines, int seed,
              const RemovalFlags& flags, const PhraseRules* rules,
              const std::vector<model::Rule>& model_rules,
              const std::string& rules_file, long* runs) {
  model::RecordModel model(flags, false, model_rules);
  bool skip_next_continuation = false;
  Counter comments_removed = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const bool skip_before = skip_next_continuation;
    Outcome expected{};
    expected.line = lines[k];
    expected.verdict = model.clean_record(expected.line);
    expected.skip_next_continuation = model.skip_next_continuation();
    expected.comments_removed = static_cast<Counter>(model.comments_removed());

    // A text of its own for every line, sized to it, so that a read past
    // its end meets the sanitizers.
    Text line(lines[k]);
    Outcome actual{};
    if (seed % 2 == 0) {
      actual.verdict =
          rules == nullptr
              ? clean_record(line, flags, skip_next_continuation,
                             comments_removed)
              : clean_record(line, flags, *rules, skip_next_continuation,
                             comments_removed);
      actual.line = std::string(line.view());
    } else {
      const std::string read = lines[k];
      Text current_line;
      std::string_view written;
      actual.verdict = rules == nullptr
                           ? clean_read_line(read, current_line, flags,
                                             skip_next_continuation,
                                             comments_removed, &written)
                           : clean_read_line(read, current_line, flags, *rules,
                                             skip_next_continuation,
                                             comments_removed, &written);
      actual.line = std::string(written);
    }
    actual.skip_next_continuation = skip_next_continuation;
    actual.comments_removed = comments_removed;
    ++*runs;

    if (!same(expected, actual)) {
      ADD_FAILURE() << "options " << letters_of(flags) << ", seed " << seed
                    << ", line " << k + 1 << ", skip flag before "
                    << (skip_before ? "set" : "clear")
                    << (rules == nullptr
                            ? std::string(", no rules")
                            : ", rules \"" + escaped(rules_file) + "\"")
                    << "\n  line  \"" << escaped(lines[k]) << "\"\n  model "
                    << describe(expected) << "\n  real  " << describe(actual);
      return false;
    }
  }
  return true;
}

TEST(CleanRecord, MatchesTheModelOnRandomFileDirs) {
  constexpr int k_filedirs = 4000;
  constexpr int k_most_reports = 5;
  long runs = 0;
  long runs_with_rules = 0;
  int reports = 0;
  for (int seed = 0; seed < k_filedirs && reports < k_most_reports; ++seed) {
    FileDirMaker maker(0x5eed0000u + std::uint64_t(seed));
    const std::vector<std::string> lines = maker.filedir();
    // The same file, read by the model and by the code under test.
    const std::string rules_file = maker.rules_file(maker.rules(lines));
    const ParsedRules parsed = parse_phrase_rules(rules_file);
    const model::RulesRead read = model::read_rules(rules_file);
    const std::string differ = compare_readings(parsed, read);
    if (!differ.empty()) {
      ADD_FAILURE() << "seed " << seed << ": " << differ << "\n  file \""
                    << escaped(rules_file) << "\"";
      ++reports;
      continue;
    }
    for (unsigned bits = 0; bits < 64 && reports < k_most_reports; ++bits) {
      const RemovalFlags flags = flags_of(bits);
      if (!same_run(lines, seed, flags, nullptr, {}, "", &runs)) {
        ++reports;
        continue;
      }
      if (!parsed.fault &&
          !same_run(lines, seed, flags, &parsed.rules, read.rules, rules_file,
                    &runs_with_rules)) {
        ++reports;
      }
    }
  }
  // Fewer runs than this would mean the generator stopped making lines.
  EXPECT_GT(runs, 1'000'000);
  EXPECT_GT(runs_with_rules, 900'000);
  std::printf("[ model    ] %ld line x option runs compared, %ld with rules\n",
              runs, runs_with_rules);
}

// The rules files a sysop may write, well or badly: the code under test
// and the model read the same rules from each, or refuse it at the same
// line.
TEST(ParsePhraseRules, MatchesTheModelOnRandomRulesFiles) {
  constexpr int k_files = 20000;
  int refused = 0;
  int reports = 0;
  for (int seed = 0; seed < k_files && reports < 5; ++seed) {
    FileDirMaker maker(0xf11e0000u + std::uint64_t(seed));
    const std::string file =
        seed % 2 == 0 ? maker.hostile_rules_file()
                      : maker.rules_file(maker.rules(maker.filedir()));
    const ParsedRules parsed = parse_phrase_rules(file);
    const std::string differ =
        compare_readings(parsed, model::read_rules(file));
    if (!differ.empty()) {
      ADD_FAILURE() << "seed " << seed << ": " << differ << "\n  file \""
                    << escaped(file) << "\"";
      ++reports;
    }
    refused += parsed.fault.has_value();
  }
  // Both kinds of file are made often enough to count.
  EXPECT_GT(refused, k_files / 5);
  EXPECT_LT(refused, k_files * 4 / 5);
}

}  // namespace
}  // namespace veldrix
