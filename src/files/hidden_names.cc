#include "files/hidden_names.h"

#include <string>

#include "os/os.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

// The copy's kind and the set-aside one are the program's own; the seam
// makes and marks side files itself, so their kinds live in os.h.
constexpr std::string_view k_copy_kind = "copy";

std::string_view kind_word(HiddenKind kind) {
  switch (kind) {
    case HiddenKind::copy:
      return k_copy_kind;
    case HiddenKind::old:
      return k_side_file_kind;
    case HiddenKind::aside:
      return k_set_aside_kind;
  }
  return k_copy_kind;
}

// The file's name as the hidden name holds it: names longer than any the
// program works on are cut, so that the hidden name stays within a file
// system's name length.
std::string_view stem_of(std::string_view name) {
  return name.substr(0, k_hidden_stem);
}

}  // namespace

std::string hidden_name_start(std::string_view name, HiddenKind kind) {
  std::string start = ".";
  start += stem_of(name);
  start += k_hidden_tag;
  start += kind_word(kind);
  return start;
}

std::string hidden_name(std::string_view name, HiddenKind kind,
                        unsigned number) {
  std::string hidden = hidden_name_start(name, kind);
  hidden += std::to_string(number);
  hidden += k_hidden_suffix;
  return hidden;
}

bool is_hidden_name(std::string_view entry, std::string_view name,
                    HiddenKind kind, bool any_case, std::string* spelt) {
  const std::string_view stem = stem_of(name);
  const std::string_view word = kind_word(kind);
  const std::size_t fixed = 1 + stem.size() + k_hidden_tag.size() +
                            word.size() + k_hidden_suffix.size();
  if (stem.empty() || entry.size() <= fixed || entry.front() != '.') {
    return false;
  }
  const std::string_view entry_stem = entry.substr(1, stem.size());
  if (any_case ? !equal_ignoring_case(entry_stem, stem) : entry_stem != stem) {
    return false;
  }
  std::string_view rest = entry.substr(1 + stem.size());
  if (!rest.starts_with(k_hidden_tag)) {
    return false;
  }
  rest.remove_prefix(k_hidden_tag.size());
  if (!rest.starts_with(word) || !rest.ends_with(k_hidden_suffix)) {
    return false;
  }
  const std::string_view number = rest.substr(
      word.size(), rest.size() - word.size() - k_hidden_suffix.size());
  for (char c : number) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  if (spelt != nullptr) {
    *spelt = std::string(entry_stem);
  }
  return true;
}

}  // namespace veldrix
