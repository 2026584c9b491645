/*
 * Checks which bytes TextScan takes for no text and where it says they stand, and which entries
 * TextListReader makes of a list's lines. The scan is tried on whole texts through
 * first_control_byte() and then on one text in three pieces, which shows that its offset and the
 * Ctrl-Z seen carry over from call to call.
 */
#include "lists/text_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrix {
namespace {

TEST(TextScan, ControlBytesButTabAndLineEndsAndThePaddingAreNoText) {
  struct Row {
    const char* name;
    std::string bytes;
    std::optional<std::uint64_t> at;  // the control byte's offset
  };
  const Row rows[] = {
      {"plain lines", "C:\\PCB\\DIR1\r\nDIR2\nDIR3\r", std::nullopt},
      {"a tab", "DIR1\t\r\n", std::nullopt},
      {"code page letters and DEL's neighbours", "\x7E\x80\xFF", std::nullopt},
      {"a NUL", std::string("DIR1\0", 5), 4},
      {"a DEL", "DIR1\x7F", 4},
      {"an escape", "\x1b[2J", 0},
      {"padding after a Ctrl-Z", std::string("DIR1\r\n\x1a\0\0\x1a\r\n", 11),
       std::nullopt},
      {"text after a Ctrl-Z",
       "DIR1\x1a"
       "DIR2",
       std::nullopt},
      {"a NUL before the Ctrl-Z", std::string("A\0\x1a", 3), 1},
      {"a control byte after it", "A\x1a\x01", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<ControlByte> found = first_control_byte(row.bytes);
    ASSERT_EQ(found.has_value(), row.at.has_value());
    if (found) {
      EXPECT_EQ(found->offset, *row.at);
      // The expected value is read from the row's own bytes at the expected offset, so a row need
      // only give the offset.
      EXPECT_EQ(found->value, static_cast<unsigned char>(row.bytes[*row.at]));
    }
  }
}

TEST(TextScan, SaysWhereTheBytesAreAcrossPieces) {
  TextScan scan;
  EXPECT_TRUE(scan.take("ABC"));
  EXPECT_FALSE(scan.line_ends());
  EXPECT_TRUE(scan.take("\x1a"));
  // ABC takes offsets 0 to 2 and the Ctrl-Z 3; the NUL at 4 is padding, so 0x02 at offset 5 is the
  // first control byte, byte 6 counted from 1.
  EXPECT_FALSE(scan.take(std::string("\0\x02", 2)));
  ASSERT_TRUE(scan.control_byte());
  EXPECT_EQ(control_byte_text(*scan.control_byte()),
            "the control byte 0x02 at byte 6");
  // A plain letter is refused too, since a control byte once found is final.
  EXPECT_FALSE(scan.take("x"));
}

TEST(TextListReader, EntriesAreLinesWithoutTheSpacesAround) {
  std::vector<std::string> entries;
  TextListReader reader([&](const TextListEntry& entry) {
    entries.push_back(
        std::to_string(entry.line) + ":" +
        (entry.too_long ? "<too long>" : std::string(entry.name)));
    return true;
  });
  const std::string too_long(40000, 'X');
  EXPECT_TRUE(reader.take("  DIR1  \r\n\r\n    \r\n\tDIR2 \r\n" + too_long +
                          "\r\nDIR3"));
  EXPECT_TRUE(reader.finish());
  EXPECT_EQ(entries, (std::vector<std::string>{"1:DIR1", "4:\tDIR2",
                                               "5:<too long>", "6:DIR3"}));
}

}  // namespace
}  // namespace veldrix
