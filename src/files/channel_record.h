#pragma once

// The record of one open channel, known only to the line files' own code:
// the channel table (channels.cc) opens, locks and closes it, the line
// rules (channel_lines.cc) read and write its block.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/channels.h"
#include "os/os.h"
#include "reports/read_facts.h"
#include "values/failures.h"

namespace veldrix {

// The state of one open channel.
struct Channels::Channel {
  int handle = -1;
  bool output = false;
  std::string dos_name;
  std::string host_path;
  // What the name's resolution met at `host_path` just before the open
  // (not followed), where it looked there and found it.
  bool named_looked = false;
  FileStatus named;
  FileStatus status;
  // One block: read ahead for input, collected for output.
  std::unique_ptr<char[]> buffer{new char[k_block_size]};
  // Input: valid bytes in the buffer.
  std::size_t fill = 0;
  // Input: index of the next byte to deliver; output: bytes waiting.
  std::size_t position = 0;
  // Input: the bytes from `position` up to here hold no NUL and no Ctrl-Z,
  // so a line within them ends at its first CR. Found once per block, when
  // the first line is read from it, and again only past a NUL; at or below
  // `position` it says nothing.
  std::size_t plain_end = 0;
  // Input: the data is exhausted or a Ctrl-Z was met; never cleared.
  bool at_end = false;
  // Input: what the line rules met so far that the lines do not show.
  ReadFacts facts;
  // Output: the file is to be emptied before its first block is written.
  bool replace_pending = false;
  // The name it was opened with, and the lines read or written so far.
  std::string name;
  std::uint64_t lines = 0;
  // Output: the open made the file; it was not there before.
  bool created = false;
  // Output: bytes written to the file, and how many of them the disk has
  // been asked to start on.
  std::uint64_t written = 0;
  std::uint64_t written_back = 0;
};

// Writes the waiting bytes of output channel `c`, emptying the file first
// when a replacement is pending; fails at `step` with the kind of what the
// system said. The bytes are gone from the buffer even when the write
// fails.
Status write_block(Os& os, Channels::Channel& c, StepCode step);

// A failure of `kind` at `step` of a read, a write or a close of `c`, at
// its line `line` (1 the first; 0 at the close), as a fault of the
// channel: with its cause (`channel_transfer` where it has none of its
// own) and what a note says of it as its report.
Status channel_fault(const Channels::Channel& c, std::uint64_t line,
                     FailureKind kind, StepCode step,
                     FailureCause cause = FailureCause::channel_transfer);
// Raises that failure: a fault in the middle of a pass ends the run.
[[noreturn]] void raise_channel_fault(
    const Channels::Channel& c, std::uint64_t line, FailureKind kind,
    StepCode step, FailureCause cause = FailureCause::channel_transfer);

}  // namespace veldrix
