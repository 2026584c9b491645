/*
 * Turns a rules file on the host into a PhraseRules, or into nullopt and one note that says why.
 * read_phrases_file opens the file, has read_whole gather its bytes and closes it, then judges the
 * read error first, the length next and the parser's fault last. The first step that fails ends
 * the call, so a caller never gets part of the rules. fault_reason words the parser's fault, with
 * shown and hex_byte turning raw bytes into printable text.
 */
#include "run/phrases_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "clean/phrase_rules.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"

namespace veldrix {

namespace {

constexpr std::size_t k_read_block = 64 * 1024;
constexpr std::string_view k_nothing_done = "; nothing was done";

// A word of the file as a note shows it: what a terminal would take for a
// control, and what it may show otherwise than the code page does, as
// "?"; a long one cut.
std::string shown(std::string_view word) {
  // A word of 24 bytes is shown whole; one of 25 gives its first 24 and three dots.
  constexpr std::size_t k_most = 24;
  std::string text;
  for (std::size_t i = 0; i < word.size() && i < k_most; ++i) {
    const auto code = static_cast<unsigned char>(word[i]);
    text += code < 32 || code >= 127 ? '?' : word[i];
  }
  if (word.size() > k_most) {
    text += "...";
  }
  return text;
}

std::string hex_byte(unsigned char byte) {
  constexpr char k_digits[] = "0123456789ABCDEF";
  // The byte 27 gives "1Bh": 27 >> 4 is 1, and 27 & 15 is 11, the digit B.
  return {k_digits[byte >> 4], k_digits[byte & 15], 'h'};
}

std::string fault_reason(const RuleFault& fault) {
  switch (fault.kind) {
    case RuleFault::Kind::unknown_kind:
      return quoted(shown(fault.word)) +
             " is no kind of rule; a rule is cut, rest or line, one space "
             "and the text";
    case RuleFault::Kind::empty_text:
      return "the " + quoted(fault.word) + " rule has no text after its word";
    case RuleFault::Kind::control_byte:
      return "the text holds the control byte " + hex_byte(fault.byte) +
             " in column " + std::to_string(fault.column) +
             "; a text holds printable characters only (tabs are none)";
    case RuleFault::Kind::never_matches:
      return "a 'line' text that begins with a space never matches: a "
             "description is compared from its first character that is no "
             "space";
  }
  // Reached only if kind holds none of the values above; without a default label, a compiler can
  // warn of a kind that has no words here.
  return {};
}

// Reads the whole file, up to one byte more than a rules file may hold.
SysError read_whole(Os& os, int handle, std::string* bytes) {
  std::string block(k_read_block, '\0');
  for (;;) {
    std::size_t got = 0;
    const SysError error =
        os.read_file(handle, block.data(), block.size(), &got);
    if (error != SysError::none) {
      return error;
    }
    // A file over the limit is no error here: the loop stops with bytes longer than
    // k_most_phrases_bytes, and the caller tells it by that size.
    if (got == 0 || bytes->size() > k_most_phrases_bytes) {
      return SysError::none;
    }
    bytes->append(block, 0, got);
  }
}

}  // namespace

std::optional<PhraseRules> read_phrases_file(Os& os, const std::string& path) {
  int handle = -1;
  const SysError opened = os.open_read(path, &handle);
  if (opened != SysError::none) {
    note(os, "cannot open the phrases file " + quoted(path) + ": " +
                 system_error_reason(opened) + std::string(k_nothing_done));
    return std::nullopt;
  }
  std::string bytes;
  const SysError read = read_whole(os, handle, &bytes);
  // Read only: a failed close loses nothing.
  (void)os.close_file(handle);
  // After a failed read, bytes may hold just the start of the file, and rules parsed from that
  // would be incomplete.
  if (read != SysError::none) {
    note(os, "cannot read the phrases file " + quoted(path) + ": " +
                 system_error_reason(read) + std::string(k_nothing_done));
    return std::nullopt;
  }
  if (bytes.size() > k_most_phrases_bytes) {
    note(os, "the phrases file " + quoted(path) +
                 " is longer than 1 MiB, which no rules file is" +
                 std::string(k_nothing_done));
    return std::nullopt;
  }
  ParsedRules parsed = parse_phrase_rules(bytes);
  if (parsed.fault) {
    note(os, "phrases file " + quoted(path) + ", line " +
                 std::to_string(parsed.fault->line) + ": " +
                 fault_reason(*parsed.fault) + std::string(k_nothing_done));
    return std::nullopt;
  }
  // rules is a member, so without std::move the return would copy it.
  return std::move(parsed.rules);
}

}  // namespace veldrix
