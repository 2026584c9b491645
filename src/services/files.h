#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "services/os.h"

namespace veldrix {

class Text;

// One block: the unit in which channels read and write their files.
inline constexpr std::size_t k_block_size = 64 * 1024;

// The channel table: numbered connections (1 to 255) that carry DOS text
// files one line at a time. Lines end in CR LF; a Ctrl-Z byte ends the
// text; NUL bytes never reach a line. Each channel holds one block.
class Channels {
 public:
  explicit Channels(Os& os);
  ~Channels();  // closes what is still open, ignoring failures
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // Opens `name` for reading on `channel`, sharing it with other programs.
  void open_input(std::string_view name, int channel);
  // Opens `name` for writing on `channel`; an existing file keeps its
  // inode and mode and is emptied when the first block is written or the
  // channel is closed. Fails when the same file is open on any channel.
  void open_output(std::string_view name, int channel);
  // True when no further line can be read from `channel`.
  bool at_end(int channel);
  // Replaces `line` with the next line, without its line end. `line` keeps
  // its buffer, so a line reserved once for the longest line never
  // allocates here. Performance-critical.
  void read_line(int channel, Text& line);
  // Adds `text` and CR LF. Performance-critical.
  void write_line(int channel, std::string_view text);
  // Writes what is buffered and closes; nothing when the channel is not open.
  void close_channel(int channel);
  void close_all_channels();

  // The status the file on input `channel` had when it was opened.
  // REQUIRES: the channel is open for input.
  const FileStatus& opened_status(int channel) const;
  // The POSIX path of the file open on `channel`.
  // REQUIRES: the channel is open.
  const std::string& opened_path(int channel) const;

 private:
  struct Channel;
  Channel* find(int channel) const;

  Os& m_os;
  std::unique_ptr<Channel> m_table[256];
};

}  // namespace veldrix
