/*
 * Converts option letters and bit numbers to RemovalFlags, and flags back to letters, through two
 * parallel tables.
 */
#include "testing/test_lines.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include "clean/record_rules.h"

namespace veldrix {

namespace {

// A letter's index here is also its index in k_flags and its bit number, so both tables must
// change together.
constexpr std::string_view k_letters = "FNOLSU";

// The flag of each letter of k_letters, in its order.
constexpr bool RemovalFlags::*k_flags[] = {
    &RemovalFlags::remove_file_comments,
    &RemovalFlags::remove_newest_comments,
    &RemovalFlags::remove_oldest_comments,
    &RemovalFlags::remove_date_comments,
    &RemovalFlags::remove_size_comments,
    &RemovalFlags::remove_uploader_comments,
};

}  // namespace

RemovalFlags flags_of(std::string_view letters) {
  RemovalFlags flags;
  for (char letter : letters) {
    // The match is exact: a small "f" throws, while a repeated letter just sets its flag again.
    const std::size_t k = k_letters.find(letter);
    if (k == std::string_view::npos) {
      throw std::invalid_argument("no such option letter: " +
                                  std::string(1, letter));
    }
    flags.*k_flags[k] = true;
  }
  return flags;
}

RemovalFlags flags_of(unsigned bits) {
  RemovalFlags flags;
  for (std::size_t k = 0; k < k_letters.size(); ++k) {
    // With bits 5 (binary 101), F and O are set and the other four cleared.
    flags.*k_flags[k] = (bits & (1u << k)) != 0;
  }
  return flags;
}

std::string letters_of(const RemovalFlags& flags) {
  std::string letters;
  for (std::size_t k = 0; k < k_letters.size(); ++k) {
    if (flags.*k_flags[k]) {
      letters += k_letters[k];
    }
  }
  return letters.empty() ? "(none)" : letters;
}

}  // namespace veldrix
