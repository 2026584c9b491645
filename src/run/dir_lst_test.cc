/*
 * Checks how DIR.LST bytes are told from a text list, using records built in memory. Whole byte
 * strings go through `read_dir_lst`, once with forms that must be accepted and once with forms
 * that miss by a single detail. The reader is then driven directly, to show that the sizes of the
 * pieces do not matter, that a refusal is final and that the cap holds.
 */
#include "run/dir_lst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrix {
namespace {

// One record as the layout has it: the FileDir's path, the files' folder
// and the description, each padded with `pad`, then the sort byte.
std::string record(std::string_view path, char pad = ' ', char sort = 0,
                   std::string_view description = "Games") {
  // The fields fill 30 + 30 + 35 = 95 bytes, so the sort byte lands at offset 95 and the record is
  // 96 bytes long.
  std::string bytes;
  auto field = [&](std::string_view text, std::size_t size) {
    // Text too long for its field is cut and shorter text is padded, so a row's text can never
    // shift the fields after it.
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
  // A NUL as a string of its own, because one written inside a plain literal would end the text
  // there.
  const std::string nul = std::string(1, '\0');
  // The rows reach the edges of what is accepted: the highest sort type 4, mixed padding, a path
  // of 30 characters with no padding at all, and control bytes in the description, where only CR
  // and LF are barred.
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
    // Guards the rows themselves: a record built to the wrong length would be refused for its size
    // and not for what the row is about.
    ASSERT_EQ(row.bytes.size() % 96, 0u);
    EXPECT_EQ(read_dir_lst(row.bytes), row.entries);
  }
}

// Each row breaks one rule of the form, and a single bad record spoils the file wherever it
// stands, even beside good ones.
TEST(ReadDirLst, NearMissesAreTextLists) {
  const std::string good = record("C:\\DIR1") + record("C:\\DIR2");
  struct Row {
    const char* name;
    std::string bytes;
  };
  // Offset 40 lies in the folder field, which spans 30 to 59. The digit '0' is byte 48, not a
  // binary 0, and so is above 4. The text list is 16 + 78 + 2 = 96 bytes: its size fits, but its
  // line end gives it away.
  const Row rows[] = {
      {"empty", ""},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"one byte over", good + " "},
      {"95 bytes", record("C:\\DIR1").substr(0, 95)},
      {"97 bytes", record("C:\\DIR1") + "x"},
      {"a CR in the description", record("C:\\DIR1", ' ', 0, "a\rb") + good},
      {"an LF in the files' folder",
       good + record("C:\\DIR3").replace(40, 1, "\n")},
      {"sort byte 5", good + record("C:\\DIR3", ' ', 5)},
      {"sort byte '0'", record("C:\\DIR1", ' ', '0')},
      {"a tab in a path", record("C:\\DIR\t1")},
      {"DEL in a path", record("C:\\DIR\x7F")},
      {"a NUL inside a path", record(std::string("C:\\D\0IR1", 8))},
      {"only empty records", record("") + record("", '\0')},
      {"a text list of 96 bytes",
       std::string("C:\\PCB\\MAIN\\DIR1") + std::string(78, ' ') + "\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_dir_lst(row.bytes), std::nullopt);
  }
}

TEST(DirLstReader, PiecesOfAnySizeReadAlike) {
  const std::string bytes =
      record("C:\\DIR1") + record("") + record("C:\\DIR3", '\0', 2);
  const Entries entries{"C:\\DIR1", "C:\\DIR3"};
  // The sizes put the piece borders at different places in the 288 bytes. Pieces of 96 match the
  // records, 95 and 97 drift against them, and 200 holds two whole records and 8 bytes of the
  // third, which the last 88 complete.
  for (std::size_t piece : {1u, 7u, 95u, 96u, 97u, 200u}) {
    SCOPED_TRACE(piece);
    DirLstReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      ASSERT_TRUE(reader.take(std::string_view(bytes).substr(at, piece)));
    }
    EXPECT_EQ(reader.finish(), entries);
  }
}

TEST(DirLstReader, StopsAtTheFirstRecordThatIsNotOne) {
  DirLstReader reader;
  EXPECT_TRUE(reader.take(record("C:\\DIR1")));
  const std::string bad = record("C:\\DIR2", ' ', 9);
  // The first 50 bytes do not reach the sort byte, so they are still accepted; the fault shows
  // only when the rest completes the record.
  EXPECT_TRUE(reader.take(std::string_view(bad).substr(0, 50)));
  EXPECT_FALSE(reader.take(std::string_view(bad).substr(50)));
  // Even a good record is turned away after a refusal, and the path already collected from the
  // first record is not given out.
  EXPECT_FALSE(reader.take(record("C:\\DIR3")));
  EXPECT_EQ(reader.finish(), std::nullopt);
}

// A size one byte off a whole record fails on either side, and exactly 65536 records is still
// allowed.
TEST(DirLstSizeFits, WholeRecordsUpToTheCap) {
  EXPECT_FALSE(dir_lst_size_fits(0));
  EXPECT_FALSE(dir_lst_size_fits(95));
  EXPECT_TRUE(dir_lst_size_fits(96));
  EXPECT_FALSE(dir_lst_size_fits(97));
  EXPECT_TRUE(dir_lst_size_fits(96 * 65536));
  EXPECT_FALSE(dir_lst_size_fits(96 * 65537));
}

TEST(DirLstReader, MoreRecordsThanTheCapAreNoDirLst) {
  DirLstReader reader;
  const std::string one = record("C:\\DIR1");
  bool taken = true;
  // The bound is inclusive, so up to 65537 records are offered, one more than the cap. The reader
  // counts for itself here, as no file size is checked beforehand.
  for (std::size_t i = 0; i <= 65536 && taken; ++i) {
    taken = reader.take(one);
  }
  EXPECT_FALSE(taken);
  EXPECT_EQ(reader.finish(), std::nullopt);
}

}  // namespace
}  // namespace veldrix
