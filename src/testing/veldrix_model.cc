// What a run makes of a FileDir by the model of the rules
// (`common/record_model.h`) rather than by the code under test, for the
// script suites to hold the built binary against:
//
//   veldrix_model [-F] [-N] [-O] [-L] [-S] [-U] [-A] [--phrases=FILE]
//                 FILEDIR CLEANED
//
// writes the cleaned bytes (each kept line and CR LF) to the file CLEANED
// and prints "RECORDS COMMENTS" (the lines read, the comments removed) on
// standard output. The options are the run's letters, in either case; -A
// stands for -F -N -O -L -S; FILE is a rules file, read as the model
// reads one. A line longer than the longest line a run reads whole ends
// it with exit status 3, since a run then stops with its fatal error; a
// faulty command line, a faulty rules file or an unreadable file with 2.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "testing/record_model.h"
#include "testing/test_lines.h"
#include "values/ascii.h"
#include "values/text.h"

namespace {

constexpr int k_faulty = 2;
constexpr int k_line_too_long = 3;

int fail(int status, const std::string& why) {
  std::fprintf(stderr, "veldrix_model: %s\n", why.c_str());
  return status;
}

bool read_whole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in),
                std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    return fail(k_faulty,
                "usage: veldrix_model [-F -N -O -L -S -U -A] [--phrases=FILE] "
                "FILEDIR CLEANED");
  }
  std::string letters;
  std::vector<veldrix::model::Rule> rules;
  constexpr std::string_view k_phrases = "--phrases=";
  for (std::size_t i = 0; i + 2 < args.size(); ++i) {
    const std::string_view word = args[i];
    if (word.starts_with(k_phrases)) {
      const std::string path(word.substr(k_phrases.size()));
      std::string bytes;
      if (!read_whole(path, &bytes)) {
        return fail(k_faulty, "cannot read " + path);
      }
      const veldrix::model::RulesRead read = veldrix::model::read_rules(bytes);
      if (read.fault_line != 0) {
        return fail(
            k_faulty,
            path + ": line " + std::to_string(read.fault_line) + " is faulty");
      }
      rules = read.rules;
      continue;
    }
    if (word.size() != 2 || word[0] != '-') {
      return fail(k_faulty, "not an option: " + std::string(word));
    }
    const char letter = veldrix::to_capital(word[1]);
    letters += letter == 'A' ? std::string("FNOLS") : std::string(1, letter);
  }
  veldrix::RemovalFlags flags;
  try {
    flags = veldrix::flags_of(letters);
  } catch (const std::invalid_argument&) {
    return fail(k_faulty, "options beyond F N O L S U A: " + letters);
  }

  const std::string filedir(args[args.size() - 2]);
  const std::string cleaned_path(args.back());
  std::string bytes;
  if (!read_whole(filedir, &bytes)) {
    return fail(k_faulty, "cannot read " + filedir);
  }

  const std::vector<std::string> lines = veldrix::model::read_lines(bytes);
  veldrix::model::RecordModel model(flags, false, rules);
  std::string cleaned;
  for (std::string line : lines) {
    if (line.size() >= static_cast<std::size_t>(veldrix::Text::k_max_length)) {
      return fail(k_line_too_long, "a line is longer than a run reads");
    }
    if (model.clean_record(line) == veldrix::RecordVerdict::write) {
      cleaned += line;
      cleaned += "\r\n";
    }
  }

  std::ofstream out(cleaned_path, std::ios::binary);
  out << cleaned;
  out.close();
  if (!out) {
    return fail(k_faulty, "cannot write " + cleaned_path);
  }
  std::cout << lines.size() << ' ' << model.comments_removed() << '\n';
  return 0;
}
