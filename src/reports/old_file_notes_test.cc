/*
 * Compares the wording of the notes about a file and its old copy with the exact sentences
 * expected, and of one note on an unusable drive entry. Each row calls a note builder while the
 * table is set up and stores the result beside its text; the loop afterwards does nothing but
 * compare. A change of a single word or quote mark in a builder therefore has to be made here too.
 */
#include "reports/old_file_notes.h"

#include <gtest/gtest.h>

#include <string>

namespace veldrix {
namespace {

// What a note says of an old file a stopped run or replace left beside a
// name, and of what became of it, in the notes' own words.
TEST(OldFileNotes, SayWhatBecameOfTheOldFile) {
  // Rows that share a builder show what one argument changes. side_file_note with false speaks of
  // a file still aside, with true of one put back, and with true and an error of one that could
  // not be. For old_file_not_back_note, exists is told as another file having taken the name,
  // while io_error is named.
  const struct {
    // Owns its characters, so the text outlasts the builder call in the initializer.
    std::string got;
    const char* said;
  } rows[] = {
      {old_file_kept_note("DIR01", "/b/.DIR01.veldrix-old1.tmp",
                          "DIR01.BAK.~3~"),
       "the old file of 'DIR01' found as '/b/.DIR01.veldrix-old1.tmp' holds "
       "bytes that no backup holds: it is kept as 'DIR01.BAK.~3~'"},
      {old_file_stays_note("DIR01", "/b/.DIR01.veldrix-old1.tmp",
                           "Access denied - DIR01.BAK.~3~"),
       "the old file of 'DIR01' found as '/b/.DIR01.veldrix-old1.tmp' holds "
       "bytes that no backup holds, and stays there: Access denied - "
       "DIR01.BAK.~3~"},
      {side_file_note("DIR01", "/b/.DIR01.veldrix-old1.tmp", false),
       "'DIR01' is missing: its old file stands aside as "
       "'/b/.DIR01.veldrix-old1.tmp', where a stopped replace left it; a run "
       "puts it back, and this reads it where it stands"},
      {side_file_note("DIR01", "/b/.DIR01.veldrix-old1.tmp", true),
       "'DIR01' was missing: its old file stood aside as "
       "'/b/.DIR01.veldrix-old1.tmp', where a stopped replace had left it, "
       "and is put back"},
      {side_file_note("DIR01", "/b/.DIR01.veldrix-old1.tmp", true,
                      SysError::access_denied),
       "'DIR01' is missing; its old file stands aside as "
       "'/b/.DIR01.veldrix-old1.tmp' and could not be put back: Access "
       "denied"},
      {old_file_not_back_note("DIR01", "/b/.DIR01.veldrix-old1.tmp",
                              SysError::exists, true),
       "the old file of 'DIR01' is kept as '/b/.DIR01.veldrix-old1.tmp': "
       "another file took its name while it stood aside"},
      {old_file_not_back_note("DIR01", "/b/.DIR01.veldrix-old1.tmp",
                              SysError::io_error, true),
       "the old file of 'DIR01' is kept as '/b/.DIR01.veldrix-old1.tmp': it "
       "could not take its name again (Device I/O error)"},
      {old_file_not_back_note("DIR01.BAK", "/b/.DIR01.BAK.veldrix-aside1.tmp",
                              SysError::exists, false),
       "the old file of 'DIR01.BAK' is kept as "
       "'/b/.DIR01.BAK.veldrix-aside1.tmp': another file took its name"},
      {old_file_not_back_note("DIR01.BAK", "/b/.DIR01.BAK.veldrix-aside1.tmp",
                              SysError::io_error, false),
       "the old file of 'DIR01.BAK' is kept as "
       "'/b/.DIR01.BAK.veldrix-aside1.tmp': Device I/O error"},
      {unusable_drive_entry_note("VELDRIX_DRIVE_D", "relative/folder", 'D'),
       "VELDRIX_DRIVE_D=relative/folder is not an absolute path to a folder; "
       "drive D: is not present"},
  };
  for (const auto& row : rows) {
    // Rows have no label, so the expected text tells which one failed.
    SCOPED_TRACE(row.said);
    EXPECT_EQ(row.got, row.said);
  }
}

}  // namespace
}  // namespace veldrix
