// Reads arbitrary bytes through an input channel and compares every line
// with a splitter of our own, written straight from the byte rules: NUL is
// dropped, CR ends a line and takes one LF after it, an LF alone ends a
// line too, and nothing from the first Ctrl-Z on is delivered. A line of more
// than 32,766 bytes must stop the reading with "Illegal function call".
// What the channel met beyond the lines (line ends other than CR LF, NULs,
// the last line's end, the Ctrl-Z and what follows it) must match the
// bytes too.
//
// The block boundary must not matter, so the input can be placed behind
// filler that puts it across the first or second 64 KiB block boundary,
// and the system can be made to hand out its data in short pieces of
// chosen sizes, as a pipe does.
//
// Input layout:
//   byte 0     bits 0-1: filler (0 none, 1 lines up to near the first block
//              boundary, 2 one long line near the longest line, 3 lines up
//              to near the second block boundary); bit 2: short reads;
//              bits 3-4: number of piece sizes minus one
//   bytes 1-2  where the payload starts relative to the boundary
//   then       one byte per piece size
//   rest       the payload

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dos_lines.h"
#include "files/channels.h"
#include "fuzz_check.h"
#include "testing/fake_os.h"
#include "values/failures.h"
#include "values/text.h"

namespace {

using veldrix::fuzz::compare;
using veldrix::fuzz::escaped;
using veldrix::fuzz::reference_lines;

constexpr std::size_t k_longest_line = veldrix::Text::k_max_length - 1;
constexpr char k_nul = '\0';
constexpr char k_cr = '\r';
constexpr char k_lf = '\n';
constexpr char k_ctrl_z = '\x1a';

// Ordinary lines of 98 letters and CR LF, cut to `size` bytes; made once.
FUZZ_NO_COVERAGE std::string_view filler_lines(std::size_t size) {
  static const std::string filler = [] {
    std::string lines;
    while (lines.size() < 2 * veldrix::k_block_size) {
      for (int k = 0; k < 98; ++k) {
        lines += static_cast<char>('A' + k % 26);
      }
      lines += "\r\n";
    }
    return lines;
  }();
  return std::string_view(filler).substr(0, size);
}

// The file the channel reads, in a directory of this process under
// $TMPDIR (the runner gives each target a scratch directory), removed again
// at exit.
std::string g_input_dir;
std::string g_input_path;

void remove_input() {
  std::remove(g_input_path.c_str());
  std::remove(g_input_dir.c_str());
}

const std::string& input_path() {
  if (g_input_path.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/vfzrlXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    g_input_dir = pattern;
    g_input_path = pattern + "/IN.DIR";
    std::atexit(remove_input);
  }
  return g_input_path;
}

void write_file(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr ||
      std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

// What the channel says it met beyond the lines, against the bytes: line
// ends other than CR LF, NULs, a last line without its line end, the
// Ctrl-Z and its line, and what lies past it up to the first byte of text.
FUZZ_NO_COVERAGE void check_facts(std::string_view file, std::size_t lines,
                                  const veldrix::ReadFacts& facts) {
  const std::size_t mark = file.find(k_ctrl_z);
  const std::string_view text = file.substr(0, mark);
  std::uint64_t bare = 0;
  std::uint64_t nuls = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == k_nul) {
      ++nuls;
    } else if (text[i] == k_cr && i + 1 < text.size() && text[i + 1] == k_lf) {
      ++i;
    } else if (text[i] == k_cr || text[i] == k_lf) {
      ++bare;
    }
  }
  const bool unended =
      !text.empty() && text.back() != k_cr && text.back() != k_lf;
  const auto said = [&] {
    return "bare " + std::to_string(facts.bare_line_ends) + ", NULs " +
           std::to_string(facts.nul_bytes) + ", unended " +
           std::to_string(facts.last_line_unended) + ", Ctrl-Z line " +
           std::to_string(facts.ctrl_z_line) + ", past it " +
           std::to_string(facts.bytes_past_end) +
           (facts.text_past_end ? " and text" : "");
  };
  FUZZ_REQUIRE(facts.bare_line_ends == bare, "line ends other than CR LF",
               said());
  FUZZ_REQUIRE(facts.nul_bytes == nuls, "NULs left out", said());
  FUZZ_REQUIRE(facts.last_line_unended == unended, "the last line's end",
               said());
  FUZZ_REQUIRE(facts.ctrl_z == (mark != std::string_view::npos), "a Ctrl-Z",
               said());
  FUZZ_REQUIRE(facts.looked_past_end, "looked past the end", said());
  if (mark == std::string_view::npos) {
    FUZZ_REQUIRE(facts.bytes_past_end == 0 && !facts.text_past_end,
                 "nothing past an end without a Ctrl-Z", said());
    return;
  }
  FUZZ_REQUIRE(facts.ctrl_z_line == (unended ? lines : lines + 1),
               "the line holding the Ctrl-Z", said());
  std::size_t past = mark;
  while (past < file.size() && (file[past] == k_ctrl_z || file[past] == k_nul ||
                                file[past] == k_cr || file[past] == k_lf)) {
    ++past;
  }
  FUZZ_REQUIRE(facts.text_past_end == (past < file.size()),
               "text past the Ctrl-Z", said());
  FUZZ_REQUIRE(facts.bytes_past_end == past - mark,
               "bytes from the Ctrl-Z to the first text", said());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 3) {
    return 0;
  }
  const unsigned layout = data[0];
  const std::size_t offset = static_cast<std::size_t>(data[1]) |
                             (static_cast<std::size_t>(data[2]) << 8);
  std::size_t at = 3;
  // Files go to the real system; only the sizes of the reads are scripted.
  veldrix::FakeOs os;
  if ((layout & 4u) != 0) {
    const std::size_t count = ((layout >> 3) & 3u) + 1;
    // Behind a filler, pieces of a few hundred bytes still reach the
    // boundary in a reasonable number of reads.
    const std::size_t unit = (layout & 3u) == 0 ? 1 : 257;
    for (std::size_t k = 0; k < count && at < size; ++k, ++at) {
      os.read_pieces.push_back((static_cast<std::size_t>(data[at]) + 1) * unit);
    }
  }
  const std::string_view payload(reinterpret_cast<const char*>(data) + at,
                                 size - at);

  std::string file;
  switch (layout & 3u) {
    case 1:
      file = filler_lines(veldrix::k_block_size - offset % 1024);
      break;
    case 2:
      file.assign(k_longest_line - offset % 64 + 32, 'L');
      break;
    case 3:
      file = filler_lines(2 * veldrix::k_block_size - offset % 1024);
      break;
    default:
      break;
  }
  file += payload;
  write_file(input_path(), file);

  const std::vector<std::string> expected = reference_lines(file);
  std::vector<std::string> got;
  bool too_long = false;
  veldrix::ReadFacts facts;
  {
    const veldrix::Drives drives(os);
    veldrix::Channels channels(os, drives);
    const veldrix::Status opened = channels.open_input(input_path(), 1);
    FUZZ_REQUIRE(opened.ok(), "the file opens",
                 std::string(veldrix::failure_message(opened.kind())));
    veldrix::Text line;
    try {
      while (!channels.at_end(1)) {
        channels.read_line(1, line);
        got.emplace_back(line.view());
        FUZZ_REQUIRE(got.size() <= expected.size(),
                     "no more lines than the bytes hold",
                     compare("", got.back()));
      }
    } catch (const veldrix::Failure& failure) {
      FUZZ_REQUIRE(failure.status().kind() ==
                       veldrix::FailureKind::illegal_function_call,
                   "reading fails only on an over-long line",
                   std::string(
                       veldrix::failure_message(failure.status().kind())));
      too_long = true;
    }
    if (!too_long) {
      facts = channels.look_past_end(1);
    }
    channels.close_channel(1);
  }

  // Up to the first over-long line every line is as the rules say; that
  // line stops the reading.
  std::size_t first_too_long = expected.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].size() > k_longest_line) {
      first_too_long = i;
      break;
    }
  }
  FUZZ_REQUIRE(too_long == (first_too_long < expected.size()),
               "an over-long line, and only that, fails the read",
               "lines read " + std::to_string(got.size()) +
                   ", first over-long " + std::to_string(first_too_long));
  FUZZ_REQUIRE(got.size() == first_too_long, "number of lines",
               std::to_string(first_too_long) + " expected, " +
                   std::to_string(got.size()) + " read");
  std::string delivered;
  for (std::size_t i = 0; i < got.size(); ++i) {
    FUZZ_REQUIRE(got[i] == expected[i],
                 ("line " + std::to_string(i + 1)).c_str(),
                 compare(expected[i], got[i]));
    delivered += got[i];
  }
  FUZZ_REQUIRE(delivered.find(k_nul) == std::string::npos,
               "no NUL is delivered", escaped(delivered));
  FUZZ_REQUIRE(delivered.find(k_ctrl_z) == std::string::npos,
               "no Ctrl-Z is delivered", escaped(delivered));
  FUZZ_REQUIRE(veldrix::fuzz::is_subsequence(delivered, file),
               "delivered bytes come from the file in order",
               escaped(delivered));
  if (!too_long) {
    check_facts(file, expected.size(), facts);
  }
  return 0;
}
