#include "lists/pcboard_dat.h"

#include <gtest/gtest.h>

#include <string>

namespace veldrix {
namespace {

// A PCBOARD.DAT of `lines` lines whose line 31 is `line31`.
std::string pcboard_dat(
    std::string_view line31, int lines = 40,
    std::string_view first = "*** PCBoard Version 15.0 data file ***") {
  std::string bytes = std::string(first) + "\r\n";
  for (int number = 2; number <= lines; ++number) {
    bytes += number == 31 ? std::string(line31) : std::string("-1");
    bytes += "\r\n";
  }
  return bytes;
}

TEST(ReadPcboardDat, LineThirtyOneNamesTheConferenceFile) {
  struct Row {
    const char* name;
    std::string bytes;
    bool is_pcboard_dat;
    std::string conference_file;
    std::string why_not;
  };
  const Row rows[] = {
      {"as the board writes it", pcboard_dat("C:\\PCB\\MAIN\\CNAMES"), true,
       "C:\\PCB\\MAIN\\CNAMES", ""},
      {"spaces around it go", pcboard_dat("  C:\\PCB\\CNAMES  "), true,
       "C:\\PCB\\CNAMES", ""},
      {"line 31 the last, without a line end",
       pcboard_dat("C:\\CNAMES", 31).substr(0, 40 + 29 * 4 + 9), true,
       "C:\\CNAMES", ""},
      {"LF line ends", "*** PCBoard\n" + std::string(29, '\n') + "C:\\X\n",
       true, "C:\\X", ""},
      {"too short", pcboard_dat("C:\\CNAMES", 30), true, "",
       "it has 30 lines, and line 31, which names the conference file, is "
       "missing"},
      {"only its first line", "*** PCBoard", true, "",
       "it has 1 line, and line 31, which names the conference file, is "
       "missing"},
      {"line 31 empty", pcboard_dat("   "), true, "",
       "its line 31, which names the conference file, is empty"},
      {"line 31 too long", pcboard_dat(std::string(40000, 'C')), true, "",
       "its line 31, which names the conference file, is longer than 32,766 "
       "bytes"},
      // The first line ends at byte 40, each line after it takes 4.
      {"a Ctrl-Z before line 31",
       pcboard_dat("C:\\CNAMES").replace(60, 1, "\x1a"), true, "",
       "it has 6 lines, and line 31, which names the conference file, is "
       "missing"},
      {"another first line", pcboard_dat("C:\\CNAMES", 40, "** PCBoard"), false,
       "", ""},
      {"the mark in small letters",
       pcboard_dat("C:\\CNAMES", 40, "*** PCBOARD"), false, "", ""},
      {"a text list", "C:\\PCB\\DIR1\r\n", false, "", ""},
      {"nothing", "", false, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const PcboardDatRead read = read_pcboard_dat(row.bytes);
    EXPECT_EQ(read.is_pcboard_dat, row.is_pcboard_dat);
    EXPECT_EQ(read.conference_file, row.conference_file);
    EXPECT_EQ(read.why_not, row.why_not);
  }
}

TEST(PcboardDatReader, NeedsNoMoreThanLineThirtyOne) {
  PcboardDatReader reader;
  const std::string bytes = pcboard_dat("C:\\CNAMES");
  const std::size_t line32 = bytes.find("-1", bytes.find("C:\\CNAMES"));
  EXPECT_TRUE(reader.take(std::string_view(bytes).substr(0, 20)));
  EXPECT_FALSE(reader.take(std::string_view(bytes).substr(20, line32 - 20)));
  EXPECT_EQ(reader.finish().conference_file, "C:\\CNAMES");

  PcboardDatReader other;
  // A first line without the mark settles the matter at once.
  EXPECT_FALSE(other.take("C:\\PCB\\DIR1\r\n"));
  EXPECT_FALSE(other.finish().is_pcboard_dat);
}

}  // namespace
}  // namespace veldrix
