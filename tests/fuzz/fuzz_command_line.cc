// Takes arbitrary bytes as the program's arguments (split at NUL, which no
// argument can hold) and follows them through the taking out of long
// options, the command tail, the word split, the reading of the options and
// their validation. Each step is compared with a model of our own, and
// checked for what must hold of any command line:
//   - an argument that is a long option of its own never reaches the tail;
//   - the tail area is at most 127 bytes and ends in its CR;
//   - the tail has at most 126 bytes, no small letter, no CR or NUL, and
//     does not begin with a space;
//   - there are at most 63 words in the tail, and a word of it holds only
//     bytes 33 to 255; the words read are those and the long options taken
//     out, in the order of the arguments;
//   - the paths are words (a list path without its "@"), the count of
//     removal options is one per F, N, O, L, S or U and five per A;
//   - "?" ends the run with the usage screen before anything is checked
//     (and --HELP and --VERSION, or any start of them, with their
//     screens); a word beginning with "--" that no long option takes ends
//     it as a faulty command line, printing nothing;
//   - the last of "B" and the backup words decides the backup;
//   - validation ends the run exactly when nothing is named or nothing is
//     to be removed, with the matching message.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "run/command_line.h"
#include "terminal/console.h"
#include "testing/fake_os.h"
#include "values/failures.h"
#include "values/text.h"

namespace {

// The room the DOS word list had: 82 words, of which a tail of at most 126
// characters fills at most 63.
constexpr std::size_t k_word_room = 82;

using veldrix::fuzz::compare;
using veldrix::fuzz::escaped;

constexpr std::size_t k_area_size = 127;
constexpr std::size_t k_longest_tail = 126;
constexpr std::size_t k_most_words = 63;

constexpr std::string_view k_no_target =
    "ERROR: You must at least specify a 'filedir' or [@list]";
constexpr std::string_view k_no_removal =
    "ERROR: You must specify at least one comment removal option";
constexpr std::string_view k_last_usage_line =
    "         -B = do NOT create a backup file (Default = backup created)\r\n";
constexpr std::string_view k_last_help_line =
    "         4 = the fatal error stop\r\n";
constexpr std::string_view k_version_line = "veldrix 1.50\r\n";

// What the model keeps of the arguments for the tail: every one but those
// that begin with "--" and hold no space before an "=".
bool model_long_argument(std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-' || argument[1] != '-') {
    return false;
  }
  for (char c : argument) {
    if (c == '=') {
      return true;
    }
    if (c == ' ') {
      return false;
    }
  }
  return true;
}

std::string model_area(const std::vector<std::string>& arguments) {
  std::string area;
  for (const std::string& argument : arguments) {
    area += ' ';
    area += argument;
  }
  if (area.size() > k_area_size - 1) {
    area.resize(k_area_size - 1);
  }
  return area + '\r';
}

std::string model_tail(std::string_view area) {
  std::size_t i = 0;
  while (i < area.size() && area[i] == ' ') {
    ++i;
  }
  std::string tail;
  for (; i < area.size() && area[i] != '\r' && area[i] != '\0'; ++i) {
    char c = area[i];
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    tail += c;
  }
  return tail;
}

std::vector<std::string> model_words(std::string_view tail) {
  std::size_t end = tail.size();
  while (end > 0 && tail[end - 1] == ' ') {
    --end;
  }
  std::vector<std::string> words;
  unsigned previous = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const auto code = static_cast<unsigned char>(tail[i]);
    if (i == 0 || (code == ' ' && previous != ' ')) {
      words.emplace_back();
    }
    if (code >= 33) {
      words.back() += static_cast<char>(code);
    }
    previous = code;
  }
  return words;
}

// The words the run reads, by the model: each byte of the tail knows the
// argument it came from, and a word comes from that of its first byte (of
// the byte that opened it when it has none); the long options taken out
// stand between them, in the order of the arguments.
std::vector<std::string> model_read_words(
    const std::vector<std::string>& arguments) {
  std::string area;
  std::vector<std::size_t> owner;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    if (model_long_argument(arguments[k])) {
      continue;
    }
    area += ' ';
    owner.push_back(k);
    area += arguments[k];
    owner.insert(owner.end(), arguments[k].size(), k);
  }
  area.resize(std::min(area.size(), k_longest_tail));
  std::size_t i = 0;
  while (i < area.size() && area[i] == ' ') {
    ++i;
  }
  std::size_t end = i;
  while (end < area.size() && area[end] != '\r' && area[end] != '\0') {
    ++end;
  }
  while (end > i && area[end - 1] == ' ') {
    --end;
  }
  std::vector<std::pair<std::size_t, std::string>> tail_words;
  bool filled = false;
  for (std::size_t at = i; at < end; ++at) {
    const auto code = static_cast<unsigned char>(area[at]);
    if (at == i || (code == ' ' && area[at - 1] != ' ')) {
      tail_words.emplace_back(owner[at], "");
      filled = false;
    }
    if (code >= 33) {
      if (!filled) {
        tail_words.back().first = owner[at];
      }
      char c = area[at];
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
      }
      tail_words.back().second += c;
      filled = true;
    }
  }
  std::vector<std::string> words;
  std::size_t next = 0;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    if (model_long_argument(arguments[k])) {
      words.push_back(arguments[k]);
    }
    while (next < tail_words.size() && tail_words[next].first == k) {
      words.push_back(tail_words[next].second);
      ++next;
    }
  }
  return words;
}

struct ModelOptions {
  bool usage = false;   // a "?", "--HELP" or "--VERSION" ended the reading
  bool faulty = false;  // a long option word that none takes ended it
  // The last line of the screen that ended it.
  std::string_view last_line;
  std::string filedir_path;
  bool list_mode = false;
  std::string list_path;
  bool flags[6] = {};  // F N O L S U
  bool create_backup = true;
  std::string backup_control = "EXISTING";
  bool dry_run = false;
  bool no_letter_needed = false;  // --phrases, --filedirs, --backups, --restore
  std::string phrases_path;
  std::string log_path;
  int removal_option_count = 0;
};

std::string model_capitals(std::string_view word) {
  std::string capitals(word);
  for (char& c : capitals) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return capitals;
}

// Whether `word` names a backup to restore: "bak" in any letter case, a
// number of one to nine digits that is not 0, or a date YYYY-MM-DD of the
// calendar.
bool model_restore_which(const std::string& word) {
  if (model_capitals(word) == "BAK") {
    return true;
  }
  auto all_digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return c >= '0' && c <= '9';
    });
  };
  if (word.size() <= 9 && all_digits(word)) {
    return std::stol(word) != 0;
  }
  if (word.size() != 10 || word[4] != '-' || word[7] != '-' ||
      !all_digits(std::string_view(word).substr(0, 4)) ||
      !all_digits(std::string_view(word).substr(5, 2)) ||
      !all_digits(std::string_view(word).substr(8, 2))) {
    return false;
  }
  const int year = std::stoi(word.substr(0, 4));
  const int month = std::stoi(word.substr(5, 2));
  const int day = std::stoi(word.substr(8, 2));
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return year > 0 && month >= 1 && month <= 12 && day >= 1 &&
         day <= k_days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// A word beginning with "--", by the model; false when it is faulty.
bool model_long_option(const std::string& word, ModelOptions& o) {
  struct Name {
    std::string_view name;
    char value;  // 'n' none, 'o' optional, 'r' required
  };
  static constexpr Name k_names[] = {
      {"DRY-RUN", 'n'}, {"BACKUP", 'o'},   {"BACKUPS", 'n'},
      {"RESTORE", 'r'}, {"FILEDIRS", 'n'}, {"PHRASES", 'r'},
      {"LOG", 'r'},     {"HELP", 'n'},     {"VERSION", 'n'},
  };
  const std::size_t equals = word.find('=');
  const std::string name = model_capitals(word.substr(2, equals - 2));
  const bool has_value = equals != std::string::npos;
  const std::string value = has_value ? word.substr(equals + 1) : "";
  const Name* found = nullptr;
  int starts = 0;
  for (const Name& n : k_names) {
    if (n.name == name) {
      found = &n;
      starts = 1;
      break;
    }
    if (!name.empty() && n.name.starts_with(name)) {
      found = &n;
      ++starts;
    }
  }
  if (starts != 1 || (found->value == 'n' && has_value) ||
      (found->value == 'r' && value.empty())) {
    return false;
  }
  const std::string_view option = found->name;
  if (option == "HELP" || option == "VERSION") {
    o.usage = true;
    o.last_line = option == "HELP" ? k_last_help_line : k_version_line;
  } else if (option == "DRY-RUN") {
    o.dry_run = true;
  } else if (option == "BACKUP") {
    // Without a value the control comes from VERSION_CONTROL, which the
    // fake system leaves unset: the default.
    const std::string control = has_value ? model_capitals(value) : "NIL";
    if (control == "NONE" || control == "OFF") {
      o.create_backup = false;
    } else if (control == "SIMPLE" || control == "NEVER") {
      o.create_backup = true;
      o.backup_control = "SIMPLE";
    } else if (control == "NUMBERED" || control == "T") {
      o.create_backup = true;
      o.backup_control = "NUMBERED";
    } else if (control == "EXISTING" || control == "NIL") {
      o.create_backup = true;
      o.backup_control = "EXISTING";
    } else {
      return false;
    }
  } else if (option == "RESTORE") {
    if (!model_restore_which(value)) {
      return false;
    }
    o.no_letter_needed = true;
  } else if (option == "PHRASES") {
    o.phrases_path = value;
    o.no_letter_needed = true;
  } else if (option == "LOG") {
    o.log_path = value;
  } else {
    o.no_letter_needed = true;
  }
  return true;
}

ModelOptions model_options(const std::vector<std::string>& words) {
  ModelOptions o;
  for (const std::string& word : words) {
    if (!word.empty() && word[0] == '@') {
      o.list_mode = true;
      o.list_path = word.substr(1);
    } else if (word.empty() || word[0] != '-') {
      o.filedir_path = word;
    } else if (word.starts_with("--")) {
      if (!model_long_option(word, o)) {
        o.faulty = true;
        return o;
      }
      if (o.usage) {
        return o;
      }
    } else if (word.size() > 1) {
      const std::string_view letters = "FNOLSU";
      const char letter = word[1];
      if (letter == '?') {
        o.usage = true;
        o.last_line = k_last_usage_line;
        return o;
      }
      if (letter == 'A') {
        for (int k = 0; k < 5; ++k) {
          o.flags[k] = true;
        }
        o.removal_option_count += 5;
      } else if (letter == 'B') {
        o.create_backup = false;
      } else if (const std::size_t k = letters.find(letter);
                 k != std::string_view::npos) {
        o.flags[k] = true;
        ++o.removal_option_count;
      }
    }
  }
  return o;
}

bool is_word_or_list_word(std::string_view path,
                          const std::vector<std::string>& words, bool list) {
  for (const std::string& word : words) {
    if (list ? (!word.empty() && word[0] == '@' && word.substr(1) == path)
             : word == path) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) {
      end = input.size();
    }
    arguments.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  const veldrix::CommandLine line = veldrix::read_command_line(arguments);
  std::vector<std::string> tail_arguments;
  for (const std::string& argument : arguments) {
    if (!model_long_argument(argument)) {
      tail_arguments.push_back(argument);
    }
  }
  FUZZ_REQUIRE(line.tail_arguments == tail_arguments,
               "long options of their own are taken out of the tail",
               std::to_string(tail_arguments.size()) + " expected, " +
                   std::to_string(line.tail_arguments.size()) + " kept");
  const std::string area = veldrix::command_tail_area(line.tail_arguments);
  FUZZ_REQUIRE(area == model_area(tail_arguments), "the tail area",
               compare(model_area(tail_arguments), area));
  FUZZ_REQUIRE(area.size() <= k_area_size && area.back() == '\r',
               "the tail area is at most 127 bytes and ends in CR",
               escaped(area));

  const veldrix::Text tail = veldrix::command_tail(area);
  const std::string_view t = tail.view();
  FUZZ_REQUIRE(t == model_tail(area), "the tail", compare(model_tail(area), t));
  FUZZ_REQUIRE(t.size() <= k_longest_tail, "the tail is at most 126 bytes",
               escaped(t));
  FUZZ_REQUIRE(
      t.find_first_of(std::string_view("\r\0", 2)) == std::string_view::npos,
      "no CR or NUL in the tail", escaped(t));
  for (char c : t) {
    FUZZ_REQUIRE(!(c >= 'a' && c <= 'z'), "no small letter in the tail",
                 escaped(t));
  }
  FUZZ_REQUIRE(t.empty() || t[0] != ' ', "the tail does not begin with a space",
               escaped(t));

  const std::vector<veldrix::Text> split = veldrix::split_command_words(tail);
  const std::vector<std::string> expected_words = model_words(t);
  std::vector<std::string> words;
  for (const veldrix::Text& word : split) {
    words.emplace_back(word.view());
  }
  FUZZ_REQUIRE(words.size() <= k_most_words && words.size() <= k_word_room,
               "at most 63 words", std::to_string(words.size()));
  FUZZ_REQUIRE(words.size() == expected_words.size(), "the number of words",
               escaped(t) + ": " + std::to_string(expected_words.size()) +
                   " expected, " + std::to_string(words.size()) + " split");
  for (std::size_t i = 0; i < words.size(); ++i) {
    FUZZ_REQUIRE(words[i] == expected_words[i],
                 ("word " + std::to_string(i + 1)).c_str(),
                 compare(expected_words[i], words[i]));
    for (char c : words[i]) {
      const auto code = static_cast<unsigned char>(c);
      FUZZ_REQUIRE(code >= 33, "words hold bytes 33 to 255 only",
                   escaped(words[i]));
    }
  }

  const std::vector<std::string> read_words = model_read_words(arguments);
  FUZZ_REQUIRE(line.words == read_words,
               "the words read are the tail's and the long options taken "
               "out, in the order typed",
               std::to_string(read_words.size()) + " expected, " +
                   std::to_string(line.words.size()) + " read");

  const ModelOptions expected = model_options(read_words);
  veldrix::FakeOs os;
  veldrix::Console console(os);
  const veldrix::OptionsRead read =
      veldrix::read_options(console, line.words, os);
  const veldrix::RunOptions& options = read.options;
  bool ended = read.ended.has_value();
  FUZZ_REQUIRE(ended == (expected.usage || expected.faulty),
               "\"?\", --HELP, --VERSION and a faulty long option word, and "
               "only they, end the reading",
               escaped(t));
  if (expected.faulty) {
    FUZZ_REQUIRE(*read.ended == veldrix::ExitStatus::bad_command_line &&
                     os.output.empty() &&
                     os.errors.ends_with("; nothing was done\n"),
                 "a faulty long option word ends the run with a note alone",
                 escaped(os.errors));
    return 0;
  }
  if (ended) {
    FUZZ_REQUIRE(std::string_view(os.output).ends_with(expected.last_line),
                 "the reading ends with the screen asked for",
                 compare(expected.last_line, os.output));
    return 0;
  }
  FUZZ_REQUIRE(os.output.empty(), "reading the options prints nothing",
               escaped(os.output));

  const bool flags[6] = {
      options.remove_file_comments,   options.remove_newest_comments,
      options.remove_oldest_comments, options.remove_date_comments,
      options.remove_size_comments,   options.remove_uploader_comments,
  };
  for (int k = 0; k < 6; ++k) {
    FUZZ_REQUIRE(flags[k] == expected.flags[k],
                 "the removal flags follow the option letters F N O L S U A",
                 escaped(t) + ": flag " + std::string(1, "FNOLSU"[k]));
  }
  FUZZ_REQUIRE(options.any() == (expected.removal_option_count > 0),
               "some removal flag is on exactly when a letter F N O L S U A "
               "was given",
               escaped(t));
  FUZZ_REQUIRE(options.create_backup == expected.create_backup,
               "the last of B and the backup words decides the backup",
               escaped(t));
  const std::string_view control =
      options.backup_control == veldrix::BackupControl::simple     ? "SIMPLE"
      : options.backup_control == veldrix::BackupControl::numbered ? "NUMBERED"
                                                                   : "EXISTING";
  FUZZ_REQUIRE(!options.create_backup || control == expected.backup_control,
               "the backup control is the last backup word's, else existing",
               compare(expected.backup_control, control));
  FUZZ_REQUIRE(options.dry_run == expected.dry_run &&
                   options.phrases_path == expected.phrases_path &&
                   options.log_path == expected.log_path,
               "the long options are read with their values", escaped(t));
  FUZZ_REQUIRE(options.list_mode == expected.list_mode,
               "a word with @ is a list", escaped(t));
  FUZZ_REQUIRE(options.list_path.view() == expected.list_path, "the list path",
               compare(expected.list_path, options.list_path.view()));
  FUZZ_REQUIRE(options.filedir_path.view() == expected.filedir_path,
               "the FileDir path",
               compare(expected.filedir_path, options.filedir_path.view()));
  FUZZ_REQUIRE(!options.list_mode ||
                   is_word_or_list_word(options.list_path.view(), words, true),
               "the list path is a word without its @", escaped(t));
  FUZZ_REQUIRE(
      options.filedir_path.empty() ||
          is_word_or_list_word(options.filedir_path.view(), words, false),
      "the FileDir path is a word", escaped(t));

  const bool no_target = options.filedir_path.empty() && !options.list_mode;
  const bool no_removal =
      expected.removal_option_count == 0 && !expected.no_letter_needed;
  ended = veldrix::validate_options(console, options, os).has_value();
  FUZZ_REQUIRE(
      ended == (no_target || no_removal),
      "validation ends the run exactly when nothing is named or removed",
      escaped(t));
  if (ended) {
    const std::string message =
        "\a" + std::string(no_target ? k_no_target : k_no_removal) + "\r\n";
    FUZZ_REQUIRE(os.output.starts_with(message),
                 "validation names the first fault after a beep",
                 compare(message, os.output));
    FUZZ_REQUIRE(os.output.ends_with(k_last_usage_line),
                 "a fault is followed by the usage screen", escaped(os.output));
  } else {
    FUZZ_REQUIRE(os.output.empty(), "valid options print nothing",
                 escaped(os.output));
  }
  return 0;
}
