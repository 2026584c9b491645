#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_names.h"
#include "os/os.h"
#include "reports/file_reasons.h"
#include "reports/read_facts.h"
#include "values/failures.h"

namespace veldrix {

class Text;

// One block: the unit in which channels read and write their files.
inline constexpr std::size_t k_block_size = 64 * 1024;

// An exclusive lock on a file that outlasts the channel it was taken on:
// no other run can take it until this is gone. Move-only.
class FileLock {
 public:
  FileLock() = default;
  FileLock(Os& os, int handle, bool whole = true)
      : m_os(&os), m_handle(handle), m_whole(whole) {}
  FileLock(FileLock&& other) noexcept
      : m_os(other.m_os), m_handle(other.m_handle), m_whole(other.m_whole) {
    other.m_handle = -1;
  }
  FileLock& operator=(FileLock&& other) noexcept;
  ~FileLock() { release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return m_handle >= 0; }
  // The handle that holds the lock, -1 when none is held. That of an
  // output channel's file is open for writing, on the file the channel
  // wrote, whatever has become of its name.
  int handle() const { return m_handle; }
  // False where the lock on the run's byte could only be a read lock (the
  // system gave no handle for writing), which keeps other native runs out
  // but not a run of the Windows build.
  bool whole() const { return m_whole; }
  // A write lock that another program or run holds on any part of the
  // file (`Os::find_write_lock`); this lock's own do not count.
  SysError find_others_write_lock(std::uint64_t* start) const;
  void release();

 private:
  Os* m_os = nullptr;
  int m_handle = -1;
  bool m_whole = true;
};

// The channel table: numbered connections (1 to 255) that carry DOS text
// files one line at a time. A line ends at CR LF, at a CR alone or at an
// LF alone, and is written with CR LF; a Ctrl-Z byte ends the text; NUL
// bytes never reach a line. Each channel holds one block.
class Channels {
 public:
  Channels(Os& os, const Drives& drives);
  ~Channels();  // closes what is still open, ignoring failures
  Channels(const Channels&) = delete;
  Channels& operator=(const Channels&) = delete;

  // What an input open does with the old file that a stopped replace left
  // beside a missing name: puts it back under the name, or, for a reader
  // that changes nothing, reads it where it stands.
  enum class SideFile { put_back, read_in_place };

  // Opens `name` for reading on `channel`, sharing it with other programs.
  // Fails as `resolve_name` does, with "Bad file name or number" for a
  // channel number out of range, "File already open" for a channel in use,
  // and with the kind of what the system said ("File not found", "Path not
  // found", ...); `last_open` keeps what it met. A failed open leaves the
  // channel closed.
  Status open_input(std::string_view name, int channel,
                    SideFile side_file = SideFile::put_back);
  // Opens `name` for writing on `channel`; an existing file keeps its
  // inode and mode and is emptied when the first block is written or the
  // channel is closed. The file is locked from the open on, so that no
  // other run empties it while it is written. Fails when the same file is
  // open on any channel, when the name is a symbolic link or the file has
  // other names (hard links), when it is read-only, and when another run
  // holds it locked (each with its cause), and else as `open_input` fails.
  // With `owner`, the file takes that file's owner and group where this
  // process may give them (a FileDir's temporary file takes the FileDir's).
  Status open_output(std::string_view name, int channel,
                     const FileStatus* owner = nullptr);
  // The reads, writes and closes below raise what fails as a `Failure`: a
  // fault in the middle of a pass ends the run. Its report says which
  // file, which line and what ("the disk of 'DIR01.TMP' is full").

  // True when no further line can be read from `channel`.
  bool at_end(int channel);
  // Replaces `line` with the next line, without its line end. `line` keeps
  // its buffer, so a line reserved once for the longest line never
  // allocates here. Performance-critical.
  void read_line(int channel, Text& line);
  // The next line, without its line end, as `read_line` reads it, but not
  // copied where it can be helped: the view stands in the channel's block
  // and lasts until the channel is read again, or, for a line that does
  // not lie whole and plain in one block, in `spill`, which then holds the
  // line. Performance-critical.
  std::string_view next_line(int channel, Text& spill);
  // Adds `text` and CR LF. Performance-critical.
  void write_line(int channel, std::string_view text);
  // Writes what is buffered and closes; nothing when the channel is not open.
  void close_channel(int channel);
  // Closes `channel` and leaves its file as the open found it: nothing
  // buffered is written, an existing output file keeps its old content, and
  // one that the open created is removed again. For a pass that stops
  // before it has written anything. Nothing when the channel is not open.
  // REQUIRES: no block of an existing output file has been written yet.
  void discard_channel(int channel);
  // Closes every channel, each whatever the others do; raises the first
  // fault.
  void close_all_channels();

  // An exclusive lock on the file open on `channel` in `*lock`, held until
  // the lock is released, whether or not the channel is still open. Fails
  // with "Permission denied" when another run holds the file locked (see
  // `is_lock_conflict`), when another program or run holds a write lock on
  // any part of it (`is_foreign_lock`; `last_open` says where), or when the
  // file's name no longer names the file that was opened (another program
  // has replaced it meanwhile, see `is_replaced_meanwhile`). An output
  // channel's file is locked already; its lock is then only kept.
  // REQUIRES: the channel is open.
  Status lock(int channel, FileLock* lock);

  // Fails with "Path/File access error" or "Permission denied" when a copy
  // back would refuse to replace the file open on input `channel`, so
  // that a pass is refused before it touches anything: a read-only file
  // (no write bit), one this process may not write, one of an owner it
  // cannot give the new file to, or one in a folder where it cannot make
  // that file. Links are followed, as the copy back follows them. With
  // `in_place` (an external interpreter's COPY, which writes over the file
  // it copies onto) only whether the file may be written counts: its owner
  // stays, and its folder takes no new file. It only looks: nothing is
  // opened for writing or locked. `last_open` keeps what it met.
  // REQUIRES: the channel is open for input.
  Status refuse_if_unreplaceable(int channel, bool in_place = false);

  // The drives the channels resolve names on.
  const Drives& drives() const { return m_drives; }
  // The last open, whether it succeeded or failed.
  const OpenAttempt& last_open() const { return m_last_open; }

  // The status the file on `channel` had when it was opened.
  // REQUIRES: the channel is open.
  const FileStatus& opened_status(int channel) const;
  // What the line rules have met so far on input `channel` that its lines
  // do not show (line ends other than CR LF, NULs, a Ctrl-Z): once the
  // channel is at its end and nothing was met, writing each line back with
  // CR LF gives the file's own bytes.
  // REQUIRES: the channel is open.
  const ReadFacts& read_facts(int channel) const;
  // Reads on from the Ctrl-Z that ended the text of input `channel`, in
  // blocks, to the end of the file or the first byte that is text (see
  // `ReadFacts`), only to look: a file whose text a Ctrl-Z ended early
  // must not be rewritten from its lines. Nothing when no Ctrl-Z was met,
  // or when it has looked already. Read errors are raised as a line's.
  // REQUIRES: the channel is open for input and at its end.
  const ReadFacts& look_past_end(int channel);
  // The host path of the file open on `channel`.
  // REQUIRES: the channel is open.
  const std::string& opened_path(int channel) const;

  // Reads the file open on input `channel` from its first byte as it lies
  // on the disk, without the text rules, through a handle of its own: the
  // channel's own reading is left where it was. Hands `take` one piece
  // after the other until `take` returns false or the data ends. False,
  // with nothing handed over, when the channel's name no longer leads to
  // the file that was opened on it.
  bool read_raw(int channel, const std::function<bool(std::string_view)>& take);

  // One open channel; known only to the line files' own code.
  struct Channel;

 private:
  Channel* find(int channel) const;
  Status open_channel(std::string_view name, int channel, bool output,
                      std::unique_ptr<Channel>* record, bool* exists);
  Status refuse_if_open(const Channel& record, bool exists) const;
  std::string_view next_line_of(Channel& c, Text& spill);
  // `close_channel` without raising: the fault, if any.
  Status finish_channel(int channel);

  Os& m_os;
  const Drives& m_drives;
  OpenAttempt m_last_open;
  std::unique_ptr<Channel> m_table[256];
};

// Whether `failure` is the refusal of a lock that another run holds.
bool is_lock_conflict(const Status& failure);
// Whether `failure` is the refusal of a file on which another program, or
// a run, holds a write lock of its own on a part of it.
bool is_foreign_lock(const Status& failure);
// Whether `failure` is the refusal of a file that another program put in
// place of the one opened, between its open and its lock.
bool is_replaced_meanwhile(const Status& failure);

}  // namespace veldrix
