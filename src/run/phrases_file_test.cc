/*
 * Runs the whole program on a FakeOs, over files in a temporary working directory, to check
 * --phrases from the option word to the state of the FileDir afterwards. One test cleans a FileDir
 * by rules alone. The other takes a table of unusable rules files through a run and a preview
 * each, and expects the same note from both. The checks read what the fake collected: output,
 * errors and the count of key reads.
 */
#include "run/phrases_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/run_control.h"
#include "testing/fake_os.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"

namespace veldrix {
namespace {

const std::string k_banner =
    "VELDRIX v1.50 - The Quorvane for PCBoard BBS - 02/01/93\r\n"
    "Removes generated comments from the descriptions of PCBoard FileDirs\r\n"
    "\r\n";

// Four records: one whose text a cut rule shortens, two that line rules drop, and one that no rule
// here touches.
const std::string k_filedir =
    "GAMES.ZIP      123456  01-12-93 Great games. ULed by Kim Fun\r\n"
    "                               | -> DizIt 2.1\r\n"
    "                               |   Download Count: 3\r\n"
    "                               | Kept\r\n";

class PhrasesFile : public ::testing::Test {
 protected:
  // The tests name their files by relative paths, which lead into this directory because it is
  // entered.
  TestTempDir m_temp{"vph.", TestTempDir::Cwd::enter};
};

// The rules are read through the seam from the host path as typed: small
// letters stay small, and the path counts nothing against the command
// line. They are removal enough, without a removal letter.
TEST_F(PhrasesFile, RulesAloneCleanAndThePathIsTakenAsTyped) {
  // The option word comes to 144 characters: 10 for "--phrases=", 120 for the folder and 14 for
  // "/peers.Phrases".
  const std::string folder(120, 'f');
  std::filesystem::create_directory(folder);
  const std::string rules = folder + "/peers.Phrases";
  write_file(rules,
             "# generated lines\r\ncut ULed by\r\nline -> DizIt\r\n"
             "line Download Count:\r\n");
  write_file("DIR01", k_filedir);
  FakeOs os;
  os.input = std::string(10, ' ');
  EXPECT_EQ(run_program(os, {"--phrases=" + rules, "-b", "dir01"}), 0);
  // The cut takes the word after its text as well: "ULed by Kim " goes and "Fun" stays.
  EXPECT_EQ(read_file("DIR01"),
            "GAMES.ZIP      123456  01-12-93 Great games. Fun\r\n"
            "                               | Kept\r\n");
  EXPECT_EQ(os.errors, "");
  // The shortened text counts as one comment and each dropped line as one more, which makes 3.
  EXPECT_TRUE(
      os.output.ends_with("Total records processed: 4 \r\n"
                          "Total comments removed: 3 \r\n"));
}

// A rules file that cannot be used is a faulty command line, answered as
// a faulty option word is: the banner (none in a preview), one note naming
// the file and the line, exit status 2, and no FileDir opened, no key
// polled.
TEST_F(PhrasesFile, FaultsStopTheRunBeforeAnythingIsOpened) {
  std::filesystem::create_directory("folder");
  struct Row {
    std::string file;  // written as "bad.phr" unless empty
    std::string word;
    std::string note;
  };
  const std::string nothing = "; nothing was done\n";
  const Row rows[] = {
      {"cut ok\r\n\r\n# x\r\nsnip Newest:\r\n", "--phrases=bad.phr",
       "veldrix: phrases file 'bad.phr', line 4: 'snip' is no kind of rule; "
       "a rule is cut, rest or line, one space and the text" +
           nothing},
      {"cut \x1b[2J\n", "--PHRASES=bad.phr",
       "veldrix: phrases file 'bad.phr', line 1: the text holds the control "
       "byte 1Bh in column 5; a text holds printable characters only (tabs "
       "are none)" +
           nothing},
      {"rest  \n", "--phrases=bad.phr",
       "veldrix: phrases file 'bad.phr', line 1: the 'rest' rule has no text "
       "after its word" +
           nothing},
      {"line  -> DizIt\n", "--phrases=bad.phr",
       "veldrix: phrases file 'bad.phr', line 1: a 'line' text that begins "
       "with a space never matches: a description is compared from its first "
       "character that is no space" +
           nothing},
      {"\x1b[31mcut x\n", "--phrases=bad.phr",
       "veldrix: phrases file 'bad.phr', line 1: '?[31mcut' is no kind of "
       "rule; a rule is cut, rest or line, one space and the text" +
           nothing},
      {"", "--phrases=missing.phr",
       "veldrix: cannot open the phrases file 'missing.phr': no such file" +
           nothing},
      {"", "--phrases=folder",
       "veldrix: cannot open the phrases file 'folder': is a directory" +
           nothing},
      {std::string(k_most_phrases_bytes + 1, '#'), "--phrases=bad.phr",
       "veldrix: the phrases file 'bad.phr' is longer than 1 MiB, which no "
       "rules file is" +
           nothing},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word + " " + row.note);
    if (!row.file.empty()) {
      write_file("bad.phr", row.file);
    }
    write_file("DIR01", k_filedir);
    for (const bool preview : {false, true}) {
      // A fresh fake for each run, since output and errors are compared whole.
      FakeOs os;
      // Keys stand ready, so a count of no reads means that none was asked for.
      os.input = std::string(10, ' ');
      std::vector<std::string> arguments = {"-a", row.word, "DIR01"};
      if (preview) {
        arguments.insert(arguments.begin(), "--dry-run");
      }
      EXPECT_EQ(run_program(os, arguments), 2);
      EXPECT_EQ(os.output, preview ? "" : k_banner);
      EXPECT_EQ(os.errors, row.note);
      EXPECT_EQ(os.input_reads, 0u);
    }
    // Checked after both the run and the preview, so a change made by either would show.
    EXPECT_EQ(read_file("DIR01"), k_filedir);
    EXPECT_FALSE(std::filesystem::exists("DIR01.BAK"));
    EXPECT_FALSE(std::filesystem::exists("DIR01.TMP"));
  }
}

}  // namespace
}  // namespace veldrix
