#include <algorithm>
#include <cstring>
#include <string>

#include "files/channel_record.h"
#include "files/channels.h"
#include "reports/failure_kinds.h"
#include "reports/file_reasons.h"
#include "values/failures.h"
#include "values/text.h"

namespace veldrix {

namespace {

// Step codes of the line rules: segment 1200h, offsets 0040h to 006Fh,
// among those of the channel table (channels.cc).
constexpr std::uint16_t k_segment = 0x1200;
constexpr StepCode k_at_end_not_open{k_segment, 0x0040};
constexpr StepCode k_at_end_read{k_segment, 0x0044};
constexpr StepCode k_read_not_open{k_segment, 0x0050};
constexpr StepCode k_read_past_end{k_segment, 0x0054};
constexpr StepCode k_read_block{k_segment, 0x0058};
constexpr StepCode k_read_too_long{k_segment, 0x005C};
constexpr StepCode k_write_not_open{k_segment, 0x0060};
constexpr StepCode k_write_block{k_segment, 0x0064};
constexpr StepCode k_look_past_end{k_segment, 0x0068};

constexpr char k_cr = '\r';
constexpr char k_lf = '\n';
constexpr char k_nul = '\0';
constexpr char k_ctrl_z = '\x1a';

// How many bytes written ask the disk to start on them (see write_block).
constexpr std::uint64_t k_writeback_stretch = 8 * 1024 * 1024;

// The longest line read whole: one less than the longest text.
constexpr int k_max_line_length = Text::k_max_length - 1;

using Channel = Channels::Channel;

// Makes the next input byte available at `position` without delivering it:
// false when none is left. The byte given back after a take is simply the
// one before `position`, as a take never refills the block past it. A
// read that fails is a fault at `line`.
bool next_byte_ready(Os& os, Channel& c, StepCode step, std::uint64_t line) {
  if (c.at_end) {
    return false;
  }
  if (c.position == c.fill) {
    std::size_t got = 0;
    SysError error = os.read_file(c.handle, c.buffer.get(), k_block_size, &got);
    if (error != SysError::none) {
      raise_channel_fault(c, line, failure_kind_of(error), step);
    }
    c.fill = got;
    c.position = 0;
    c.plain_end = 0;
    if (got == 0) {
      c.at_end = true;
      return false;
    }
  }
  // Everything from the first Ctrl-Z on stays unread. Met here, it begins
  // the line after the last one read, unless the caller reads a line.
  if (c.buffer[c.position] == k_ctrl_z) {
    c.at_end = true;
    c.facts.ctrl_z = true;
    c.facts.ctrl_z_line = c.lines + 1;
    return false;
  }
  return true;
}
// Where the bytes from `position` on stop being plain: the first NUL or
// Ctrl-Z in the block, or its end.
std::size_t find_plain_end(const Channel& c) {
  const char* start = c.buffer.get() + c.position;
  const char* stop = c.buffer.get() + c.fill;
  if (const void* nul = std::memchr(start, k_nul, stop - start)) {
    stop = static_cast<const char*>(nul);
  }
  if (const void* ctrl_z = std::memchr(start, k_ctrl_z, stop - start)) {
    stop = static_cast<const char*>(ctrl_z);
  }
  return static_cast<std::size_t>(stop - c.buffer.get());
}

// The first byte in [begin, end) that ends a line (CR or LF); `end` when
// there is none. Performance-critical: lines end in CR LF nearly always,
// so the LF is looked for first and a CR only before it.
const char* find_line_end(const char* begin, const char* end) {
  const void* lf =
      std::memchr(begin, k_lf, static_cast<std::size_t>(end - begin));
  const char* stop = lf == nullptr ? end : static_cast<const char*>(lf);
  const void* cr =
      std::memchr(begin, k_cr, static_cast<std::size_t>(stop - begin));
  return cr == nullptr ? stop : static_cast<const char*>(cr);
}

// A CR ends its line and takes an LF that follows with it, from the next
// block too; a CR alone is no longer the file's own line end.
void take_lf_after_cr(Os& os, Channel& c) {
  if (c.position < c.fill) {
    if (c.buffer[c.position] == k_lf) {
      ++c.position;
      return;
    }
  } else if (next_byte_ready(os, c, k_read_block, c.lines) &&
             c.buffer[c.position] == k_lf) {
    ++c.position;
    return;
  }
  ++c.facts.bare_line_ends;
}

// A line by the byte rules, from wherever the channel stands: ordinary
// bytes in runs, NUL left out, CR, LF and CR LF ending the line, a Ctrl-Z
// or the end of the data ending it and the text.
void read_line_by_bytes(Os& os, Channel& c, Text& line) {
  line.clear();
  // Unless a CR or an LF ends it below.
  c.facts.last_line_unended = true;
  while (next_byte_ready(os, c, k_read_block, c.lines)) {
    const char* start = c.buffer.get() + c.position;
    const char* end = c.buffer.get() + c.fill;
    // The first byte that is not ordinary: CR, LF, NUL or Ctrl-Z. Each
    // later search only looks before what the earlier one found.
    const char* stop = find_line_end(start, end);
    if (const void* nul = std::memchr(start, k_nul, stop - start)) {
      stop = static_cast<const char*>(nul);
    }
    if (const void* ctrl_z = std::memchr(start, k_ctrl_z, stop - start)) {
      stop = static_cast<const char*>(ctrl_z);
    }
    std::size_t run = static_cast<std::size_t>(stop - start);
    if (run > 0) {
      if (run > static_cast<std::size_t>(k_max_line_length - line.length())) {
        raise_channel_fault(c, c.lines, FailureKind::illegal_function_call,
                            k_read_too_long, FailureCause::line_too_long);
      }
      line.append(std::string_view(start, run));
      c.position += run;
    }
    if (stop == end) {
      continue;  // the block is used up: the loop reads the next one
    }
    if (*stop == k_ctrl_z) {
      c.at_end = true;
      c.facts.ctrl_z = true;
      c.facts.ctrl_z_line = c.lines;
      return;
    }
    ++c.position;
    if (*stop == k_nul) {
      ++c.facts.nul_bytes;
      continue;  // NUL never becomes part of a line
    }
    c.facts.last_line_unended = false;
    if (*stop == k_cr) {
      take_lf_after_cr(os, c);
    } else {
      ++c.facts.bare_line_ends;  // an LF alone
    }
    return;
  }
  // The data ended, or a Ctrl-Z began a block, inside this line.
  if (c.facts.ctrl_z) {
    c.facts.ctrl_z_line = c.lines;
  }
}

}  // namespace

Status write_block(Os& os, Channel& c, StepCode step) {
  if (c.replace_pending) {
    // A file the open made is empty, unless someone wrote to it since.
    FileStatus now;
    SysError error = SysError::none;
    if (!c.created || os.handle_status(c.handle, &now) != SysError::none ||
        now.size != 0) {
      error = os.truncate_file(c.handle, 0);
    }
    if (error != SysError::none) {
      c.position = 0;
      return Status::failed(failure_kind_of(error), step);
    }
    c.replace_pending = false;
  }
  std::size_t waiting = c.position;
  c.position = 0;
  if (waiting == 0) {
    return {};
  }
  std::size_t put = 0;
  SysError error = os.write_file(c.handle, c.buffer.get(), waiting, &put);
  if (error != SysError::none) {
    return Status::failed(failure_kind_of(error), step);
  }
  if (put < waiting) {
    return Status::failed(FailureKind::disk_full, step);
  }
  // The disk is asked to start on every stretch as it is written, so that
  // the flush of a large temporary file before it takes the FileDir's
  // place waits for its last stretch only.
  c.written += put;
  if (c.written - c.written_back >= k_writeback_stretch) {
    os.start_writeback(c.handle, c.written_back, c.written - c.written_back);
    c.written_back = c.written;
  }
  return {};
}

Status channel_fault(const Channel& c, std::uint64_t line, FailureKind kind,
                     StepCode step, FailureCause cause) {
  return Status::failed(
      kind, step, cause,
      channel_fault_reason(kind, cause, ChannelFault{c.name, c.output, line}));
}

void raise_channel_fault(const Channel& c, std::uint64_t line, FailureKind kind,
                         StepCode step, FailureCause cause) {
  raise_failure(channel_fault(c, line, kind, step, cause));
}

bool Channels::at_end(int channel) {
  Channel* c = find(channel);
  if (c == nullptr || c->output) {
    raise_failure(FailureKind::bad_file_name_or_number, k_at_end_not_open);
  }
  return !next_byte_ready(m_os, *c, k_at_end_read, c->lines + 1);
}

// Performance-critical: nearly every line lies whole in plain bytes of its
// block (no NUL, no Ctrl-Z) and ends in CR LF; that line costs two
// searches and one copy. Anything else (a NUL, a Ctrl-Z, the end of the
// block, a line too long) leaves this path before it has changed anything
// and takes the byte rules from the same place.
std::string_view Channels::next_line(int channel, Text& spill) {
  Channel* found = find(channel);
  if (found == nullptr || found->output) {
    raise_failure(FailureKind::bad_file_name_or_number, k_read_not_open);
  }
  Channel& c = *found;
  ++c.lines;
  return next_line_of(c, spill);
}

std::string_view Channels::next_line_of(Channel& c, Text& spill) {
  if (!next_byte_ready(m_os, c, k_read_block, c.lines)) {
    raise_channel_fault(c, c.lines, FailureKind::input_past_end_of_file,
                        k_read_past_end);
  }
  if (c.plain_end <= c.position) {
    c.plain_end = find_plain_end(c);
  }
  const char* head = c.buffer.get() + c.position;
  const char* plain_end = c.buffer.get() + c.plain_end;
  const char* stop = find_line_end(head, plain_end);
  const auto run = static_cast<std::size_t>(stop - head);
  if (stop == plain_end || run > static_cast<std::size_t>(k_max_line_length)) {
    read_line_by_bytes(m_os, c, spill);
    return spill.view();
  }
  c.position += run + 1;
  if (*stop == k_cr && c.position < c.fill) {
    if (c.buffer[c.position] == k_lf) {
      ++c.position;
    } else {
      ++c.facts.bare_line_ends;
    }
    return std::string_view(head, run);
  }
  if (*stop == k_cr) {
    // The LF that may follow the CR is in the next block, whose read
    // replaces this one: the line goes to `spill` first.
    spill.assign(std::string_view(head, run));
    take_lf_after_cr(m_os, c);
    return spill.view();
  }
  ++c.facts.bare_line_ends;  // an LF alone
  return std::string_view(head, run);
}

void Channels::read_line(int channel, Text& line) {
  const std::string_view read = next_line(channel, line);
  if (read.data() != line.view().data()) {
    line.assign(read);
  }
}

void Channels::write_line(int channel, std::string_view text) {
  Channel* found = find(channel);
  if (found == nullptr || !found->output) {
    raise_failure(FailureKind::bad_file_name_or_number, k_write_not_open);
  }
  Channel& c = *found;
  ++c.lines;
  // Nearly every line fits in what is left of the block.
  if (text.size() + 2 <= k_block_size - c.position) {
    char* at = c.buffer.get() + c.position;
    if (!text.empty()) {
      std::memcpy(at, text.data(), text.size());
    }
    at[text.size()] = k_cr;
    at[text.size() + 1] = k_lf;
    c.position += text.size() + 2;
    return;
  }
  // A full block is written only when another byte is to be added, so the
  // last one of the file is written by the close.
  auto add = [&](const char* bytes, std::size_t size) {
    while (size > 0) {
      if (c.position == k_block_size) {
        const Status written = write_block(m_os, c, k_write_block);
        if (!written.ok()) {
          raise_channel_fault(c, c.lines, written.kind(), written.step());
        }
      }
      std::size_t take = std::min(size, k_block_size - c.position);
      std::memcpy(c.buffer.get() + c.position, bytes, take);
      c.position += take;
      bytes += take;
      size -= take;
    }
  };
  add(text.data(), text.size());
  add("\r\n", 2);
}
const ReadFacts& Channels::read_facts(int channel) const {
  Channel* c = find(channel);
  assert(c != nullptr);
  return c->facts;
}

const ReadFacts& Channels::look_past_end(int channel) {
  Channel* found = find(channel);
  assert(found != nullptr && !found->output && found->at_end);
  Channel& c = *found;
  ReadFacts& facts = c.facts;
  if (facts.looked_past_end || !facts.ctrl_z) {
    facts.looked_past_end = true;
    return facts;
  }
  facts.looked_past_end = true;
  // From the Ctrl-Z, which stands at `position`, through the rest of its
  // block and every block after it, but never again over what the lines
  // were read from.
  for (;;) {
    const char* const begin = c.buffer.get() + c.position;
    const char* const end = c.buffer.get() + c.fill;
    const char* const text = std::find_if(begin, end, [](char byte) {
      return byte != k_ctrl_z && byte != k_nul && byte != k_cr && byte != k_lf;
    });
    facts.bytes_past_end += static_cast<std::uint64_t>(text - begin);
    c.position = c.fill;
    if (text != end) {
      facts.text_past_end = true;
      return facts;
    }
    std::size_t got = 0;
    const SysError error =
        m_os.read_file(c.handle, c.buffer.get(), k_block_size, &got);
    if (error != SysError::none) {
      raise_channel_fault(c, facts.ctrl_z_line, failure_kind_of(error),
                          k_look_past_end);
    }
    if (got == 0) {
      return facts;
    }
    c.fill = got;
    c.position = 0;
  }
}

}  // namespace veldrix
