/*
 * Turns the bytes of a conference file, handed over in pieces, into a list of conferences or one
 * reason why they are none. The first two bytes give the record length; after that, bytes are
 * gathered record by record, and each full record is checked and then turned into a conference. A
 * refusal drops what was gathered and sticks, so later pieces are turned away and the result
 * carries the first reason. The result is asked for once, after the last piece, because it moves
 * the gathered data out.
 */
#include "lists/cnames.h"

#include <algorithm>
#include <utility>

#include "lists/text_list.h"

namespace veldrix {

namespace {

constexpr std::size_t k_header_size = 2;

// A path field of the record: where it stands, how long it is, and how a
// note names it.
struct PathField {
  std::size_t offset;
  std::size_t size;
  const char* name;
};

constexpr std::size_t k_name_offset = 0;
constexpr std::size_t k_name_size = 14;
constexpr PathField k_public_upload{156, 29, "public upload DIR"};
constexpr PathField k_private_upload{212, 29, "private upload DIR"};
constexpr PathField k_dir_lst{482, 33, "DIR.LST"};

// Every field here is checked for control bytes, though only three of them are kept. The fields do
// not all touch: bytes 155 and 211 belong to none, so an offset cannot be worked out by adding up
// the sizes before it.
constexpr PathField k_path_fields[] = {
    {27, 32, "messages file"},
    {59, 32, "users' menu"},
    {91, 32, "sysops' menu"},
    {123, 32, "conference news"},
    k_public_upload,
    {185, 26, "public upload folder"},
    k_private_upload,
    {241, 26, "private upload folder"},
    {267, 29, "doors menu"},
    {296, 33, "DOORS.LST"},
    {329, 29, "bulletins menu"},
    {358, 33, "BLT.LST"},
    {391, 29, "scripts menu"},
    {420, 33, "SCRIPT.LST"},
    {453, 29, "directories menu"},
    k_dir_lst,
    {515, 33, "DLPATH.LST"},
};

// The last field of the table, 33 bytes long, starts where the DIR.LST field ends: 482 + 33 + 33 =
// 548, so the bytes kept of a record cover every field.
static_assert(k_dir_lst.offset + k_dir_lst.size + 33 ==
              k_conference_record_min);

bool printable(unsigned char byte) {
  return (byte >= 32 && byte <= 126) || byte >= 128;
}

// A fixed field's text: up to its first NUL.
std::string_view field_text(std::string_view record, std::size_t offset,
                            std::size_t size) {
  // `substr` throws when the offset lies past the end, so a record must be at least 548 bytes
  // here, which the length check on the header ensures.
  std::string_view field = record.substr(offset, size);
  // Without a NUL, `find` gives `npos` and the whole field is its text.
  return field.substr(0, field.find('\0'));
}

// A path: the field's text without the spaces after it.
std::string path_of(std::string_view record, const PathField& field) {
  std::string_view text = field_text(record, field.offset, field.size);
  const std::size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view()
                                                   : text.substr(0, end + 1));
}

std::string plural(std::uint64_t count, const char* one, const char* more) {
  return std::to_string(count) + " " + (count == 1 ? one : more);
}

}  // namespace

CnamesReader::CnamesReader(std::optional<std::uint64_t> size) : m_size(size) {}

// A reason that is not empty is what marks the reader as refused, so `why_not` must never be
// empty. Returns false so that callers can pass it straight on.
bool CnamesReader::refuse(std::string why_not) {
  m_why_not = std::move(why_not);
  m_conferences.clear();
  m_record.clear();
  return false;
}

std::string CnamesReader::cut_reason(std::uint64_t size) const {
  // Conferences count from 0, so the number of whole records is also the number of the one cut
  // short: 1097 bytes at 548 a record give 1095 / 548 = 1, conference 1.
  const std::uint64_t records =
      (size - k_header_size) / static_cast<std::uint64_t>(m_record_length);
  return "it ends inside the record of conference " + std::to_string(records) +
         ": its " + plural(size, "byte is", "bytes are") +
         " not 2 and whole records of " + std::to_string(m_record_length) +
         " bytes";
}

bool CnamesReader::take_header_byte(unsigned char byte) {
  m_header += static_cast<char>(byte);
  if (m_header.size() < k_header_size) {
    return true;
  }
  // Low byte first: 0x24 0x02 is 36 + 2 * 256 = 548. The casts to unsigned keep a byte of 128 or
  // more from turning negative.
  m_record_length =
      static_cast<unsigned char>(m_header[0]) |
      (static_cast<std::size_t>(static_cast<unsigned char>(m_header[1])) << 8);
  if (m_record_length < k_conference_record_min) {
    return refuse("its record length is " + std::to_string(m_record_length) +
                  " bytes, and a conference record has at least " +
                  std::to_string(k_conference_record_min));
  }
  // With the size known, a file that cannot be whole is refused before any record is read; without
  // it, `take_record` and `finish` find the same faults later.
  if (m_size) {
    const std::uint64_t body = *m_size - k_header_size;
    if (body == 0) {
      return refuse("it holds no conference record");
    }
    if (body % m_record_length != 0) {
      return refuse(cut_reason(*m_size));
    }
    if (body / m_record_length > k_conference_records_max) {
      return refuse("it holds more than 65,535 conference records");
    }
  }
  m_record.reserve(k_conference_record_min);
  return true;
}

bool CnamesReader::take_record() {
  const std::string_view record = m_record;
  const auto number = static_cast<std::uint32_t>(m_conferences.size());
  // Numbers run from 0 to 65,534, so a record that would get number 65,535 is one too many.
  if (number >= k_conference_records_max) {
    return refuse("it holds more than 65,535 conference records");
  }
  for (const PathField& field : k_path_fields) {
    const std::string_view text = field_text(record, field.offset, field.size);
    const auto bad = std::find_if(text.begin(), text.end(), [](char c) {
      return !printable(static_cast<unsigned char>(c));
    });
    if (bad != text.end()) {
      // The position is counted within the field, not within the record or the file.
      const ControlByte control{static_cast<std::uint64_t>(bad - text.begin()),
                                static_cast<unsigned char>(*bad)};
      return refuse("the " + std::string(field.name) + " path of conference " +
                    std::to_string(number) + " holds " +
                    control_byte_text(control));
    }
  }
  Conference conference;
  conference.number = number;
  const std::string_view name = field_text(record, k_name_offset, k_name_size);
  // For a name that is empty or all spaces, `npos + 1` wraps to 0 and the name comes out empty.
  // The name is not among the checked path fields, so it may hold control bytes.
  conference.name.assign(name.substr(0, name.find_last_not_of(' ') + 1));
  conference.dir_lst = path_of(record, k_dir_lst);
  conference.public_upload = path_of(record, k_public_upload);
  conference.private_upload = path_of(record, k_private_upload);
  m_conferences.push_back(std::move(conference));
  m_record.clear();
  return true;
}

bool CnamesReader::take(std::string_view bytes) {
  if (!m_why_not.empty()) {
    return false;
  }
  m_bytes += bytes.size();
  while (!bytes.empty()) {
    // Zero stands for a header not yet complete. A file that itself gives a length of 0 is refused
    // as below 548, so it does not come back here.
    if (m_record_length == 0) {
      if (!take_header_byte(static_cast<unsigned char>(bytes.front()))) {
        return false;
      }
      bytes.remove_prefix(1);
      continue;
    }
    const std::size_t part =
        std::min(bytes.size(), m_record_length - m_in_record);
    // Only the first 548 bytes of a record are stored. In records of 700 bytes the other 152 are
    // counted in `m_in_record` and dropped.
    if (m_in_record < k_conference_record_min) {
      const std::size_t kept =
          std::min(part, k_conference_record_min - m_in_record);
      m_record.append(bytes.substr(0, kept));
    }
    m_in_record += part;
    bytes.remove_prefix(part);
    if (m_in_record == m_record_length) {
      m_in_record = 0;
      if (!take_record()) {
        return false;
      }
    }
  }
  return true;
}

CnamesRead CnamesReader::finish() {
  if (m_why_not.empty()) {
    if (m_record_length == 0) {
      refuse("it is too short to give its record length");
    } else if (m_in_record != 0) {
      // Reached when the size was not given beforehand or did not match the bytes taken; the count
      // of bytes taken stands in for it.
      refuse(cut_reason(m_bytes));
    } else if (m_conferences.empty()) {
      refuse("it holds no conference record");
    }
  }
  CnamesRead read;
  read.conferences = std::move(m_conferences);
  read.why_not = std::move(m_why_not);
  return read;
}

CnamesRead read_cnames(std::string_view bytes) {
  CnamesReader reader(bytes.size());
  // The returned false can be ignored, since `finish` reports the refusal.
  reader.take(bytes);
  return reader.finish();
}

}  // namespace veldrix
