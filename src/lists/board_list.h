#pragma once

#include <string>
#include <vector>

#include "lists/cnames.h"

namespace veldrix {

class Channels;
class Os;

// A whole board as one list: every FileDir its conferences name.
struct BoardList {
  // The FileDirs in the board's order, each file once.
  std::vector<std::string> filedirs;
  // What a note says of each FileDir left out as a file given already
  // ("'C:\PCB\UPLOAD' (the public upload DIR of conference 1, SUPPORT) is
  // the file 'C:\PCB\DIR9' (an area in the DIR.LST of conference 0, MAIN)
  // again: it is cleaned once"), in the board's order.
  std::vector<std::string> repeats;
  // A conference's DIR.LST could not be read, or was none: said in a note
  // at once; its areas are not cleaned.
  bool some_refused = false;
};

// Reads the FileDirs of `conferences`: for each in turn the areas of its
// DIR.LST in their order, then its public upload DIR, then its private one;
// empty fields are skipped. Each DIR.LST is opened on `channel` for reading
// only and read whole, as a DIR.LST alone; one that cannot be opened, or is
// none, gets a note naming the conference and the file, and that
// conference's upload DIRs are still given. A FileDir that is a file given
// already, by any name (the same device and inode, once resolved through
// the drives; for a file that is not there, the same DOS name), is given
// once. Memory grows with the number of FileDirs, not with their size.
BoardList read_board_list(Os& os, Channels& channels, int channel,
                          const std::vector<Conference>& conferences);

// How a note names conference `conference`: "conference 2, SUPPORT" (its
// name's control bytes shown as '?'), or "conference 2" where it has none.
std::string conference_label(const Conference& conference);

}  // namespace veldrix
