#include "clean/phrase_rules.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clean/columns.h"
#include "values/text.h"

namespace veldrix {

namespace {

constexpr std::size_t k_npos = std::string_view::npos;
constexpr std::size_t k_pair_count = 256 * 256;
constexpr char k_end_of_text = '\x1a';

bool is_control(unsigned char byte) { return byte < 32 || byte == 127; }

// How seldom a byte stands in a description, roughly: small letters and
// spaces make up most of it, capitals and digits less, punctuation and the
// code page's letters least.
int rarity(unsigned char byte) {
  if ((byte >= 'a' && byte <= 'z') || byte == ' ') {
    return 0;
  }
  if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')) {
    return 1;
  }
  return 2;
}

// The 0-based index of the pair of `text` that descriptions hold least
// often, by `rarity`; the first of the rarest. REQUIRES: text.size() >= 2.
std::size_t rarest_pair(std::string_view text) {
  assert(text.size() >= 2);
  std::size_t best = 0;
  int best_rarity = -1;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const int r = rarity(static_cast<unsigned char>(text[i])) +
                  rarity(static_cast<unsigned char>(text[i + 1]));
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
  if (end == k_npos ||
      bytes.find_first_not_of("\r\n\x1a", end) != k_npos) {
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
  if (text.size() == 1) {
    const unsigned first = static_cast<unsigned char>(text[0]);
    set_bit(m_single_bytes.data(), first);
    for (unsigned second = 0; second < 256; ++second) {
      set_bit(m_pairs.data(), first * 256 + second);
    }
  } else {
    const std::size_t at = rarest_pair(text);
    set_bit(m_pairs.data(),
            static_cast<unsigned char>(text[at]) * 256u +
                static_cast<unsigned char>(text[at + 1]));
  }
  m_cuts.push_back({kind, std::string(text)});
}

// Performance-critical: one shift, one table look and one test for each
// byte of the description.
bool PhraseRules::may_cut(std::string_view line) const {
  const std::size_t size = line.size();
  if (m_pairs.empty() || size <= k_last_leading_column) {
    return false;
  }
  // A text found from the description column on has its pair there too:
  // the pair's first byte at the text's first or later.
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const std::uint64_t* pairs = m_pairs.data();
  unsigned pair = bytes[k_last_leading_column];
  for (std::size_t i = k_last_leading_column + 1; i < size; ++i) {
    pair = ((pair << 8) | bytes[i]) & 0xFFFFu;
    if (has_bit(pairs, pair)) {
      return true;
    }
  }
  // A text of one byte that ends the line has no byte after it.
  return has_bit(m_single_bytes.data(), bytes[size - 1]);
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
