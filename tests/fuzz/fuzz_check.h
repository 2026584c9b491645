#pragma once

// What every fuzz target uses to state a property: a broken one prints what
// was expected and the bytes concerned, then aborts, so that libFuzzer keeps
// the input as a reproducer.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testing/escaped.h"

// For the targets' own helpers that walk every byte (models, filler): their
// coverage guides nothing, and instrumenting them would cost most of the
// time of a run.
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))

namespace veldrix::fuzz {

// Printable ASCII as is, other bytes as \xNN, long texts shortened in the
// middle; the reproducer file holds them whole.
using ::veldrix::escaped;

[[noreturn]] inline void property_failed(const char* property,
                                         const std::string& detail) {
  std::fprintf(stderr, "\n*** property broken: %s\n%s\n", property,
               detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace veldrix::fuzz

// Checks a property; `detail` (a std::string expression) is only built when
// the property is broken, so that checks stay cheap on the hot path.
#define FUZZ_REQUIRE(holds, property, detail)                 \
  do {                                                        \
    if (!(holds)) {                                           \
      ::veldrix::fuzz::property_failed((property), (detail)); \
    }                                                         \
  } while (false)

namespace veldrix::fuzz {

// "expected" and "got" side by side, for a detail.
inline std::string compare(std::string_view expected, std::string_view got) {
  return "  expected [" + std::to_string(expected.size()) + "] \"" +
         escaped(expected) + "\"\n  got      [" + std::to_string(got.size()) +
         "] \"" + escaped(got) + "\"";
}

// Checks that `got` holds the texts of `expected`, in order: first how many
// (`count_property`), then each (`text_property`), so that a broken one
// shows the first text that differs.
inline void require_same_texts(const char* count_property,
                               const char* text_property,
                               const std::vector<std::string>& expected,
                               const std::vector<std::string>& got) {
  FUZZ_REQUIRE(got.size() == expected.size(), count_property,
               std::to_string(expected.size()) + " expected, " +
                   std::to_string(got.size()) + " got");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    FUZZ_REQUIRE(got[i] == expected[i], text_property,
                 compare(expected[i], got[i]));
  }
}

// True when `part` can be had from `whole` by leaving bytes out.
FUZZ_NO_COVERAGE inline bool is_subsequence(std::string_view part,
                                            std::string_view whole) {
  std::size_t at = 0;
  for (char byte : part) {
    while (at < whole.size() && whole[at] != byte) {
      ++at;
    }
    if (at == whole.size()) {
      return false;
    }
    ++at;
  }
  return true;
}

}  // namespace veldrix::fuzz
