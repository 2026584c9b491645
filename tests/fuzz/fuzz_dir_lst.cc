// Reads arbitrary bytes as a DIR.LST, handed over in pieces of chosen sizes,
// and compares the result with a model of the record rules of our own:
// records of 96 bytes; none may hold a CR or an LF, each sort byte (the
// last) is 0 to 4, each path field (the first 30 bytes) without the spaces
// and NULs at its end holds only bytes 32-126 and 128-255; at most 65,536
// records; an empty path field gives no entry, and without any entry there
// is no FileDir. Checked:
//   - the rule broken, and the entries, are the model's;
//   - a reason is given exactly when a rule is broken;
//   - every entry is a path as the model gives it: 1 to 30 printable bytes,
//     not ending in a space.
//
// Input layout:
//   byte 0     bits 0-2: number of piece sizes; bit 3: the payload is a
//              list of records to build (below), not the file itself
//   then       one byte per piece size
//   rest       the payload. Built, it is a series of items, each a length
//              byte L (taken modulo 40), L bytes of path, a pad byte (even:
//              spaces, odd: NULs) and the sort byte; each makes one record
//              whose other fields are ordinary text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos_lines.h"
#include "fuzz_check.h"
#include "lists/dir_lst.h"

namespace {

using veldrix::DirLstFault;
using veldrix::fuzz::escaped;

constexpr std::size_t k_record = 96;

FUZZ_NO_COVERAGE std::string built_records(std::string_view items) {
  std::string file;
  while (!items.empty()) {
    const std::size_t length = std::min<std::size_t>(
        static_cast<unsigned char>(items[0]) % 40, items.size() - 1);
    std::string path(items.substr(1, length));
    items.remove_prefix(1 + length);
    const char pad =
        !items.empty() && (static_cast<unsigned char>(items[0]) & 1u) != 0
            ? '\0'
            : ' ';
    const char sort = items.size() > 1 ? items[1] : '\0';
    items.remove_prefix(std::min<std::size_t>(2, items.size()));
    path.resize(30, pad);
    std::string record = path.substr(0, 30);
    record += std::string("C:\\PCB\\FILES\\").append(17, ' ');
    record += std::string("Files of the area").append(18, ' ');
    record += sort;
    file += record;
  }
  return file;
}

bool printable(unsigned char byte) {
  return (byte >= 32 && byte <= 126) || byte >= 128;
}

struct Model {
  DirLstFault fault = DirLstFault::none;
  std::vector<std::string> entries;
};

FUZZ_NO_COVERAGE Model model(std::string_view file) {
  Model m;
  const std::size_t records = file.size() / k_record;
  for (std::size_t r = 0; r < records; ++r) {
    if (r == veldrix::k_dir_lst_max_records) {
      return {DirLstFault::too_many, {}};
    }
    const std::string_view record = file.substr(r * k_record, k_record);
    if (record.find('\r') != std::string_view::npos ||
        record.find('\n') != std::string_view::npos) {
      return {DirLstFault::line_end, {}};
    }
    if (static_cast<unsigned char>(record[95]) > 4) {
      return {DirLstFault::sort_byte, {}};
    }
    std::size_t end = 30;
    while (end > 0 && (record[end - 1] == ' ' || record[end - 1] == '\0')) {
      --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
      if (!printable(static_cast<unsigned char>(record[i]))) {
        return {DirLstFault::path_byte, {}};
      }
    }
    if (end > 0) {
      m.entries.emplace_back(record.substr(0, end));
    }
  }
  if (file.size() % k_record != 0) {
    return {DirLstFault::size, {}};
  }
  if (m.entries.empty()) {
    m.fault = DirLstFault::no_filedir;
  }
  return m;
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
      (layout & 8u) != 0 ? built_records(payload) : std::string(payload);

  veldrix::DirLstReader reader;
  veldrix::fuzz::feed_in_pieces(
      file, sizes, [&](std::string_view piece) { return reader.take(piece); });
  const veldrix::DirLstRead read = reader.finish();
  const Model expected = model(file);

  FUZZ_REQUIRE(read.fault == expected.fault, "the rule broken",
               std::to_string(static_cast<int>(expected.fault)) +
                   " expected, " +
                   std::to_string(static_cast<int>(read.fault)) +
                   " got: " + read.why_not);
  FUZZ_REQUIRE(read.why_not.empty() == (read.fault == DirLstFault::none),
               "a reason exactly when a rule is broken", read.why_not);
  veldrix::fuzz::require_same_texts("number of entries", "entry",
                                    expected.entries, read.entries);
  for (const std::string& entry : read.entries) {
    FUZZ_REQUIRE(!entry.empty() && entry.size() <= 30 && entry.back() != ' ',
                 "an entry is a path", escaped(entry));
  }
  return 0;
}
