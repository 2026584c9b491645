/*
 * Decides whether a list file is a binary DIR.LST or a text list, and hands its entries to the
 * caller's function one by one. `each_list_entry` first tries the binary form: the file's size is
 * checked, then its raw bytes go through a `DirLstReader`, which cuts them into records and
 * collects their paths. The first breach of the form makes the reader refuse for good, and the
 * list is then read line by line as text. No entry is handed on before the whole file has passed
 * as a DIR.LST, so the two readings never mix.
 */
#include "run/dir_lst.h"

#include <algorithm>
#include <utility>

#include "files/channels.h"
#include "reports/notes.h"
#include "values/text.h"

namespace veldrix {

namespace {

// Taking an unsigned char matters: where char is signed, the code page's letters would arrive as
// negative numbers and fail both ranges.
bool printable(unsigned char byte) {
  return (byte >= 32 && byte <= 126) || byte >= 128;
}

// The path field without the spaces and NULs that pad it.
std::string_view path_field(std::string_view record) {
  std::string_view path = record.substr(0, k_dir_lst_path_size);
  // The set of padding bytes is given its length, since its NUL would otherwise end it after the
  // space. Only the end is trimmed: spaces in front stay part of the path, and a NUL with text
  // after it stays too and is refused later as unprintable.
  const std::size_t end = path.find_last_not_of(std::string_view(" \0", 2));
  return end == std::string_view::npos ? std::string_view()
                                       : path.substr(0, end + 1);
}

}  // namespace

bool dir_lst_size_fits(std::uint64_t size) {
  // Zero needs its own test, as it divides evenly by the record size.
  return size > 0 && size % k_dir_lst_record_size == 0 &&
         size / k_dir_lst_record_size <= k_dir_lst_max_records;
}

// Expects exactly one whole record, since the sort byte is read at offset 95 without a length
// check. Records with empty paths count towards the cap too, and it is the 65537th that is
// refused.
bool DirLstReader::take_record(std::string_view record) {
  if (++m_records > k_dir_lst_max_records ||
      record.find_first_of("\r\n") != std::string_view::npos ||
      static_cast<unsigned char>(record[k_dir_lst_sort_offset]) >
          k_dir_lst_last_sort) {
    return false;
  }
  const std::string_view path = path_field(record);
  if (!std::all_of(path.begin(), path.end(),
                   [](char c) { return printable(c); })) {
    return false;
  }
  if (!path.empty()) {
    // Stores a copy, because the view points into the caller's piece or into `m_partial`, and both
    // change before `finish`.
    m_entries.emplace_back(path);
  }
  return true;
}

bool DirLstReader::take(std::string_view bytes) {
  if (m_refused) {
    return false;
  }
  // A record begun in an earlier piece is completed first, which keeps the paths in file order.
  // With 8 bytes held over, the next 88 complete it.
  if (!m_partial.empty()) {
    const std::size_t wanted = k_dir_lst_record_size - m_partial.size();
    const std::size_t part = std::min(wanted, bytes.size());
    m_partial.append(bytes.substr(0, part));
    bytes.remove_prefix(part);
    if (m_partial.size() < k_dir_lst_record_size) {
      // The piece was too short to finish the record, so nothing speaks against the file yet.
      return true;
    }
    if (!take_record(m_partial)) {
      m_refused = true;
      return false;
    }
    m_partial.clear();
  }
  while (bytes.size() >= k_dir_lst_record_size) {
    if (!take_record(bytes.substr(0, k_dir_lst_record_size))) {
      m_refused = true;
      return false;
    }
    bytes.remove_prefix(k_dir_lst_record_size);
  }
  // Keeps the tail of the piece, always less than one record; an empty tail leaves `m_partial`
  // empty, as `finish` requires.
  m_partial.assign(bytes);
  return true;
}

// Leftover bytes mean the length was no whole number of records. The paths are moved out, so this
// is to be called once, at the end.
std::optional<std::vector<std::string>> DirLstReader::finish() {
  if (m_refused || !m_partial.empty() || m_entries.empty()) {
    return std::nullopt;
  }
  return std::move(m_entries);
}

std::optional<std::vector<std::string>> read_dir_lst(std::string_view bytes) {
  DirLstReader reader;
  // The result can be ignored, because a refusal is remembered and `finish` then gives none.
  reader.take(bytes);
  return reader.finish();
}

namespace {

// The FileDirs of the list on its channel when the list is a conference's
// DIR.LST; none when it is a text list. The list is read as it lies on the
// disk, before any line of it is read, and read once: the records are few.
std::optional<std::vector<std::string>> dir_lst_entries(
    Os& os, Channels& channels, int channel, std::string_view list_path) {
  // The size alone rules out many text lists before any byte is read.
  if (!dir_lst_size_fits(channels.opened_status(channel).size)) {
    return std::nullopt;
  }
  DirLstReader reader;
  if (!channels.read_raw(channel, [&](std::string_view bytes) {
        return reader.take(bytes);
      })) {
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> entries = reader.finish();
  if (entries) {
    note(os, "the list " + quoted(list_path) +
                 " is read as a DIR.LST, the board's list of file "
                 "areas: " +
                 std::to_string(entries->size()) +
                 (entries->size() == 1 ? " FileDir" : " FileDirs"));
  }
  return entries;
}

}  // namespace

bool each_list_entry(Os& os, Channels& channels, int channel,
                     std::string_view list_path,
                     const std::function<bool(const Text&)>& take) {
  // These entries are passed on as stored, with any spaces in front, while text lines are trimmed
  // on both sides.
  if (const std::optional<std::vector<std::string>> entries =
          dir_lst_entries(os, channels, channel, list_path)) {
    for (const std::string& entry : *entries) {
      if (!take(Text(entry))) {
        return false;
      }
    }
    return true;
  }
  Text line;
  while (!channels.at_end(channel)) {
    channels.read_line(channel, line);
    const std::string_view entry =
        text_view::trim_left(text_view::trim_right(line.view()));
    // An empty line is skipped without calling `take`, so it cannot end the loop.
    if (!entry.empty() && !take(Text(entry))) {
      return false;
    }
  }
  return true;
}

}  // namespace veldrix
