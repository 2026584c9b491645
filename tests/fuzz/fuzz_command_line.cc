// Takes arbitrary bytes as the program's arguments (split at NUL, which no
// argument can hold) and follows them through the command tail, the word
// split, the reading of the options and their validation. Each step is
// compared with a model of our own, and checked for what must hold of any
// command line:
//   - the tail area is at most 127 bytes and ends in its CR;
//   - the tail has at most 126 bytes, no small letter, no CR or NUL, and
//     does not begin with a space;
//   - there are at most 63 words, and a word holds only bytes 33 to 255;
//   - the paths are words (a list path without its "@"), the count of
//     removal options is one per F, N, O, L, S or U and five per A;
//   - "?" ends the run with the usage screen before anything is checked
//     (and --HELP and --VERSION with their screens),
//     and validation ends the run exactly when nothing is named or nothing
//     is to be removed, with the matching message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

struct ModelOptions {
  bool usage = false;  // a "?", "--HELP" or "--VERSION" ended the reading
  // The last line of the screen that ended it.
  std::string_view last_line;
  std::string filedir_path;
  bool list_mode = false;
  std::string list_path;
  bool flags[6] = {};  // F N O L S U
  bool create_backup = true;
  int removal_option_count = 0;
};

ModelOptions model_options(const std::vector<std::string>& words) {
  ModelOptions o;
  for (const std::string& word : words) {
    if (!word.empty() && word[0] == '@') {
      o.list_mode = true;
      o.list_path = word.substr(1);
    } else if (word.empty() || word[0] != '-') {
      o.filedir_path = word;
    } else if (word.starts_with("--")) {
      // Long options; the letters arrive in capitals.
      if (word == "--HELP" || word == "--VERSION") {
        o.usage = true;
        o.last_line = word == "--HELP" ? k_last_help_line : k_version_line;
        return o;
      }
      // Without a value the control comes from VERSION_CONTROL, which
      // the fake system leaves unset: a backup all the same.
      if (word == "--BACKUP=NONE" || word == "--BACKUP=OFF") {
        o.create_backup = false;
      } else if (word.starts_with("--BACKUP=")) {
        // Any other word than the controls ends the reading, printing
        // nothing more.
        static constexpr std::string_view k_controls[] = {
            "SIMPLE", "NEVER", "NUMBERED", "T", "EXISTING", "NIL"};
        const std::string_view control =
            std::string_view(word).substr(std::string_view("--BACKUP=").size());
        bool known = false;
        for (std::string_view c : k_controls) {
          known = known || control == c;
        }
        if (!known) {
          o.usage = true;
          o.last_line = "";
          return o;
        }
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

  const std::string area = veldrix::command_tail_area(arguments);
  FUZZ_REQUIRE(area == model_area(arguments), "the tail area",
               compare(model_area(arguments), area));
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

  const ModelOptions expected = model_options(words);
  veldrix::FakeOs os;
  veldrix::Console console(os);
  const veldrix::OptionsRead read = veldrix::read_options(console, split, os);
  const veldrix::RunOptions& options = read.options;
  bool ended = read.ended.has_value();
  FUZZ_REQUIRE(ended == expected.usage,
               "\"?\", --HELP, --VERSION and a bad --BACKUP word, and only "
               "they, end the reading",
               escaped(t));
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
               "only B and --BACKUP=NONE switch the backup off", escaped(t));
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
  const bool no_removal = expected.removal_option_count == 0;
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
