/*
 * Checks the conference file reader on files built in memory by `header` and `record`, which lay
 * out bytes at the offsets the reader uses. The tests cover whole files in several layouts, the
 * exact reason given for each kind of broken file, and the reading of one file in pieces of
 * different sizes. Offsets and sizes are written out here as plain numbers, so a change to the
 * reader's own table does not silently change the test data with it.
 */
#include "lists/cnames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veldrix {
namespace {

struct Fields {
  std::string name;
  std::string dir_lst;
  std::string public_upload;
  std::string private_upload;
  std::string messages;  // a path field that is read only for its bytes
};

// One record of `length` bytes (at least 548): each field its text, then
// `pad`; NULs elsewhere.
std::string record(const Fields& fields, std::size_t length = 548,
                   char pad = '\0') {
  std::string bytes(length, '\0');
  // Cuts a text that is too long to the field's size and fills a shorter one with `pad`, so every
  // `put` replaces exactly `size` bytes and the record keeps its length. With spaces as `pad`, a
  // field holds no NUL at all and the reader must strip the padding itself.
  auto put = [&](std::size_t offset, std::size_t size, std::string_view text) {
    std::string field(text.substr(0, size));
    field.resize(size, pad);
    bytes.replace(offset, size, field);
  };
  put(0, 14, fields.name);
  put(27, 32, fields.messages);
  put(156, 29, fields.public_upload);
  put(212, 29, fields.private_upload);
  put(482, 33, fields.dir_lst);
  return bytes;
}

// Low byte first, as the reader expects: 548 becomes 0x24 0x02.
std::string header(std::size_t length) {
  return std::string{static_cast<char>(length & 0xFF),
                     static_cast<char>(length >> 8)};
}

const Fields k_main{"MAIN BOARD", "C:\\PCB\\MAIN\\DIR.LST",
                    "C:\\PCB\\MAIN\\UPLOAD", "C:\\PCB\\MAIN\\PRIV",
                    "C:\\PCB\\MAIN\\MSGS"};
// Empty upload fields must come out as empty strings, not as a fault.
const Fields k_games{"Games", "C:\\PCB\\GAMES\\DIR.LST", "", "", ""};

TEST(ReadCnames, ConferencesInRecordOrder) {
  struct Row {
    const char* name;
    std::string bytes;
  };
  // The middle record of each file has only empty fields, to show that an unused conference still
  // takes up a number. The 700-byte records prove that stepping goes by the length in the header
  // and not by 548.
  const Row rows[] = {
      {"records of 548 bytes, NUL-ended",
       header(548) + record(k_main) + record({}) + record(k_games)},
      {"longer records, as later releases write",
       header(700) + record(k_main, 700) + record({}, 700) +
           record(k_games, 700)},
      {"padded with spaces", header(548) + record(k_main, 548, ' ') +
                                 record({}, 548, ' ') +
                                 record(k_games, 548, ' ')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CnamesRead read = read_cnames(row.bytes);
    EXPECT_EQ(read.why_not, "");
    // An `ASSERT`, because the lines below index into the list and must not run when it is
    // shorter.
    ASSERT_EQ(read.conferences.size(), 3u);
    const Conference& main = read.conferences[0];
    EXPECT_EQ(main.number, 0u);
    EXPECT_EQ(main.name, "MAIN BOARD");
    EXPECT_EQ(main.dir_lst, "C:\\PCB\\MAIN\\DIR.LST");
    EXPECT_EQ(main.public_upload, "C:\\PCB\\MAIN\\UPLOAD");
    EXPECT_EQ(main.private_upload, "C:\\PCB\\MAIN\\PRIV");
    const Conference& unused = read.conferences[1];
    EXPECT_EQ(unused.number, 1u);
    EXPECT_EQ(unused.name + unused.dir_lst + unused.public_upload +
                  unused.private_upload,
              "");
    EXPECT_EQ(read.conferences[2].number, 2u);
    EXPECT_EQ(read.conferences[2].dir_lst, "C:\\PCB\\GAMES\\DIR.LST");
  }
}

TEST(ReadCnames, WhatIsNoConferenceFileSaysWhy) {
  Fields bad = k_games;
  bad.messages = "C:\\MSGS\x01";
  Fields bad_upload = k_games;
  // The length of 6 counts the DEL, which is the sixth byte and so is reported as byte 6.
  bad_upload.public_upload = std::string("C:\\UP\x7F", 6);
  Fields after_nul = k_games;
  // The length must be given, or the string would end at its NUL. The ten bytes are seven of path,
  // the NUL, and two control bytes that the reader has to ignore.
  after_nul.messages = std::string("C:\\MSGS\0\x01\x02", 10);
  struct Row {
    const char* name;
    std::string bytes;
    const char* why_not;
  };
  // 2 + 2 * 548 = 1098 bytes. One byte less leaves 1095 after the header, one whole record and a
  // cut conference 1; one byte more leaves 1097, two whole records and a cut conference 2.
  const std::string good = header(548) + record(k_main) + record(k_games);
  const Row rows[] = {
      {"nothing", "", "it is too short to give its record length"},
      {"one byte", "\x24", "it is too short to give its record length"},
      {"a header alone", header(548), "it holds no conference record"},
      {"a record length below 548", header(547) + record(k_main),
       "its record length is 547 bytes, and a conference record has at "
       "least 548"},
      {"cut inside a record", good.substr(0, good.size() - 1),
       "it ends inside the record of conference 1: its 1097 bytes are not 2 "
       "and whole records of 548 bytes"},
      {"a byte over", good + "x",
       "it ends inside the record of conference 2: its 1099 bytes are not 2 "
       "and whole records of 548 bytes"},
      {"a control byte in a path", good + record(bad),
       "the messages file path of conference 2 holds the control byte 0x01 "
       "at byte 8"},
      {"DEL in an upload DIR", header(548) + record(bad_upload),
       "the public upload DIR path of conference 0 holds the control byte "
       "0x7F at byte 6"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const CnamesRead read = read_cnames(row.bytes);
    EXPECT_EQ(read.why_not, row.why_not);
    // A refusal must also drop the conferences read before the fault, as with the control byte in
    // conference 2, which follows two good records.
    EXPECT_TRUE(read.conferences.empty());
  }
  // Bytes after a field's NUL are no part of it.
  EXPECT_EQ(read_cnames(header(548) + record(after_nul)).why_not, "");
}

TEST(CnamesReader, PiecesOfAnySizeReadAlikeAndAKnownSizeRefusesAtOnce) {
  const std::string bytes =
      header(600) + record(k_main, 600) + record(k_games, 600);
  // A piece of 1 splits the header, 547 and 548 lie around the end of the bytes kept, 600 and 601
  // around the record length, and 5000 hands over all 1202 bytes at once.
  for (std::size_t piece : {1u, 2u, 3u, 547u, 548u, 600u, 601u, 5000u}) {
    SCOPED_TRACE(piece);
    // Made without a size, so the checks that depend on it are left to the end, and made anew for
    // each piece size because `finish` empties the reader.
    CnamesReader reader;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      ASSERT_TRUE(reader.take(std::string_view(bytes).substr(at, piece)));
    }
    const CnamesRead read = reader.finish();
    ASSERT_EQ(read.conferences.size(), 2u);
    EXPECT_EQ(read.conferences[1].name, "Games");
  }
  // One byte more than the real size, 1203, leaves 1201 after the header, which is two records of
  // 600 and one byte over. The two header bytes are enough for the refusal.
  CnamesReader sized(bytes.size() + 1);
  EXPECT_FALSE(sized.take(std::string_view(bytes).substr(0, 2)));
  EXPECT_EQ(sized.finish().why_not,
            "it ends inside the record of conference 2: its 1203 bytes are "
            "not 2 and whole records of 600 bytes");
}

}  // namespace
}  // namespace veldrix
