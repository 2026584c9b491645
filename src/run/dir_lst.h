#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

class Channels;
class Os;
class Text;

// A conference's DIR.LST: the board's own binary list of its file areas,
// one fixed record per area, no header and no line ends. A list file is
// read as one only when its form leaves no doubt; anything else is a text
// list.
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

// Whether a file of `size` bytes may be a DIR.LST: a positive whole number
// of records, no more than the most a DIR.LST has.
bool dir_lst_size_fits(std::uint64_t size);

// Reads a DIR.LST from its bytes, handed over in order in pieces of any
// size. A record is whole when its path field, without the padding at its
// end, is made of printable bytes (32 to 126, and 128 to 255 for the code
// page's letters), when none of its bytes is a CR or an LF, and when its
// sort byte is 0 to 4. Records with an empty path field are allowed and
// give no entry; at least one must give one.
class DirLstReader {
 public:
  // Takes the next bytes; false once the bytes taken show that the file is
  // no DIR.LST (nothing more need be read then).
  bool take(std::string_view bytes);
  // After the last bytes: the FileDir paths in record order, when the
  // bytes taken were a whole DIR.LST; none otherwise.
  std::optional<std::vector<std::string>> finish();

 private:
  bool take_record(std::string_view record);

  std::string m_partial;  // the start of a record split between pieces
  std::vector<std::string> m_entries;
  std::size_t m_records = 0;
  bool m_refused = false;
};

// The FileDir paths of `bytes` when they are a whole DIR.LST; none when
// they are to be read as a text list.
std::optional<std::vector<std::string>> read_dir_lst(std::string_view bytes);

// Hands `take` each entry of the list open on `channel`, in order: the
// FileDirs of a DIR.LST, or else the lines of a text list without the
// spaces around them, empty ones skipped. Stops as soon as `take` gives
// false, and gives false then.
bool each_list_entry(Os& os, Channels& channels, int channel,
                     std::string_view list_path,
                     const std::function<bool(const Text&)>& take);

}  // namespace veldrix
