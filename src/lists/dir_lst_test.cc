/*
 * Pins down how the bytes of a DIR.LST are read: which paths come out, which rule a near miss
 * breaks and in what words it is told. `record` builds one 96-byte record, and the tests join such
 * records, cut them or spoil single bytes of them. The tables go through `read_dir_lst` in one
 * piece; later tests drive `DirLstReader` by hand to cover split records, the early stop and the
 * cap on records.
 */
#include "lists/dir_lst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrix {
namespace {

// One record as the layout has it: the FileDir's path, the files' folder
// and the description, each padded with `pad`, then the sort byte.
std::string record(std::string_view path, char pad = ' ', char sort = 0,
                   std::string_view description = "Games") {
  std::string bytes;
  // Text longer than its field is cut and shorter text is padded, so the three fields take 30 + 30
  // + 35 = 95 bytes whatever is passed in, and the sort byte lands at offset 95.
  auto field = [&](std::string_view text, std::size_t size) {
    std::string padded(text.substr(0, size));
    padded.resize(size, pad);
    bytes += padded;
  };
  field(path, 30);
  field("C:\\FILES\\", 30);
  field(description, 35);
  bytes += sort;
  return bytes;
}

using Entries = std::vector<std::string>;

TEST(ReadDirLst, RecordsGiveTheirPathsInOrder) {
  struct Row {
    const char* name;
    std::string bytes;
    Entries entries;
  };
  // Built by count, since a NUL in a plain literal would end the string there.
  const std::string nul = std::string(1, '\0');
  const Row rows[] = {
      {"three areas, padded with spaces",
       record("C:\\PCB\\MAIN\\DIR1") + record("C:\\PCB\\MAIN\\DIR2", ' ', 1) +
           record("D:\\dir3", ' ', 4),
       {"C:\\PCB\\MAIN\\DIR1", "C:\\PCB\\MAIN\\DIR2", "D:\\dir3"}},
      {"padded with NULs, or with both",
       record("C:\\DIR1", '\0') + record("C:\\DIR2  " + nul + " ", '\0'),
       {"C:\\DIR1", "C:\\DIR2"}},
      {"empty path fields are skipped",
       record("") + record("C:\\DIR2") + record("", '\0') +
           record(std::string("  ") + nul),
       {"C:\\DIR2"}},
      {"spaces inside and in front are kept, letters of the code page too",
       record(" C:\\MY DIR\\\x81\xFF"),
       {" C:\\MY DIR\\\x81\xFF"}},
      {"a path filling its field",
       record(std::string(30, 'X')),
       {std::string(30, 'X')}},
      {"any bytes but line ends outside the path",
       record("C:\\DIR1", ' ', 0, std::string("a\0\x1A\x7F\t", 5)),
       {"C:\\DIR1"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(row.bytes.size() % 96, 0u);
    const DirLstRead read = read_dir_lst(row.bytes);
    EXPECT_EQ(read.fault, DirLstFault::none);
    EXPECT_EQ(read.why_not, "");
    EXPECT_EQ(read.entries, row.entries);
  }
}

TEST(ReadDirLst, NearMissesSayWhichRuleTheyBreak) {
  // Two sound records, so that a bad one put after them is record 3 and one put before them is
  // record 1.
  const std::string good = record("C:\\DIR1") + record("C:\\DIR2");
  struct Row {
    const char* name;
    std::string bytes;
    DirLstFault fault;
    const char* why_not;
  };
  // Byte positions in the messages count from 1. The description starts at offset 60, so the CR in
  // "a\rb" is at offset 61 and told as byte 62. In the text list the path takes 16 bytes and the
  // spaces 78, which puts the CR at byte 95 and the LF, value 10, in the sort byte's place: the
  // row expects the line end to be told, not the sort byte.
  const Row rows[] = {
      {"empty", "", DirLstFault::no_filedir, "it is empty"},
      {"one byte short", good.substr(0, good.size() - 1), DirLstFault::size,
       "its size, 191 bytes, is no whole number of 96-byte records"},
      {"one byte over", good + " ", DirLstFault::size,
       "its size, 193 bytes, is no whole number of 96-byte records"},
      {"95 bytes", record("C:\\DIR1").substr(0, 95), DirLstFault::size,
       "its size, 95 bytes, is no whole number of 96-byte records"},
      {"a CR in the description", record("C:\\DIR1", ' ', 0, "a\rb") + good,
       DirLstFault::line_end, "record 1 holds a CR (at its byte 62)"},
      {"an LF in the files' folder",
       good + record("C:\\DIR3").replace(40, 1, "\n"), DirLstFault::line_end,
       "record 3 holds an LF (at its byte 41)"},
      {"sort byte 5", good + record("C:\\DIR3", ' ', 5), DirLstFault::sort_byte,
       "the sort byte of record 3 is 5, where a DIR.LST has 0 to 4"},
      {"sort byte '0'", record("C:\\DIR1", ' ', '0'), DirLstFault::sort_byte,
       "the sort byte of record 1 is 48, where a DIR.LST has 0 to 4"},
      {"a tab in a path", record("C:\\DIR\t1"), DirLstFault::path_byte,
       "the path of record 1 holds the control byte 0x09 at byte 7"},
      {"DEL in a path", good + record("C:\\DIR\x7F"), DirLstFault::path_byte,
       "the path of record 3 holds the control byte 0x7F at byte 7"},
      {"a NUL then text in a path", record(std::string("C:\\D\0IR1", 8)),
       DirLstFault::path_byte,
       "the path of record 1 holds the control byte 0x00 at byte 5"},
      {"only empty records", record("") + record("", '\0'),
       DirLstFault::no_filedir, "no record names a FileDir"},
      {"a text list of 96 bytes",
       std::string("C:\\PCB\\MAIN\\DIR1") + std::string(78, ' ') + "\r\n",
       DirLstFault::line_end, "record 1 holds a CR (at its byte 95)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const DirLstRead read = read_dir_lst(row.bytes);
    EXPECT_EQ(read.fault, row.fault);
    EXPECT_EQ(read.why_not, row.why_not);
    // No entries are left even where sound records came before the bad one.
    EXPECT_EQ(read.entries, Entries{});
  }
}

TEST(DirLstReader, PiecesOfAnySizeReadAlike) {
  const std::string bytes =
      record("C:\\DIR1") + record("") + record("C:\\DIR3", '\0', 2);
  const Entries entries{"C:\\DIR1", "C:\\DIR3"};
  // The three records take 288 bytes. Pieces of 95 and 97 bytes shift the split a little each
  // time, 96 never splits a record, and 200 holds two whole records and the start of the third.
  for (std::size_t piece : {1u, 7u, 95u, 96u, 97u, 200u}) {
    SCOPED_TRACE(piece);
    DirLstReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      ASSERT_TRUE(reader.take(std::string_view(bytes).substr(at, piece)));
    }
    EXPECT_EQ(reader.finish().entries, entries);
  }
}

TEST(DirLstReader, StopsAtTheFirstRecordThatIsNotOne) {
  DirLstReader reader;
  EXPECT_TRUE(reader.take(record("C:\\DIR1")));
  const std::string bad = record("C:\\DIR2", ' ', 9);
  // The sort byte is the last of the record, so the first 50 bytes show nothing wrong yet.
  EXPECT_TRUE(reader.take(std::string_view(bad).substr(0, 50)));
  EXPECT_FALSE(reader.take(std::string_view(bad).substr(50)));
  // A refusal lasts: a sound record after it is turned down too.
  EXPECT_FALSE(reader.take(record("C:\\DIR3")));
  const DirLstRead read = reader.finish();
  EXPECT_EQ(read.fault, DirLstFault::sort_byte);
  EXPECT_EQ(read.entries, Entries{});
}

TEST(DirLstSized, PositiveWholeRecords) {
  EXPECT_FALSE(dir_lst_sized(0));
  EXPECT_FALSE(dir_lst_sized(95));
  EXPECT_TRUE(dir_lst_sized(96));
  EXPECT_FALSE(dir_lst_sized(97));
  // One record above the cap still counts as well sized, as the cap is kept by the reader.
  EXPECT_TRUE(dir_lst_sized(96 * 65537));
}

TEST(DirLstReader, AsManyRecordsAsTheCapAndNoMore) {
  // The most a DIR.LST has, the first and the last naming a FileDir, is
  // read whole; one more record is no DIR.LST.
  const std::string first = record("C:\\DIR1");
  const std::string empty = record("");
  const std::string last = record("C:\\LAST");
  for (const std::size_t records :
       {k_dir_lst_max_records, k_dir_lst_max_records + 1}) {
    SCOPED_TRACE(records);
    DirLstReader reader;
    bool taken = reader.take(first);
    // The first and last records are taken outside the loop, so it adds `records` - 2 empty ones:
    // 65534 of them at the cap of 65536.
    for (std::size_t i = 2; i < records && taken; ++i) {
      taken = reader.take(empty);
    }
    taken = taken && reader.take(last);
    const DirLstRead read = reader.finish();
    if (records == k_dir_lst_max_records) {
      EXPECT_TRUE(taken);
      EXPECT_EQ(read.fault, DirLstFault::none);
      EXPECT_EQ(read.entries, (Entries{"C:\\DIR1", "C:\\LAST"}));
    } else {
      EXPECT_FALSE(taken);
      EXPECT_EQ(read.fault, DirLstFault::too_many);
      EXPECT_EQ(read.entries, Entries{});
    }
  }
}

}  // namespace
}  // namespace veldrix
