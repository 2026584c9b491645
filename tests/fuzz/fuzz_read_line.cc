// Reads arbitrary bytes through an input channel and compares every line
// with a splitter of our own, written straight from the byte rules: NUL is
// dropped, CR ends a line and takes one LF after it, a CR right after an LF
// of the line is an ordinary byte, LF is ordinary, and nothing from the
// first Ctrl-Z on is delivered. A line of more than 32,766 bytes must stop
// the reading with "Illegal function call".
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

#include "fuzz_check.h"
#include "services/failures.h"
#include "services/files.h"
#include "services/os.h"
#include "services/text.h"

namespace {

using veldrix::fuzz::compare;
using veldrix::fuzz::require;

constexpr std::size_t k_longest_line = veldrix::Text::k_max_length - 1;
constexpr char k_nul = '\0';
constexpr char k_cr = '\r';
constexpr char k_lf = '\n';
constexpr char k_ctrl_z = '\x1a';

// The real system, except that reads hand out at most the next of a cycle
// of piece sizes.
class ShortReadOs final : public veldrix::Os {
 public:
  using SysError = veldrix::SysError;
  using FileStatus = veldrix::FileStatus;

  std::vector<std::size_t> pieces;  // empty: whole blocks

  SysError read_file(int handle, char* buffer, std::size_t size,
                     std::size_t* got) override {
    if (!pieces.empty()) {
      const std::size_t piece = pieces[m_next_piece++ % pieces.size()];
      if (piece < size) {
        size = piece;
      }
    }
    return m_os.read_file(handle, buffer, size, got);
  }

  SysError open_read(const std::string& path, int* handle) override {
    return m_os.open_read(path, handle);
  }
  SysError open_write(const std::string& path, int* handle) override {
    return m_os.open_write(path, handle);
  }
  SysError create_exclusive(const std::string& path, std::uint32_t mode,
                            int* handle) override {
    return m_os.create_exclusive(path, mode, handle);
  }
  SysError write_file(int handle, const char* buffer, std::size_t size,
                      std::size_t* put) override {
    return m_os.write_file(handle, buffer, size, put);
  }
  SysError truncate_file(int handle, std::uint64_t size) override {
    return m_os.truncate_file(handle, size);
  }
  SysError sync_file(int handle) override { return m_os.sync_file(handle); }
  SysError close_file(int handle) override { return m_os.close_file(handle); }
  SysError handle_status(int handle, FileStatus* status) override {
    return m_os.handle_status(handle, status);
  }
  SysError set_owner_and_mode(int handle, std::uint32_t uid, std::uint32_t gid,
                              std::uint32_t mode) override {
    return m_os.set_owner_and_mode(handle, uid, gid, mode);
  }
  SysError file_status(const std::string& path, FileStatus* status) override {
    return m_os.file_status(path, status);
  }
  SysError link_status(const std::string& path, FileStatus* status) override {
    return m_os.link_status(path, status);
  }
  SysError read_link(const std::string& path, std::string* target) override {
    return m_os.read_link(path, target);
  }
  SysError list_directory(const std::string& path,
                          std::vector<std::string>* names) override {
    return m_os.list_directory(path, names);
  }
  SysError rename_file(const std::string& from,
                       const std::string& to) override {
    return m_os.rename_file(from, to);
  }
  SysError remove_file(const std::string& path) override {
    return m_os.remove_file(path);
  }
  SysError sync_directory(const std::string& path) override {
    return m_os.sync_directory(path);
  }
  std::string current_directory() override {
    return m_os.current_directory();
  }
  bool is_terminal(int) override { return false; }
  bool window_size(int*, int*) override { return false; }
  void set_raw_keyboard(bool) override {}
  bool query_cursor(int*, int*) override { return false; }
  std::size_t read_waiting_keys(char*, std::size_t) override { return 0; }
  void wait_for_key() override {}
  void write_output(std::string_view) override {}
  void write_error(std::string_view) override {}
  SysError read_input(char*, std::size_t, std::size_t* got) override {
    *got = 0;
    return SysError::none;
  }
  std::uint64_t monotonic_ms() override { return 0; }
  void sleep_ms(int) override {}
  void on_terminating_signal(void (*)()) override {}
  std::vector<std::string> environment() override { return {}; }
  veldrix::ChildResult run_child(const std::string&,
                                 const std::vector<std::string>&) override {
    return {};
  }

 private:
  veldrix::Os& m_os = veldrix::posix_os();
  std::size_t m_next_piece = 0;
};

// The lines a reader must deliver for `data`, each without its line end.
std::vector<std::string> reference_lines(std::string_view data) {
  data = data.substr(0, data.find(k_ctrl_z));
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::string line;
    while (i < data.size()) {
      const char byte = data[i++];
      if (byte == k_nul) {
        continue;
      }
      if (byte == k_cr) {
        if (!line.empty() && line.back() == k_lf) {
          line += byte;
          continue;
        }
        if (i < data.size() && data[i] == k_lf) {
          ++i;
        }
        break;
      }
      line += byte;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Ordinary lines of 98 letters and CR LF, cut to `size` bytes.
std::string filler_lines(std::size_t size) {
  std::string filler;
  filler.reserve(size);
  while (filler.size() < size) {
    for (int k = 0; k < 98 && filler.size() < size; ++k) {
      filler += static_cast<char>('A' + k % 26);
    }
    for (char end : {k_cr, k_lf}) {
      if (filler.size() < size) {
        filler += end;
      }
    }
  }
  return filler;
}

// The file the channel reads, in a directory of this process.
const std::string& input_path() {
  static const std::string path = [] {
    char pattern[] = "/tmp/vfzrlXXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return std::string(pattern) + "/IN.DIR";
  }();
  return path;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 3) {
    return 0;
  }
  const unsigned layout = data[0];
  const std::size_t offset =
      static_cast<std::size_t>(data[1]) | (static_cast<std::size_t>(data[2]) << 8);
  std::size_t at = 3;
  ShortReadOs os;
  if ((layout & 4u) != 0) {
    const std::size_t count = ((layout >> 3) & 3u) + 1;
    // Behind a filler, pieces of a few hundred bytes still reach the
    // boundary in a reasonable number of reads.
    const std::size_t unit = (layout & 3u) == 0 ? 1 : 257;
    for (std::size_t k = 0; k < count && at < size; ++k, ++at) {
      os.pieces.push_back((static_cast<std::size_t>(data[at]) + 1) * unit);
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
  {
    veldrix::Channels channels(os);
    channels.open_input(input_path(), 1);
    veldrix::Text line;
    try {
      while (!channels.at_end(1)) {
        channels.read_line(1, line);
        got.emplace_back(line.view());
        require(got.size() <= expected.size(), "no more lines than the bytes hold",
                compare("", got.back()));
      }
    } catch (const veldrix::Failure& failure) {
      require(failure.kind == veldrix::FailureKind::illegal_function_call,
              "reading fails only on an over-long line",
              std::string(veldrix::failure_message(failure.kind)));
      too_long = true;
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
  require(too_long == (first_too_long < expected.size()),
          "an over-long line, and only that, fails the read",
          "lines read " + std::to_string(got.size()) + ", first over-long " +
              std::to_string(first_too_long));
  require(got.size() == first_too_long, "number of lines",
          std::to_string(first_too_long) + " expected, " +
              std::to_string(got.size()) + " read");
  std::string delivered;
  for (std::size_t i = 0; i < got.size(); ++i) {
    require(got[i] == expected[i],
            ("line " + std::to_string(i + 1)).c_str(),
            compare(expected[i], got[i]));
    delivered += got[i];
  }
  require(delivered.find(k_nul) == std::string::npos, "no NUL is delivered");
  require(delivered.find(k_ctrl_z) == std::string::npos,
          "no Ctrl-Z is delivered");
  require(veldrix::fuzz::is_subsequence(delivered, file),
          "delivered bytes come from the file in order");
  return 0;
}
