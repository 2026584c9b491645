#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "clean/phrase_rules.h"

namespace veldrix {

class Os;

// A rules file is read whole, and none is ever this long: a name mistyped
// for some large file is refused before it fills memory.
inline constexpr std::size_t k_most_phrases_bytes = 1024 * 1024;

// The rules of the rules file at host path `path`, read once through `os`;
// none, with one note on standard error naming the file (and the line)
// when it cannot be opened or read, is too long, or a line of it is
// faulty.
std::optional<PhraseRules> read_phrases_file(Os& os, const std::string& path);

}  // namespace veldrix
