#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// CNAMES.@@@, the board's binary file of conferences: two bytes (a
// little-endian number) giving the length of one record, then one record
// per conference, conference 0 (the main board) first. Later releases add
// fields at a record's end, so a record is stepped over by the length the
// file gives; the fields read end at `k_conference_record_min`.
inline constexpr std::size_t k_conference_record_min = 548;
inline constexpr std::size_t k_conference_records_max = 65535;

// What a cleaning run needs of one conference: its name and the FileDirs it
// names. A path field holds its text up to its first NUL, without the
// spaces after it; empty when the conference names none (one not in use
// has only empty fields).
struct Conference {
  std::uint32_t number = 0;  // 0 the main board
  std::string name;
  std::string dir_lst;         // its DIR.LST
  std::string public_upload;   // the DIR file new uploads are listed in
  std::string private_upload;  // the one private uploads are listed in
};

// What bytes read as a CNAMES.@@@ came to.
struct CnamesRead {
  // The conferences in record order; empty unless the bytes were whole.
  std::vector<Conference> conferences;
  // Why they are no CNAMES.@@@, for a note ("its record length is 300
  // bytes, and a conference record has at least 548"); empty when they
  // are one.
  std::string why_not;
};

// Reads a CNAMES.@@@ from its bytes, handed over in order in pieces of any
// size. It is whole when its record length is at least 548, its size is two
// bytes and one or more whole records (65,535 at most), and every path
// field of every record holds only printable bytes (32 to 126, and 128 to
// 255 for the code page's letters) up to its first NUL. Holds no more of a
// record than the fields it reads.
class CnamesReader {
 public:
  // `size`, when known, is the file's: bytes that cannot be whole are then
  // refused as soon as the record length is read.
  explicit CnamesReader(std::optional<std::uint64_t> size = std::nullopt);

  // Takes the next bytes; false once the bytes taken show that the file is
  // no CNAMES.@@@ (nothing more need be read then).
  bool take(std::string_view bytes);
  // After the last bytes: what they came to.
  CnamesRead finish();

 private:
  bool take_header_byte(unsigned char byte);
  bool take_record();
  bool refuse(std::string why_not);
  std::string cut_reason(std::uint64_t size) const;

  std::optional<std::uint64_t> m_size;
  std::uint64_t m_bytes = 0;        // bytes taken
  std::size_t m_record_length = 0;  // once the header is read
  std::string m_header;
  std::string m_record;         // the fields read of the current record
  std::size_t m_in_record = 0;  // bytes of the current record taken
  std::vector<Conference> m_conferences;
  std::string m_why_not;
};

// `bytes` read as a CNAMES.@@@.
CnamesRead read_cnames(std::string_view bytes);

}  // namespace veldrix
