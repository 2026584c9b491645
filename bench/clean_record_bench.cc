// Lines per second and allocations per line of `clean_record` on a
// realistic FileDir made here, for every removal option alone and for the
// usual -A -U, and -A -U with the sample rules file of a sysop's own
// phrases. Each line is copied into one reserved Text first, as the pass
// reads it, so the figure is what the pass spends per line on cleaning.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "clean/phrase_rules.h"
#include "clean/record_rules.h"
#include "values/numbers.h"
#include "values/text.h"

// Every allocation of the binary is counted, so the benchmark can show
// that cleaning a line allocates nothing. The count is read around the
// timed loop only, which allocates nothing of its own.
namespace {
std::atomic<std::uint64_t> g_allocations{0};

void* counted_allocation(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* counted_aligned_allocation(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const auto alignment = static_cast<std::size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}
// Not inlined, so that the compiler does not see a replaced delete's free
// meet a replaced new's pointer and take them for a mismatched pair.
[[gnu::noinline]] void release(void* block) { std::free(block); }
}  // namespace

void* operator new(std::size_t size) {
  if (void* block = counted_allocation(size)) {
    return block;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = counted_allocation(size)) {
    return block;
  }
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return counted_allocation(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* block = counted_aligned_allocation(size, align)) {
    return block;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* block = counted_aligned_allocation(size, align)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}

namespace {

using veldrix::clean_record;
using veldrix::Counter;
using veldrix::PhraseRules;
using veldrix::RecordVerdict;
using veldrix::RemovalFlags;
using veldrix::Text;

constexpr std::size_t k_corpus_lines = 100'000;
constexpr std::uint64_t k_seed = 0x5EED'F11E'D1A5ULL;

// splitmix64: fixed and portable, so every run and every machine benches
// the same lines.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : m_state(seed) {}

  std::uint64_t next() {
    m_state += 0x9E37'79B9'7F4A'7C15ULL;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBULL;
    return z ^ (z >> 31);
  }
  // 0 to n - 1.
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }
  // lowest to highest, both included.
  unsigned between(unsigned lowest, unsigned highest) {
    return lowest + below(highest - lowest + 1);
  }
  bool one_in(unsigned n) { return below(n) == 0; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(static_cast<unsigned>(N))];
  }

 private:
  std::uint64_t m_state;
};

// Words of ordinary descriptions. A few hold a "-" or "(", as real
// descriptions do, so about a quarter of the lines make the search look
// closer; none holds a "|" or a comment phrase.
constexpr std::string_view k_words[] = {
    "Great",      "games",     "Arcade",   "pack",    "utility",  "for",
    "DOS",        "shareware", "BBS",      "door",    "with",     "sound",
    "VGA",        "graphics",  "and",      "the",     "best",     "new",
    "version",    "of",        "popular",  "editor",  "Fast",     "file",
    "manager",    "Adventure", "game",     "in",      "colour",   "Sysop",
    "tools",      "Modem",     "terminal", "program", "Tetris",   "clone",
    "Fixes",      "bugs",      "Full",     "source",  "included", "Registered",
    "copy",       "Requires",  "EGA",      "or",      "better",   "Menu",
    "system",     "Chess",     "engine",   "Virus",   "scanner",  "Updated",
    "Multi-node", "(386+)",    "ANSI-art",
};

constexpr std::string_view k_extensions[] = {"ZIP", "ARJ", "LZH", "EXE",
                                             "TXT", "GIF", "ZOO", "ARC"};

constexpr std::string_view k_uploaders[] = {
    "Kim Ashdown", "Rolf Teague", "Mara Quill", "Dov Petrak", "Sysop",
};

constexpr char k_name_characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";

constexpr std::string_view k_continuation_lead =
    "                               | ";  // "|" in column 32

std::string description(Generator& random, unsigned length) {
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) {
      text += ' ';
    }
    text += random.pick(k_words);
  }
  text.resize(length);
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

std::string two_digits(unsigned value) {
  char digits[3] = {static_cast<char>('0' + value / 10 % 10),
                    static_cast<char>('0' + value % 10), '\0'};
  return digits;
}

std::string date(Generator& random, char separator) {
  return two_digits(random.between(1, 12)) + separator +
         two_digits(random.between(1, 28)) + separator +
         two_digits(random.between(88, 93));
}

// A size with thousands separators, as archivers print it.
std::string grouped_number(unsigned value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped += ',';
    }
    grouped += digits[i];
  }
  return grouped;
}

// Name in columns 1-12, size right-aligned in 14-21, date in 24-31.
std::string primary_line(Generator& random, const std::string& text) {
  std::string line;
  const unsigned name_length = random.between(1, 8);
  for (unsigned i = 0; i < name_length; ++i) {
    line += k_name_characters[random.below(sizeof k_name_characters - 1)];
  }
  line += '.';
  line += random.pick(k_extensions);
  line.resize(12, ' ');
  char size[16];
  std::snprintf(size, sizeof size, " %8u  ", random.between(120, 2'999'999));
  line += size;
  line += date(random, '-');
  line += "  ";
  line += text;
  return line;
}

std::string continuation_line(const std::string& text) {
  return std::string(k_continuation_lead) + text;
}

// The comments that the options remove. Each says where it usually stands.
enum class Comment {
  file_count,    // "12 Files - " and what follows, at the end of a line
  files_colon,   // "Files: 12"
  newest,        // "Newest: 01/12/93"
  oldest,        // "Old: 03/04/91"
  last_revised,  // "(Last Revised: 12/30/92)"
  zip_date,      // "Latest File Date in ZIP: 11/02/92", a line of its own
  size,          // "Uncompressed Size: 201,344 bytes"
  uploader,      // "Uploaded by: Kim Ashdown", a line of its own
  date_only,     // a continuation line holding only a date
  bytes,         // a continuation line holding "bytes", perhaps more
};
constexpr unsigned k_comment_kinds = 10;

std::string comment_text(Generator& random, Comment kind) {
  switch (kind) {
    case Comment::file_count:
      return std::to_string(random.between(1, 150)) +
             (random.one_in(10) ? " File - " : " Files - ") +
             description(random, random.between(8, 20));
    case Comment::files_colon:
      return "Files: " + std::to_string(random.between(2, 150));
    case Comment::newest:
      return (random.one_in(4) ? "New: " : "Newest: ") + date(random, '/');
    case Comment::oldest:
      return (random.one_in(2) ? "Old: " : "Oldest: ") + date(random, '/');
    case Comment::last_revised:
      return "(Last Revised: " + date(random, '/') + ")";
    case Comment::zip_date:
      return "Latest File Date in ZIP: " + date(random, '/');
    case Comment::size:
      return "Uncompressed Size: " +
             grouped_number(random.between(1'000, 9'999'999)) + " bytes";
    case Comment::uploader:
      return std::string("Uploaded by: ") +
             std::string(random.pick(k_uploaders));
    case Comment::date_only:
      return date(random, '/');
    case Comment::bytes:
      return random.one_in(3)
                 ? "bytes, " + std::to_string(random.between(2, 40)) + " files"
                 : "bytes";
  }
  return {};
}

// Comments that a board writes on a line of their own.
bool own_line(Comment kind) {
  return kind == Comment::zip_date || kind == Comment::uploader ||
         kind == Comment::date_only || kind == Comment::bytes;
}

// One file's entry: a primary line and 1 to 3 continuation lines; about a
// third of the entries carry one comment, of every kind alike.
void append_entry(Generator& random, std::vector<std::string>& lines) {
  // One continuation line is the most common: 12 in 20 entries have one,
  // 5 two and 3 three, about 170 bytes an entry.
  const unsigned roll = random.below(20);
  const unsigned continuations = roll < 12 ? 1 : roll < 17 ? 2 : 3;
  std::vector<std::string> texts;
  for (unsigned i = 0; i <= continuations; ++i) {
    texts.push_back(description(random, random.between(20, 45)));
  }
  if (random.one_in(3)) {
    const auto kind = static_cast<Comment>(random.below(k_comment_kinds));
    const std::string comment = comment_text(random, kind);
    if (own_line(kind)) {
      // Replaces a continuation text, so the entry keeps its line count;
      // an uploader credit stands last.
      const std::size_t at = kind == Comment::uploader
                                 ? texts.size() - 1
                                 : 1 + random.below(continuations);
      texts[at] = comment;
    } else if (kind == Comment::last_revised && random.one_in(2)) {
      texts[1] = comment + " " + texts[1];
    } else {
      // At the end of the primary line or of one continuation line.
      std::string& host = texts[random.below(continuations + 1)];
      host += ' ';
      host += comment;
    }
  }
  lines.push_back(primary_line(random, texts[0]));
  for (std::size_t i = 1; i < texts.size(); ++i) {
    lines.push_back(continuation_line(texts[i]));
  }
}

// The lines of the benchmark, made once: one block of bytes, as a file
// would hold them, and a view of every line.
struct Corpus {
  std::string bytes;
  std::vector<std::string_view> lines;
};

const Corpus& corpus() {
  static const Corpus made = [] {
    Generator random(k_seed);
    std::vector<std::string> lines;
    lines.reserve(k_corpus_lines + 4);
    while (lines.size() < k_corpus_lines) {
      append_entry(random, lines);
    }
    lines.resize(k_corpus_lines);
    Corpus result;
    std::vector<std::size_t> starts;
    for (const std::string& line : lines) {
      starts.push_back(result.bytes.size());
      result.bytes += line;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      result.lines.emplace_back(result.bytes.data() + starts[i],
                                lines[i].size());
    }
    return result;
  }();
  return made;
}

// One line cleaned: copied into the reserved text and cleaned there, or,
// `as_read`, handed over as the pass hands over what it read, where a line
// no rule changes is not copied at all.
// With `rules`, the calls that take a sysop's rules.
inline RecordVerdict clean_one(std::string_view source, Text& line,
                               const RemovalFlags& flags,
                               const PhraseRules* rules, bool as_read,
                               bool& skip_next_continuation,
                               Counter& comments_removed,
                               std::string_view* written) {
  if (as_read) {
    return rules != nullptr
               ? clean_read_line(source, line, flags, *rules,
                                 skip_next_continuation, comments_removed,
                                 written)
               : clean_read_line(source, line, flags, skip_next_continuation,
                                 comments_removed, written);
  }
  line.assign(source);
  const RecordVerdict verdict =
      rules != nullptr
          ? clean_record(line, flags, *rules, skip_next_continuation,
                         comments_removed)
          : clean_record(line, flags, skip_next_continuation, comments_removed);
  *written = line.view();
  return verdict;
}

void bm_clean_record(benchmark::State& state, RemovalFlags flags,
                     const PhraseRules* rules, bool as_read) {
  const Corpus& lines = corpus();
  Text line;
  line.reserve(Text::k_max_length);
  bool skip_next_continuation = false;
  Counter comments_removed = 0;
  std::uint64_t written = 0;

  // One untimed run for what the options do to these lines.
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
  for (std::string_view source : lines.lines) {
    bytes_in += source.size();
    std::string_view out;
    if (clean_one(source, line, flags, rules, as_read, skip_next_continuation,
                  comments_removed, &out) == RecordVerdict::write) {
      ++written;
      bytes_out += out.size();
    }
  }
  const double count = static_cast<double>(lines.lines.size());
  state.counters["kept"] = static_cast<double>(written) / count;
  state.counters["cuts_per_line"] =
      static_cast<double>(comments_removed) / count;
  state.counters["bytes_out_per_in"] =
      static_cast<double>(bytes_out) / static_cast<double>(bytes_in);

  const std::uint64_t allocations_before =
      g_allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    for (std::string_view source : lines.lines) {
      std::string_view out;
      written +=
          clean_one(source, line, flags, rules, as_read, skip_next_continuation,
                    comments_removed, &out) == RecordVerdict::write;
      benchmark::DoNotOptimize(out);
    }
    benchmark::DoNotOptimize(written);
    benchmark::ClobberMemory();
  }
  const std::uint64_t allocations =
      g_allocations.load(std::memory_order_relaxed) - allocations_before;

  const auto processed = static_cast<std::int64_t>(state.iterations()) *
                         static_cast<std::int64_t>(lines.lines.size());
  state.SetItemsProcessed(processed);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes_in));
  state.counters["allocs_per_line"] =
      static_cast<double>(allocations) / static_cast<double>(processed);
}

RemovalFlags all_but_uploader_and_uploader() {
  RemovalFlags flags;
  flags.remove_file_comments = true;
  flags.remove_newest_comments = true;
  flags.remove_oldest_comments = true;
  flags.remove_date_comments = true;
  flags.remove_size_comments = true;
  flags.remove_uploader_comments = true;
  return flags;
}

RemovalFlags only(bool RemovalFlags::*flag) {
  RemovalFlags flags;
  flags.*flag = true;
  return flags;
}

// The rules of examples/peers.phrases, for lines that this corpus does not
// hold: what they cost is the look that tells a line holds none of them.
const PhraseRules& sample_rules() {
  static const PhraseRules rules =
      veldrix::parse_phrase_rules(
          "line Download Count:\nline -> DizIt\nrest ULed by\nrest U/L:\n"
          "rest >Uploader:\nline CRC-32:\nline Scanned:\ncut (DLs:\n")
          .rules;
  return rules;
}

// No rules, through the calls that take them: what a run without
// --phrases does.
const PhraseRules& no_rules() {
  static const PhraseRules rules;
  return rules;
}

struct Case {
  const char* name;
  RemovalFlags flags;
  bool as_read = false;
  const PhraseRules* (*rules)() = nullptr;
};

const Case k_cases[] = {
    {"clean_record/-A -U", all_but_uploader_and_uploader()},
    {"clean_record/-F", only(&RemovalFlags::remove_file_comments)},
    {"clean_record/-N", only(&RemovalFlags::remove_newest_comments)},
    {"clean_record/-O", only(&RemovalFlags::remove_oldest_comments)},
    {"clean_record/-L", only(&RemovalFlags::remove_date_comments)},
    {"clean_record/-S", only(&RemovalFlags::remove_size_comments)},
    {"clean_record/-U", only(&RemovalFlags::remove_uploader_comments)},
    // No phrase pass at all, which no run does: what the copy into the
    // Text, the trims and the classification cost a line.
    {"clean_record/no option", RemovalFlags{}},
    // The line loop's way: a line no rule changes goes out as it was read.
    {"clean_read_line/-A -U", all_but_uploader_and_uploader(), true},
    {"clean_read_line/-U", only(&RemovalFlags::remove_uploader_comments), true},
    {"clean_record/-A -U --phrases", all_but_uploader_and_uploader(), false,
     [] { return &sample_rules(); }},
    {"clean_read_line/-A -U --phrases", all_but_uploader_and_uploader(), true,
     [] { return &sample_rules(); }},
    {"clean_read_line/-A -U, no rules", all_but_uploader_and_uploader(), true,
     [] { return &no_rules(); }},
};

// A zero in allocs_per_line means something only if allocations are seen.
bool allocations_are_counted() {
  const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
  auto* probe = new std::string(64, 'x');
  benchmark::DoNotOptimize(probe);
  delete probe;
  return g_allocations.load(std::memory_order_relaxed) > before;
}

}  // namespace

int main(int argc, char** argv) {
  if (!allocations_are_counted()) {
    std::fprintf(stderr, "clean_record_bench: allocations are not counted\n");
    return 1;
  }
  for (const Case& one : k_cases) {
    benchmark::RegisterBenchmark(one.name, bm_clean_record, one.flags,
                                 one.rules == nullptr ? nullptr : one.rules(),
                                 one.as_read)
        ->Unit(benchmark::kMillisecond);
  }
  // A warm-up lets a shared machine's core settle before the figures
  // count; a flag given on the command line comes later and wins.
  std::vector<char*> arguments(argv, argv + argc);
  char warm_up[] = "--benchmark_min_warmup_time=0.2";
  arguments.insert(arguments.begin() + 1, warm_up);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
