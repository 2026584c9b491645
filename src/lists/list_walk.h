#pragma once

#include <functional>
#include <string_view>

namespace veldrix {

class Channels;
class Os;
class Text;

// The channels a walk reads on: the list file's, open for reading when the
// walk starts, and one that it opens and closes itself for each file a
// board list names (the conference file, each conference's DIR.LST).
struct ListChannels {
  int list;
  int board_file;
};

// How a walk over a list ended.
struct ListWalk {
  enum class End {
    exhausted,  // every FileDir of the list was handed over
    stopped,    // `take` gave false
    // The file is no list, or a board list's own files are faulty: nothing
    // was handed over, and a note said why.
    refused,
  };
  End end = End::exhausted;
  // Something the list names could not be handed over (a line too long for
  // any name, a conference whose DIR.LST could not be read): a note said
  // so, and the run ends as one that did not clean every FileDir.
  bool entries_refused = false;
};

// Tells which kind of list the file open on `on.list` is, and hands `take`
// its FileDirs in order, stopping as soon as `take` gives false. Tried in
// this order:
// - a PCBOARD.DAT (its first line begins "*** PCBoard"): the board's
//   conferences, read from the file its line 31 names with ".@@@" added;
// - a CNAMES.@@@ by its form: the board's conferences;
// - a DIR.LST by its form: its FileDirs, in record order;
// - a text list, which holds no control byte but the tab, CR and LF (and
//   the Ctrl-Z and NUL padding after a Ctrl-Z): each line without the
//   spaces around it, empty ones skipped.
// Anything else is no list, and is refused. A board's conferences give,
// each in record order, the FileDirs of its DIR.LST, then its upload DIRs,
// each file once (`read_board_list`). One note says how the list was read
// when it is no text list, and one for each file of a board given once
// only. A text list is read afresh as the walk goes on; the other kinds are
// read whole before the first FileDir is handed over.
ListWalk walk_list(Os& os, Channels& channels, const ListChannels& on,
                   std::string_view list_path,
                   const std::function<bool(const Text&)>& take);

}  // namespace veldrix
