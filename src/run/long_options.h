#pragma once

#include <span>
#include <string>
#include <string_view>

namespace veldrix {

// The long options: every word of the command line that begins with "--"
// is one of them or a faulty command line, so that a mistyped option never
// lets a run go on as if it had not been given.
enum class LongOption {
  backup,
  backups,
  dry_run,
  filedirs,
  help,
  log,
  phrases,
  restore,
  version,
};

// What an option takes after its `=`: nothing, a value or not, or a value
// that must be there.
enum class OptionValue { none, optional, required };

struct LongOptionRow {
  std::string_view name;  // without its "--"
  LongOption option;
  OptionValue value;
  // How the option is written where a value goes with it: `FILE` in
  // `--log=FILE`; empty for one that takes none.
  std::string_view value_word;
};

// Every long option, in the order the notes name them.
std::span<const LongOptionRow> long_options();

// A word beginning with "--" as read through the table: its option, and
// the value after the first `=`. The name before it may be written in any
// letter case and cut short to any start of a name that starts no other
// one (`--dry` is `--dry-run`), and a whole name is always its own option
// (`--backup`, which also starts `--backups`).
struct LongOptionWord {
  // Null for a faulty word: then `fault` says why (a name that is none or
  // could be several, a value given or missing against the option's rule),
  // naming the word and the option nearest to it.
  const LongOptionRow* row = nullptr;
  bool has_value = false;
  std::string_view value;  // a view into the word
  std::string fault;
};

// REQUIRES: `word` begins with "--".
LongOptionWord read_long_option_word(std::string_view word);

// `--NAME` as the notes and the help write an option, in small letters.
std::string option_name(const LongOptionRow& row);

}  // namespace veldrix
