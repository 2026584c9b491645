#include "lists/pcboard_dat.h"

#include <utility>

#include "values/text.h"

namespace veldrix {

PcboardDatReader::PcboardDatReader()
    : m_lines([this](const TextLine& line) { return take_line(line); }) {}

bool PcboardDatReader::take_line(const TextLine& line) {
  m_lines_read = line.number;
  if (line.number == 1) {
    m_is_pcboard_dat =
        !line.too_long && line.bytes.starts_with(k_pcboard_dat_mark);
    return m_is_pcboard_dat;
  }
  if (line.number < k_conference_file_line) {
    return true;
  }
  m_have_line = true;
  m_line_too_long = line.too_long;
  m_conference_file = text_view::trim_left(text_view::trim_right(line.bytes));
  return false;
}

PcboardDatRead PcboardDatReader::finish() {
  // A last line without a line end reaches `take_line` only through this call, so it comes before
  // the fields are looked at.
  m_lines.finish();
  PcboardDatRead read;
  read.is_pcboard_dat = m_is_pcboard_dat;
  if (!m_is_pcboard_dat) {
    return read;
  }
  const std::string which = "line " + std::to_string(k_conference_file_line) +
                            ", which names the conference file,";
  if (!m_have_line) {
    read.why_not = "it has " + std::to_string(m_lines_read) +
                   (m_lines_read == 1 ? " line" : " lines") + ", and " + which +
                   " is missing";
  } else if (m_line_too_long) {
    read.why_not = "its " + which + " is longer than 32,766 bytes";
  } else if (m_conference_file.empty()) {
    read.why_not = "its " + which + " is empty";
  } else {
    read.conference_file = std::move(m_conference_file);
  }
  return read;
}

PcboardDatRead read_pcboard_dat(std::string_view bytes) {
  PcboardDatReader reader;
  reader.take(bytes);
  return reader.finish();
}

}  // namespace veldrix
