#include "clean/phrase_rules.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clean/columns.h"
#include "clean/line_marks.h"
#include "values/text.h"

namespace veldrix {

namespace {

constexpr std::size_t k_npos = std::string_view::npos;
constexpr std::size_t k_pair_count = 256 * 256;
constexpr char k_end_of_text = '\x1a';

bool is_control(unsigned char byte) { return byte < 32 || byte == 127; }

// How seldom a byte stands in a description, roughly: small letters and
// spaces make up most of it; capitals, digits and the most common marks
// less; other punctuation less again; the rest, the code page's letters
// among them, least.
int rarity(unsigned char byte) {
  if ((byte >= 'a' && byte <= 'z') || byte == ' ') {
    return 0;
  }
  if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
      byte == '.' || byte == ',' || byte == '-') {
    return 1;
  }
  if (std::string_view("()/:;'!&+").find(static_cast<char>(byte)) != k_npos) {
    return 2;
  }
  return 3;
}

// The 0-based index of the pair of `text` whose second byte descriptions
// hold least often, by `rarity`, and of those the one with the rarest
// first byte; the first of equals. A look for the pairs goes by their
// second bytes, so those should be seldom met. REQUIRES: text.size() >= 2.
std::size_t rarest_pair(std::string_view text) {
  assert(text.size() >= 2);
  std::size_t best = 0;
  int best_rarity = -1;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const int r = 4 * rarity(static_cast<unsigned char>(text[i + 1])) +
                  rarity(static_cast<unsigned char>(text[i]));
    if (r > best_rarity) {
      best = i;
      best_rarity = r;
    }
  }
  return best;
}

void set_bit(std::uint64_t* bits, unsigned index) {
  bits[index >> 6] |= std::uint64_t{1} << (index & 63);
}

bool has_bit(const std::uint64_t* bits, unsigned index) {
  return ((bits[index >> 6] >> (index & 63)) & 1) != 0;
}

// The bytes up to a Ctrl-Z that only line ends and more Ctrl-Zs follow,
// which DOS editors and COPY CON leave at the end; all bytes otherwise.
std::string_view without_end_of_text(std::string_view bytes) {
  const std::size_t end = bytes.find(k_end_of_text);
  if (end == k_npos || bytes.find_first_not_of("\r\n\x1a", end) != k_npos) {
    return bytes;
  }
  return bytes.substr(0, end);
}

struct KindWord {
  std::string_view word;
  RuleKind kind;
};

constexpr KindWord k_kind_words[] = {
    {"cut", RuleKind::cut},
    {"rest", RuleKind::rest},
    {"line", RuleKind::line},
};

}  // namespace

void PhraseRules::add(RuleKind kind, std::string_view text) {
  assert(!text.empty());
  if (kind == RuleKind::line) {
    assert(text[0] != ' ');
    set_bit(m_line_starts.data(), static_cast<unsigned char>(text[0]));
    m_lines.push_back({kind, std::string(text)});
    return;
  }
  if (m_pairs.empty()) {
    m_pairs.assign(k_pair_count / 64, 0);
  }
  unsigned second = 0;
  if (text.size() == 1) {
    second = static_cast<unsigned char>(text[0]);
    for (unsigned first = 0; first < 256; ++first) {
      set_bit(m_pairs.data(), first * 256 + second);
    }
  } else {
    const std::size_t at = rarest_pair(text);
    second = static_cast<unsigned char>(text[at + 1]);
    set_bit(m_pairs.data(),
            static_cast<unsigned char>(text[at]) * 256u + second);
  }
  if (!m_is_second[second]) {
    m_is_second[second] = true;
    m_seconds.push_back(static_cast<unsigned char>(second));
  }
  m_cuts.push_back({kind, std::string(text)});
}

// Performance-critical: the look of `has_pair`, which the kind of machine
// decides.
bool PhraseRules::may_cut(std::string_view line) const {
  if (m_pairs.empty()) {
    return false;
  }
  // A text that begins in the description has its pair's second byte in
  // it, the description's first byte for a text of one byte.
  PairSet set;
  set.seconds = m_seconds.data();
  set.second_count = m_seconds.size();
  set.is_second = m_is_second.data();
  set.pairs = m_pairs.data();
  return has_pair(line, set);
}

bool PhraseRules::drops_line(std::string_view line) const {
  if (m_lines.empty() || line.size() <= k_last_leading_column) {
    return false;
  }
  const std::string_view description =
      text_view::trim_left(line.substr(k_last_leading_column));
  if (description.empty() ||
      !has_bit(m_line_starts.data(),
               static_cast<unsigned char>(description[0]))) {
    return false;
  }
  for (const PhraseRule& rule : m_lines) {
    if (description.starts_with(rule.text)) {
      return true;
    }
  }
  return false;
}

ParsedRules parse_phrase_rules(std::string_view bytes) {
  ParsedRules parsed;
  bytes = without_end_of_text(bytes);
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    std::string_view line =
        bytes.substr(start, end == k_npos ? k_npos : end - start);
    start = end == k_npos ? bytes.size() : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    line = text_view::trim_right(line);
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::size_t space = line.find(' ');
    RuleFault fault;
    fault.line = number;
    fault.word = std::string(line.substr(0, space));
    const KindWord* kind = nullptr;
    for (const KindWord& entry : k_kind_words) {
      if (entry.word == fault.word) {
        kind = &entry;
      }
    }
    if (kind == nullptr) {
      fault.kind = RuleFault::Kind::unknown_kind;
      parsed.fault = fault;
      return parsed;
    }
    const std::string_view text =
        space == k_npos ? std::string_view() : line.substr(space + 1);
    if (text.empty()) {
      fault.kind = RuleFault::Kind::empty_text;
      parsed.fault = fault;
      return parsed;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (is_control(byte)) {
        fault.kind = RuleFault::Kind::control_byte;
        fault.byte = byte;
        fault.column = space + 2 + i;
        parsed.fault = fault;
        return parsed;
      }
    }
    // The description is compared from its first byte that is no space,
    // so such a text is never found.
    if (kind->kind == RuleKind::line && text[0] == ' ') {
      fault.kind = RuleFault::Kind::never_matches;
      parsed.fault = fault;
      return parsed;
    }
    parsed.rules.add(kind->kind, text);
  }
  return parsed;
}

}  // namespace veldrix
