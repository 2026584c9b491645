// Reads arbitrary bytes as a CNAMES.@@@, handed over in pieces of chosen
// sizes, with its size told beforehand or not, and compares the result with
// a model of the format of our own: two bytes of record length (at least
// 548), then one or more whole records (at most 65,535), each of whose
// seventeen path fields holds only bytes 32-126 and 128-255 up to its first
// NUL. Checked:
//   - the conferences, in order, with their numbers, names, DIR.LSTs and
//     upload DIRs (each up to its NUL, without the spaces after it), are
//     the model's, or there are none when the model refuses the file;
//   - a reason is given exactly then;
//   - a reader told the size beforehand comes to the same (its reason may
//     name another fault of the same file: it sees the cut first).
//
// Input layout:
//   byte 0     bits 0-2: number of piece sizes; bit 3: the payload builds
//              the file (below); bit 4: the reader is told the size
//   then       one byte per piece size
//   rest       the payload. Built, its first byte adds to a record length
//              of 548, the second (modulo 8, plus one) gives the number of
//              records, the third cuts that many bytes off the end; then
//              come edits of the records, each two bytes of offset (little
//              endian, modulo the records' size), a length byte and as
//              many bytes, written over the NULs the records start with.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos_lines.h"
#include "fuzz_check.h"
#include "lists/cnames.h"

namespace {

using veldrix::fuzz::compare;

constexpr std::size_t k_min_record = 548;

struct Field {
  std::size_t offset;
  std::size_t size;
};
constexpr Field k_paths[] = {
    {27, 32},  {59, 32},  {91, 32},  {123, 32}, {156, 29}, {185, 26},
    {212, 29}, {241, 26}, {267, 29}, {296, 33}, {329, 29}, {358, 33},
    {391, 29}, {420, 33}, {453, 29}, {482, 33}, {515, 33}};

FUZZ_NO_COVERAGE std::string built_file(std::string_view payload) {
  if (payload.size() < 3) {
    return std::string(payload);
  }
  const std::size_t length =
      k_min_record + static_cast<unsigned char>(payload[0]);
  const std::size_t records = static_cast<unsigned char>(payload[1]) % 8 + 1;
  const std::size_t cut = static_cast<unsigned char>(payload[2]);
  std::string body(length * records, '\0');
  std::string_view edits = payload.substr(3);
  while (edits.size() >= 3) {
    const std::size_t at =
        (static_cast<unsigned char>(edits[0]) |
         static_cast<std::size_t>(static_cast<unsigned char>(edits[1])) << 8) %
        body.size();
    const std::size_t count = std::min<std::size_t>(
        static_cast<unsigned char>(edits[2]), edits.size() - 3);
    for (std::size_t i = 0; i < count && at + i < body.size(); ++i) {
      body[at + i] = edits[3 + i];
    }
    edits.remove_prefix(3 + count);
  }
  std::string file{static_cast<char>(length & 0xFF),
                   static_cast<char>(length >> 8)};
  file += body;
  file.resize(file.size() - std::min(cut, file.size()));
  return file;
}

bool printable(unsigned char byte) {
  return (byte >= 32 && byte <= 126) || byte >= 128;
}

std::string_view up_to_nul(std::string_view record, Field field) {
  const std::string_view text = record.substr(field.offset, field.size);
  return text.substr(0, text.find('\0'));
}

std::string path(std::string_view record, Field field) {
  std::string text(up_to_nul(record, field));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The conferences as the model reads them, each as one line of text; none
// when the file is refused.
FUZZ_NO_COVERAGE std::optional<std::vector<std::string>> model(
    std::string_view file) {
  if (file.size() < 2) {
    return std::nullopt;
  }
  const std::size_t length =
      static_cast<unsigned char>(file[0]) |
      static_cast<std::size_t>(static_cast<unsigned char>(file[1])) << 8;
  const std::string_view body = file.substr(2);
  if (length < k_min_record || body.empty() || body.size() % length != 0 ||
      body.size() / length > 65535) {
    return std::nullopt;
  }
  std::vector<std::string> conferences;
  for (std::size_t at = 0; at < body.size(); at += length) {
    const std::string_view record = body.substr(at, length);
    for (const Field field : k_paths) {
      for (const char c : up_to_nul(record, field)) {
        if (!printable(static_cast<unsigned char>(c))) {
          return std::nullopt;
        }
      }
    }
    std::string name(up_to_nul(record, {0, 14}));
    name.erase(name.find_last_not_of(' ') + 1);
    conferences.push_back(std::to_string(conferences.size()) + "|" + name +
                          "|" + path(record, {482, 33}) + "|" +
                          path(record, {156, 29}) + "|" +
                          path(record, {212, 29}));
  }
  return conferences;
}

veldrix::CnamesRead read(const std::string& file, std::string_view sizes,
                         bool told) {
  veldrix::CnamesReader reader(told ? std::optional<std::uint64_t>(file.size())
                                    : std::nullopt);
  veldrix::fuzz::feed_in_pieces(
      file, sizes, [&](std::string_view piece) { return reader.take(piece); });
  return reader.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::optional<veldrix::fuzz::PiecedInput> input =
      veldrix::fuzz::pieced_input(data, size, 0);
  if (!input) {
    return 0;
  }
  const auto [layout, sizes, payload] = *input;
  const std::string file =
      (layout & 8u) != 0 ? built_file(payload) : std::string(payload);

  const veldrix::CnamesRead got = read(file, sizes, (layout & 16u) != 0);
  const std::optional<std::vector<std::string>> expected = model(file);
  FUZZ_REQUIRE(got.why_not.empty() == expected.has_value(),
               "refused exactly when the model refuses", got.why_not);
  std::vector<std::string> lines;
  for (const veldrix::Conference& c : got.conferences) {
    lines.push_back(std::to_string(c.number) + "|" + c.name + "|" + c.dir_lst +
                    "|" + c.public_upload + "|" + c.private_upload);
  }
  const std::vector<std::string> none;
  veldrix::fuzz::require_same_texts("number of conferences", "conference",
                                    expected ? *expected : none, lines);
  const veldrix::CnamesRead other = read(file, {}, (layout & 16u) == 0);
  FUZZ_REQUIRE(other.why_not.empty() == got.why_not.empty() &&
                   other.conferences.size() == got.conferences.size(),
               "told the size or not, the same",
               compare(got.why_not, other.why_not));
  return 0;
}
