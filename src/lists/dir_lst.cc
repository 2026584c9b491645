/*
 * Collects the paths named in the fixed-size records of a DIR.LST, from bytes handed over in
 * pieces. Whole records are checked straight from the piece they came in, and a record split
 * between pieces is put together in `m_partial` first. The first fault drops the paths gathered
 * and turns away all later bytes. Whether the size fits and whether a path was found at all can
 * only be told at the end, so `finish` must follow the last piece; it moves the paths out.
 */
#include "lists/dir_lst.h"

#include <algorithm>
#include <utility>

#include "lists/text_list.h"

namespace veldrix {

namespace {

bool printable(unsigned char byte) {
  return (byte >= 32 && byte <= 126) || byte >= 128;
}

// The path field without the spaces and NULs that pad it.
std::string_view path_field(std::string_view record) {
  std::string_view path = record.substr(0, k_dir_lst_path_size);
  // The length 2 is needed for the NUL to count as one of the characters. Only padding at the end
  // goes: a NUL in the middle of a path stays and is refused as a control byte.
  const std::size_t end = path.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string_view::npos ? std::string_view()
                                       : path.substr(0, end + 1);
}

}  // namespace

// An empty file is not sized here, while `finish` reports it as naming no FileDir rather than as a
// wrong size.
bool dir_lst_sized(std::uint64_t size) {
  return size > 0 && size % k_dir_lst_record_size == 0;
}

bool DirLstReader::refuse(DirLstFault fault, std::string why_not) {
  m_fault = fault;
  m_why_not = std::move(why_not);
  m_entries.clear();
  m_partial.clear();
  return false;
}

bool DirLstReader::take_record(std::string_view record) {
  // Counted up first, so records are numbered from 1 in the reasons given.
  const std::string number = std::to_string(++m_records);
  if (m_records > k_dir_lst_max_records) {
    return refuse(DirLstFault::too_many,
                  "it has more than 65,536 records, the most a DIR.LST has");
  }
  // Looks at the whole record and comes before the other checks, so a CR or LF in the path or the
  // sort byte is reported as a line end and not as a bad byte there.
  const std::size_t line_end = record.find_first_of("\r\n");
  if (line_end != std::string_view::npos) {
    return refuse(DirLstFault::line_end,
                  "record " + number + " holds " +
                      (record[line_end] == '\r' ? "a CR" : "an LF") +
                      " (at its byte " + std::to_string(line_end + 1) + ")");
  }
  const auto sort = static_cast<unsigned char>(record[k_dir_lst_sort_offset]);
  if (sort > k_dir_lst_last_sort) {
    return refuse(DirLstFault::sort_byte,
                  "the sort byte of record " + number + " is " +
                      std::to_string(sort) + ", where a DIR.LST has 0 to " +
                      std::to_string(k_dir_lst_last_sort));
  }
  const std::string_view path = path_field(record);
  const auto bad = std::find_if(path.begin(), path.end(), [](char c) {
    return !printable(static_cast<unsigned char>(c));
  });
  if (bad != path.end()) {
    const ControlByte control{static_cast<std::uint64_t>(bad - path.begin()),
                              static_cast<unsigned char>(*bad)};
    return refuse(DirLstFault::path_byte, "the path of record " + number +
                                              " holds " +
                                              control_byte_text(control));
  }
  // A record with an empty path is no fault; it still counts as a record but adds no entry.
  if (!path.empty()) {
    m_entries.emplace_back(path);
  }
  return true;
}

bool DirLstReader::take(std::string_view bytes) {
  if (m_fault != DirLstFault::none) {
    return false;
  }
  m_bytes += bytes.size();
  // Completes the record left over from the piece before. After 200 bytes, two records of 96 are
  // done and 8 bytes wait, so the next piece first gives up to 88.
  if (!m_partial.empty()) {
    const std::size_t wanted = k_dir_lst_record_size - m_partial.size();
    const std::size_t part = std::min(wanted, bytes.size());
    m_partial.append(bytes.substr(0, part));
    bytes.remove_prefix(part);
    if (m_partial.size() < k_dir_lst_record_size) {
      return true;
    }
    if (!take_record(m_partial)) {
      return false;
    }
    m_partial.clear();
  }
  while (bytes.size() >= k_dir_lst_record_size) {
    if (!take_record(bytes.substr(0, k_dir_lst_record_size))) {
      return false;
    }
    bytes.remove_prefix(k_dir_lst_record_size);
  }
  // Fewer than 96 bytes are left here, possibly none, which leaves `m_partial` empty for the next
  // piece.
  m_partial.assign(bytes);
  return true;
}

DirLstRead DirLstReader::finish() {
  if (m_fault == DirLstFault::none) {
    if (m_bytes == 0) {
      m_fault = DirLstFault::no_filedir;
      m_why_not = "it is empty";
    } else if (!m_partial.empty()) {
      // Goes through `refuse` so that paths from the whole records before the cut are not handed
      // out.
      refuse(DirLstFault::size,
             "its size, " + std::to_string(m_bytes) +
                 " bytes, is no whole number of 96-byte records");
    } else if (m_entries.empty()) {
      m_fault = DirLstFault::no_filedir;
      m_why_not = "no record names a FileDir";
    }
  }
  DirLstRead read;
  read.entries = std::move(m_entries);
  read.fault = m_fault;
  read.why_not = std::move(m_why_not);
  return read;
}

DirLstRead read_dir_lst(std::string_view bytes) {
  DirLstReader reader;
  reader.take(bytes);
  return reader.finish();
}

}  // namespace veldrix
