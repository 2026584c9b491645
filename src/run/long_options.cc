#include "run/long_options.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reports/notes.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

constexpr LongOptionRow k_long_options[] = {
    {"dry-run", LongOption::dry_run, OptionValue::none, ""},
    {"backup", LongOption::backup, OptionValue::optional, "CONTROL"},
    {"backups", LongOption::backups, OptionValue::none, ""},
    {"restore", LongOption::restore, OptionValue::required, "WHICH"},
    {"filedirs", LongOption::filedirs, OptionValue::none, ""},
    {"phrases", LongOption::phrases, OptionValue::required, "FILE"},
    {"log", LongOption::log, OptionValue::required, "FILE"},
    {"help", LongOption::help, OptionValue::none, ""},
    {"version", LongOption::version, OptionValue::none, ""},
};

bool starts_ignoring_case(std::string_view whole, std::string_view start) {
  return start.size() <= whole.size() &&
         equal_ignoring_case(whole.substr(0, start.size()), start);
}

// The edits (a byte put in, left out, changed, or two neighbours swapped)
// that make `a` into `b`, letter case aside. `b` is a name of the table,
// so the row kept is short whatever the length of `a`.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // Three rows of the table of distances: the one before the last, the
  // last and the one being filled, each over the bytes of `b`.
  std::vector<std::size_t> before(b.size() + 1);
  std::vector<std::size_t> last(b.size() + 1);
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    last[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = to_capital(a[i - 1]) == to_capital(b[j - 1]);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + !same});
      if (i > 1 && j > 1 && to_capital(a[i - 1]) == to_capital(b[j - 2]) &&
          to_capital(a[i - 2]) == to_capital(b[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

// The option whose name is fewest edits from `name`; the first of the
// table among equals.
const LongOptionRow& nearest(std::string_view name) {
  const LongOptionRow* best = &k_long_options[0];
  std::size_t best_distance = edit_distance(name, best->name);
  for (const LongOptionRow& row : k_long_options) {
    const std::size_t distance = edit_distance(name, row.name);
    if (distance < best_distance) {
      best = &row;
      best_distance = distance;
    }
  }
  return *best;
}

// The option as written with its value, for the notes: `--log=FILE`.
std::string written(const LongOptionRow& row) {
  std::string text = option_name(row);
  if (row.value == OptionValue::optional) {
    text += "[=" + std::string(row.value_word) + "]";
  } else if (row.value == OptionValue::required) {
    text += "=" + std::string(row.value_word);
  }
  return text;
}

}  // namespace

std::span<const LongOptionRow> long_options() { return k_long_options; }

std::string option_name(const LongOptionRow& row) {
  return "--" + std::string(row.name);
}

LongOptionWord read_long_option_word(std::string_view word) {
  assert(word.starts_with("--"));
  LongOptionWord read;
  const std::size_t equals = word.find('=');
  const std::string_view name = word.substr(0, equals).substr(2);
  read.has_value = equals != std::string_view::npos;
  if (read.has_value) {
    read.value = word.substr(equals + 1);
  }
  const std::string option_word = "option word " + quoted(word);
  if (name.empty()) {
    // A lone "--" ends no list of options here: every word after it is
    // still read as it is.
    read.fault = option_word + " names no long option; see --help";
    return read;
  }
  std::vector<const LongOptionRow*> started;
  for (const LongOptionRow& row : k_long_options) {
    if (equal_ignoring_case(row.name, name)) {
      started = {&row};
      break;
    }
    if (starts_ignoring_case(row.name, name)) {
      started.push_back(&row);
    }
  }
  if (started.empty()) {
    read.fault = option_word + " is no long option; the nearest is " +
                 written(nearest(name));
    return read;
  }
  if (started.size() > 1) {
    read.fault = option_word + " could be any of ";
    for (std::size_t i = 0; i < started.size(); ++i) {
      read.fault += i == 0 ? "" : i + 1 < started.size() ? ", " : " and ";
      read.fault += written(*started[i]);
    }
    read.fault += "; write more of its name";
    return read;
  }
  const LongOptionRow& row = *started.front();
  if (row.value == OptionValue::none && read.has_value) {
    read.fault = option_word + ": " + option_name(row) + " takes no value";
    return read;
  }
  if (row.value == OptionValue::required && read.value.empty()) {
    read.fault = option_word + ": " + option_name(row) +
                 " needs a value, as in " + written(row);
    return read;
  }
  read.row = &row;
  return read;
}

}  // namespace veldrix
