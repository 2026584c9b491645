/*
 * Finds out what kind of list an open file is and hands its FileDirs to a callback. `KindReader`
 * runs the list's bytes once through the readers of the different kinds, and `Walker::walk` then
 * asks for their verdicts in a fixed order. A PCBOARD.DAT leads to a second file, whose
 * conferences go through `walk_board` just as those of a CNAMES.@@@ do; a DIR.LST already has its
 * paths; a text list is read a second time. The names pass through `hand_over`, and the outcome
 * gathers in `m_result`.
 */
#include "lists/list_walk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/channels.h"
#include "lists/board_list.h"
#include "lists/cnames.h"
#include "lists/dir_lst.h"
#include "lists/pcboard_dat.h"
#include "lists/text_list.h"
#include "reports/file_reasons.h"
#include "reports/notes.h"
#include "values/ascii.h"
#include "values/failures.h"
#include "values/text.h"

namespace veldrix {

namespace {

std::string counted(std::size_t count, const char* one, const char* more) {
  return std::to_string(count) + " " + (count == 1 ? one : more);
}

// A name that the board gives its conference records: ".@@@" at its end.
bool named_as_conference_records(std::string_view path) {
  // The size test comes first, as the subtraction would wrap around for a path shorter than the
  // suffix.
  return path.size() >= k_conference_records_suffix.size() &&
         path.substr(path.size() - k_conference_records_suffix.size()) ==
             k_conference_records_suffix;
}

// One read of a list file's bytes, by every reader that its size leaves a
// chance, so that its kind is known before anything is handed over.
class KindReader {
 public:
  explicit KindReader(std::uint64_t size) : m_cnames(size) {
    // A size of 100 bytes, say, makes no DIR.LST reader at all, while 192 bytes, two records, do
    // make one.
    if (dir_lst_sized(size)) {
      m_dir_lst.emplace();
    }
  }

  // False once every reader has seen what it needs.
  bool take(std::string_view bytes) {
    // Each flag stays false once its reader has had enough, and the `&&` then keeps further bytes
    // from it. The four are asked in separate statements, so one that is done does not hold up the
    // others.
    m_pcboard_wants = m_pcboard_wants && m_pcboard.take(bytes);
    m_cnames_wants = m_cnames_wants && m_cnames.take(bytes);
    m_dir_lst_wants = m_dir_lst && m_dir_lst_wants && m_dir_lst->take(bytes);
    m_text_wants = m_text_wants && m_text.take(bytes);
    return m_pcboard_wants || m_cnames_wants || m_dir_lst_wants || m_text_wants;
  }

  PcboardDatRead pcboard_dat() { return m_pcboard.finish(); }
  CnamesRead cnames() { return m_cnames.finish(); }
  // None where the size leaves no DIR.LST.
  std::optional<DirLstRead> dir_lst() {
    if (!m_dir_lst) {
      return std::nullopt;
    }
    return m_dir_lst->finish();
  }
  const TextScan& text() const { return m_text; }

 private:
  PcboardDatReader m_pcboard;
  CnamesReader m_cnames;
  std::optional<DirLstReader> m_dir_lst;
  TextScan m_text;
  bool m_pcboard_wants = true;
  bool m_cnames_wants = true;
  bool m_dir_lst_wants = true;
  bool m_text_wants = true;
};

class Walker {
 public:
  Walker(Os& os, Channels& channels, const ListChannels& on,
         std::string_view list_path,
         const std::function<bool(const Text&)>& take)
      : m_os(os),
        m_channels(channels),
        m_on(on),
        m_list(list_path),
        m_take(take) {}

  ListWalk walk() {
    KindReader kind(m_channels.opened_status(m_on.list).size);
    // A read that gives false is told as a replaced file before any reader is asked for its
    // verdict.
    if (!m_channels.read_raw(m_on.list, [&](std::string_view bytes) {
          return kind.take(bytes);
        })) {
      return replaced(m_list);
    }
    const PcboardDatRead pcboard_dat = kind.pcboard_dat();
    // Asked first because a PCBOARD.DAT is itself a text file, and could otherwise pass for a text
    // list with its settings as names.
    if (pcboard_dat.is_pcboard_dat) {
      return walk_pcboard_dat(pcboard_dat);
    }
    CnamesRead cnames = kind.cnames();
    if (cnames.why_not.empty()) {
      return walk_board(cnames.conferences,
                        "a CNAMES.@@@, the board's conference file");
    }
    const std::optional<DirLstRead> dir_lst = kind.dir_lst();
    if (dir_lst && dir_lst->fault == DirLstFault::none) {
      return walk_dir_lst(dir_lst->entries);
    }
    const std::optional<ControlByte>& control = kind.text().control_byte();
    if (!control) {
      // 96 printable bytes without a line end could be a spoiled DIR.LST as well as a single line
      // of text, so the note says which reading was taken and why. With a line end in the file no
      // such note is given.
      if (dir_lst && !kind.text().line_ends()) {
        note(m_os, "the list " + quoted(m_list) +
                       " is read as a text list: it is no DIR.LST, as " +
                       dir_lst->why_not);
      }
      return walk_text();
    }
    // Of the kinds it is not, the one it came nearest to.
    std::string why = quoted(m_list) + " is no list: it holds " +
                      control_byte_text(*control) +
                      ", which no text list holds, and is no ";
    // The name has no say in the kind; it only picks which broken rules the refusal tells.
    if (named_as_conference_records(m_list)) {
      why += "CNAMES.@@@, as " + cnames.why_not;
      if (dir_lst) {
        why += ", and no DIR.LST, as " + dir_lst->why_not;
      }
    } else if (dir_lst) {
      why += "DIR.LST, as " + dir_lst->why_not;
    } else {
      why += "PCBOARD.DAT, CNAMES.@@@ or DIR.LST";
    }
    return refuse(why);
  }

 private:
  ListWalk refuse(const std::string& why) {
    note(m_os, why + "; nothing is cleaned");
    m_result.end = ListWalk::End::refused;
    return m_result;
  }

  ListWalk replaced(std::string_view name) {
    return refuse(quoted(name) +
                  " was replaced by another program while it was read");
  }

  // Hands over one FileDir; false when the walk is to stop.
  bool hand_over(std::string_view filedir) {
    // The stop is recorded here, so the loops that call this need only leave off.
    if (!m_take(Text(filedir))) {
      m_result.end = ListWalk::End::stopped;
      return false;
    }
    return true;
  }

  ListWalk walk_dir_lst(const std::vector<std::string>& entries) {
    note(m_os, "the list " + quoted(m_list) +
                   " is read as a DIR.LST, the board's list of file areas: " +
                   counted(entries.size(), "FileDir", "FileDirs"));
    for (const std::string& entry : entries) {
      if (!hand_over(entry)) {
        break;
      }
    }
    return m_result;
  }

  ListWalk walk_text() {
    TextListReader reader([&](const TextListEntry& entry) {
      if (entry.too_long) {
        note(m_os, "line " + std::to_string(entry.line) + " of the list " +
                       quoted(m_list) +
                       " is longer than 32,766 bytes, so it names no "
                       "FileDir: it is left out");
        // The line is skipped, not the list: true lets the reader go on to the next line, and the
        // flag tells the caller that something was left out.
        m_result.entries_refused = true;
        return true;
      }
      return hand_over(entry.name);
    });
    if (!m_channels.read_raw(m_on.list, [&](std::string_view bytes) {
          return reader.take(bytes);
        })) {
      return replaced(m_list);
    }
    reader.finish();
    return m_result;
  }

  // Whether `name` can be opened for reading on the board file's channel.
  bool opens(std::string_view name) {
    const bool opened = m_channels
                            .open_input(name, m_on.board_file,
                                        Channels::SideFile::read_in_place)
                            .ok();
    // Closed whatever the open gave, as the channel is used again for other files.
    m_channels.close_channel(m_on.board_file);
    return opened;
  }

  ListWalk walk_pcboard_dat(const PcboardDatRead& pcboard_dat) {
    if (!pcboard_dat.why_not.empty()) {
      return refuse(quoted(m_list) + " is a PCBOARD.DAT, but " +
                    pcboard_dat.why_not);
    }
    const std::string& named = pcboard_dat.conference_file;
    const std::string records =
        named + std::string(k_conference_records_suffix);
    const std::string from = ", which line " +
                             std::to_string(k_conference_file_line) + " of " +
                             quoted(m_list) + " names,";
    const Status opened = m_channels.open_input(
        records, m_on.board_file, Channels::SideFile::read_in_place);
    if (!opened.ok()) {
      // Fetched before `opens` below can make another open, so that it tells of the attempt on the
      // records.
      const OpenAttempt attempt = m_channels.last_open();
      // The board itself appends the suffix: a line that holds it already
      // names a file the board never reads either.
      const std::string_view suffix = k_conference_records_suffix;
      if (opened.kind() == FailureKind::file_not_found &&
          named.size() > suffix.size() &&
          equal_ignoring_case(
              std::string_view(named).substr(named.size() - suffix.size()),
              suffix)) {
        return refuse("line " + std::to_string(k_conference_file_line) +
                      " of " + quoted(m_list) + " names " + quoted(named) +
                      ", the conference file with its " + std::string(suffix) +
                      " already, so the board's records would be " +
                      quoted(records) + ", which is not there: the line "
                      "names the conference file without " +
                      std::string(suffix));
      }
      // The extra open is made only when the records were not found; other failures go straight on
      // to the general refusal.
      if (opened.kind() == FailureKind::file_not_found && opens(named)) {
        return refuse("the conference file " + quoted(named) + from +
                      " is there, but not " + quoted(records) +
                      ": the board keeps its conferences as PCBoard 14 "
                      "did, in a form that is not read");
      }
      return refuse("the conference file " + quoted(records) + from +
                    " cannot be opened" + open_refusal_text(opened, attempt));
    }
    CnamesReader reader(m_channels.opened_status(m_on.board_file).size);
    const bool same = m_channels.read_raw(
        m_on.board_file,
        [&](std::string_view bytes) { return reader.take(bytes); });
    // Closed before the outcome is looked at, since `walk_board` passes this same channel on for
    // the files of the conferences.
    m_channels.close_channel(m_on.board_file);
    if (!same) {
      return replaced(records);
    }
    CnamesRead cnames = reader.finish();
    if (!cnames.why_not.empty()) {
      return refuse("the conference file " + quoted(records) + from +
                    " is no CNAMES.@@@: " + cnames.why_not);
    }
    return walk_board(
        cnames.conferences,
        "the board's PCBOARD.DAT, with the conference file " + quoted(records));
  }

  ListWalk walk_board(const std::vector<Conference>& conferences,
                      const std::string& read_as) {
    // The board's lists are read before the note, which gives the count of FileDirs, and before
    // the first of them is handed over.
    const BoardList board =
        read_board_list(m_os, m_channels, m_on.board_file, conferences);
    note(m_os, "the list " + quoted(m_list) + " is read as " + read_as + ": " +
                   counted(conferences.size(), "conference", "conferences") +
                   ", " +
                   counted(board.filedirs.size(), "FileDir", "FileDirs"));
    for (const std::string& repeat : board.repeats) {
      note(m_os, repeat);
    }
    // Set ahead of the loop, so that it holds even when the callback stops the walk.
    m_result.entries_refused = board.some_refused;
    for (const std::string& filedir : board.filedirs) {
      if (!hand_over(filedir)) {
        break;
      }
    }
    return m_result;
  }

  Os& m_os;
  Channels& m_channels;
  ListChannels m_on;
  std::string m_list;
  // Kept by reference, so the callback must outlive the walker; `walk_list` makes a walker only
  // for the length of its own call.
  const std::function<bool(const Text&)>& m_take;
  ListWalk m_result;
};

}  // namespace

ListWalk walk_list(Os& os, Channels& channels, const ListChannels& on,
                   std::string_view list_path,
                   const std::function<bool(const Text&)>& take) {
  return Walker(os, channels, on, list_path, take).walk();
}

}  // namespace veldrix
