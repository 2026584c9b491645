#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// A conference's DIR.LST: the board's own binary list of its file areas,
// one fixed record per area, no header and no line ends.
inline constexpr std::size_t k_dir_lst_record_size = 96;
// The FileDir's path: the first field of a record, padded at its end with
// spaces or NULs.
inline constexpr std::size_t k_dir_lst_path_size = 30;
// The area's sort type, a binary 0 to 4: the last byte of a record.
inline constexpr std::size_t k_dir_lst_sort_offset = 95;
inline constexpr unsigned k_dir_lst_last_sort = 4;
// A board has hundreds of areas at most; a larger file is no DIR.LST, so
// the paths kept while reading one stay small.
inline constexpr std::size_t k_dir_lst_max_records = 65536;

// Whether a file of `size` bytes is made of records: a positive whole
// number of them (how many a DIR.LST may have is the reader's to say).
bool dir_lst_sized(std::uint64_t size);

// The rule of a DIR.LST that some bytes break.
enum class DirLstFault {
  none,
  size,        // no whole, positive number of records
  too_many,    // more records than a DIR.LST has
  line_end,    // a CR or an LF in a record
  sort_byte,   // a sort byte above 4
  path_byte,   // a byte in a path that no name holds
  no_filedir,  // no record names a FileDir, or there is none
};

// What bytes read as a DIR.LST came to.
struct DirLstRead {
  // The FileDir paths of the records in order, records with an empty path
  // field left out; empty unless the bytes were a whole DIR.LST (`fault`
  // none) or one that names no FileDir (`no_filedir`).
  std::vector<std::string> entries;
  DirLstFault fault = DirLstFault::none;
  // The rule broken, for a note ("the sort byte of record 3 is 5, where a
  // DIR.LST has 0 to 4"); empty when none is.
  std::string why_not;
};

// Reads a DIR.LST from its bytes, handed over in order in pieces of any
// size. A record is whole when its path field, without the padding at its
// end, is made of printable bytes (32 to 126, and 128 to 255 for the code
// page's letters), when none of its bytes is a CR or an LF, and when its
// sort byte is 0 to 4. Records with an empty path field are allowed and
// give no entry; a list needs one that gives one (`no_filedir` otherwise).
class DirLstReader {
 public:
  // Takes the next bytes; false once the bytes taken show that the file is
  // no DIR.LST (nothing more need be read then).
  bool take(std::string_view bytes);
  // After the last bytes: what they came to.
  DirLstRead finish();

 private:
  bool take_record(std::string_view record);
  bool refuse(DirLstFault fault, std::string why_not);

  std::string m_partial;  // the start of a record split between pieces
  std::vector<std::string> m_entries;
  std::uint64_t m_bytes = 0;  // bytes taken
  std::size_t m_records = 0;
  DirLstFault m_fault = DirLstFault::none;
  std::string m_why_not;
};

// `bytes` read as a DIR.LST.
DirLstRead read_dir_lst(std::string_view bytes);

}  // namespace veldrix
