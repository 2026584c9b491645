// The preview against the run, over the same FileDirs made at random with
// every odd byte a FileDir may hold: line ends of each kind, NULs, a
// Ctrl-Z with padding or with text after it, lines long enough to cross a
// block. For each, the preview's diff applied to the FileDir's lines as the
// preview defines them (the model of the line rules) gives the run's
// lines; its note names exactly what the run does beyond the lines; it
// refuses what the run refuses; and it succeeds wherever the run does.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_control.h"
#include "testing/diff_hunks.h"
#include "testing/escaped.h"
#include "testing/fake_os.h"
#include "testing/record_model.h"
#include "testing/test_files.h"
#include "testing/test_lines.h"
#include "testing/test_temp_dir.h"

namespace veldrix {
namespace {

constexpr std::size_t k_block = 64 * 1024;

class FileDirMaker {
 public:
  explicit FileDirMaker(std::uint64_t seed) : m_random(seed) {}

  std::string bytes() {
    std::string data;
    // Now and then a FileDir that fills a block, so that lines, line ends
    // and a long line cross into the next.
    const bool large = chance(8);
    const int lines = large ? 0 : below(14);
    for (int i = 0; i < lines; ++i) {
      add_line(data, line());
    }
    if (large) {
      while (data.size() < k_block - 200 - static_cast<std::size_t>(below(400))) {
        add_line(data, line());
      }
      // A line of 32,500 bytes or more, cleaned, across the block's end.
      std::string longest = k_head + std::string(32500 - k_head.size() +
                                                     static_cast<std::size_t>(
                                                         below(200)),
                                                 'x');
      longest += " Newest: 01/12/93 ";
      add_line(data, longest);
      add_line(data, line());
    }
    if (!data.empty() && chance(25)) {
      data.pop_back();  // no line end after the last line, or a bare CR
    }
    if (chance(10)) {
      data += std::string(1 + static_cast<std::size_t>(below(3)), '\0');
    }
    if (chance(25)) {
      data += '\x1a';
      const int padding = below(6);
      for (int i = 0; i < padding; ++i) {
        data += "\x1a\r\n\0"[below(4)];
      }
      if (chance(40)) {
        data += pick({"MORE.ZIP entries after the mark\r\n", " ", "\x1a\x80"});
      }
    }
    return data;
  }

  std::vector<std::string> options() {
    static const std::vector<std::vector<std::string>> sets = {
        {"-A", "-U"}, {"-N"}, {"-U"}, {"-S"}, {"-F", "-L"}, {"-O"}};
    return sets[static_cast<std::size_t>(below(static_cast<int>(sets.size())))];
  }

 private:
  int below(int n) { return static_cast<int>(m_random() % unsigned(n)); }
  bool chance(int percent) { return below(100) < percent; }
  const char* pick(std::initializer_list<const char*> items) {
    return items.begin()[below(static_cast<int>(items.size()))];
  }

  void add_line(std::string& data, const std::string& text) {
    data += text;
    const int end = below(100);
    data += end < 70 ? "\r\n" : end < 82 ? "\n" : end < 92 ? "\r" : "\r\r\n";
  }

  std::string line() {
    static const char* const descriptions[] = {
        "Great games. Newest: 01/12/93 Fun",
        "12 Files - everything",
        "Files: 12 here",
        "Utility (Last Revised: 12/30/92)",
        "Old: 03/04/91",
        "Uncompressed Size: 201,344 bytes",
        "Uploaded by: Kim Ashdown",
        "A plain description",
        "Trailing spaces   ",
        "01/12/93",
        "bytes",
        "Caf\x82 \x9b[2J \x1b]0;x\x07 tab\there",
    };
    std::string text = pick({"", "", "", "|"})[0] == '|' ? k_bar : k_head;
    text += descriptions[below(static_cast<int>(std::size(descriptions)))];
    if (chance(8)) {
      text.insert(static_cast<std::size_t>(below(static_cast<int>(text.size()))),
                  1, '\0');
    }
    if (chance(5)) {
      text = pick({"", "HEADER", "         "});
    }
    return text;
  }

  std::mt19937_64 m_random;
};

// What a rewrite from the lines changes beyond them, by a plain reading of
// the byte rules, as the preview's note words it; empty when nothing.
std::string expected_note(std::string_view data) {
  const std::size_t mark = data.find('\x1a');
  const std::string_view text = data.substr(0, mark);
  std::uint64_t bare = 0;
  std::uint64_t nuls = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      ++nuls;
    } else if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      } else {
        ++bare;
      }
    } else if (text[i] == '\n') {
      ++bare;
    }
  }
  std::vector<std::string> parts;
  const auto counted = [](std::uint64_t n, const char* one,
                          const char* several) {
    return std::to_string(n) + " " + (n == 1 ? one : several);
  };
  if (bare > 0) {
    parts.push_back("makes " + counted(bare, "line end", "line ends") +
                    " CR LF");
  }
  if (nuls > 0) {
    parts.push_back("drops " + counted(nuls, "NUL byte", "NUL bytes"));
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') {
    parts.push_back("adds a line end after the last line");
  }
  if (mark != std::string_view::npos) {
    const std::size_t after = data.size() - mark - 1;
    parts.push_back(after == 0 ? std::string("drops the Ctrl-Z that ends the "
                                             "text")
                               : "drops the Ctrl-Z that ends the text and "
                                 "the " +
                                     counted(after, "byte", "bytes") +
                                     " after it");
  }
  if (parts.empty()) {
    return {};
  }
  std::string note = "veldrix: beyond the diff, a run over 'DIR01' ";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      note += i + 1 == parts.size() ? " and " : ", ";
    }
    note += parts[i];
  }
  return note + "\n";
}

// The lines of a file written line by line with CR LF.
std::vector<std::string> crlf_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a line without CR LF";
    if (end == std::string::npos) {
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The line the Ctrl-Z holding text after it stands on, from a note.
std::string ctrl_z_line(const std::string& errors) {
  const std::string_view said = "text follows a Ctrl-Z on line ";
  const std::size_t at = errors.find(said);
  if (at == std::string::npos) {
    return {};
  }
  const std::size_t start = at + said.size();
  return errors.substr(start, errors.find(',', start) - start);
}

TEST(PreviewAgainstRun, RandomFileDirs) {
  TestTempDir dir{"vpr.", TestTempDir::Cwd::enter};
  FileDirMaker maker(26);
  int refused = 0;
  int noted = 0;
  int untouched = 0;
  for (int round = 0; round < 1000; ++round) {
    const std::string data = maker.bytes();
    const std::vector<std::string> options = maker.options();
    SCOPED_TRACE("round " + std::to_string(round) + ": " +
                 escaped(data.substr(0, 200)));

    write_file("DIR01", data);
    FakeOs preview_os;
    std::vector<std::string> arguments = {"--dry-run"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("DIR01");
    const int previewed = run_program(preview_os, arguments);
    ASSERT_EQ(read_file("DIR01"), data) << "the preview changed the FileDir";

    FakeOs run_os;
    run_os.input = std::string(data.size() + 16, ' ');
    arguments.erase(arguments.begin());
    arguments.insert(arguments.end() - 1, "-B");
    const int ran = run_program(run_os, arguments);
    const std::string after = read_file("DIR01");
    const std::string tmp = read_file("DIR01.TMP");
    std::filesystem::remove("DIR01.TMP");

    if (ran == 0) {
      EXPECT_EQ(previewed, 0) << preview_os.errors;
    }
    // Refused alike, for the same line.
    const std::string run_line = ctrl_z_line(run_os.errors);
    EXPECT_EQ(ctrl_z_line(preview_os.errors), run_line) << preview_os.errors;
    if (!run_line.empty()) {
      ++refused;
      EXPECT_EQ(ran, 1);
      EXPECT_EQ(previewed, 1);
      EXPECT_EQ(after, data) << "text after a Ctrl-Z was lost";
    } else {
      ASSERT_EQ(ran, 0) << run_os.errors;
      // The note says exactly what the run did beyond the lines.
      const std::string note = expected_note(data);
      EXPECT_EQ(preview_os.errors, note);
      noted += note.empty() ? 0 : 1;
    }

    // The diff, applied to the lines as the preview reads them, gives the
    // lines the run wrote (to its temporary file, where it refused).
    const std::string& out = preview_os.output;
    const std::size_t counts = out.find("Records processed in 'DIR01':");
    ASSERT_NE(counts, std::string::npos) << out;
    const ParsedDiff diff = parse_diff(out.substr(0, counts), "\n");
    ASSERT_EQ(diff.error, "") << out;
    std::string why;
    const std::optional<std::vector<std::string>> patched =
        apply_hunks(model::read_lines(data), diff.hunks, &why);
    ASSERT_TRUE(patched.has_value()) << why << "\n" << out;
    EXPECT_EQ(*patched, crlf_lines(run_line.empty() ? after : tmp)) << out;
    // Nothing shown and nothing noted: the run left the FileDir's bytes.
    if (diff.hunks.empty() && preview_os.errors.empty()) {
      ++untouched;
      EXPECT_EQ(after, data);
    }
  }
  // The odd inputs were met often enough to count.
  EXPECT_GT(refused, 50);
  EXPECT_GT(noted, 300);
  EXPECT_GT(untouched, 20);
}

}  // namespace
}  // namespace veldrix
