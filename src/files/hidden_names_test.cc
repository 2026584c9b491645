#include "files/hidden_names.h"

#include <gtest/gtest.h>

#include <string>

namespace veldrix {
namespace {

TEST(HiddenNames, OneTaggedFormForEveryKind) {
  EXPECT_EQ(hidden_name("DIR01", HiddenKind::copy, 12),
            ".DIR01.veldrix-copy12.tmp");
  EXPECT_EQ(hidden_name("DIR01", HiddenKind::old, 1),
            ".DIR01.veldrix-old1.tmp");
  EXPECT_EQ(hidden_name("DIR01.BAK", HiddenKind::aside, 3),
            ".DIR01.BAK.veldrix-aside3.tmp");
  // A name longer than any the program works on is cut in the hidden one.
  const std::string long_name(150, 'x');
  const std::string hidden = hidden_name(long_name, HiddenKind::copy, 1);
  EXPECT_EQ(hidden, "." + std::string(100, 'x') + ".veldrix-copy1.tmp");
  EXPECT_TRUE(is_hidden_name(hidden, long_name, HiddenKind::copy, false));
}

// Only the exact form is the program's own: a user's file that merely
// looks like one (an older program's names, another letter case, another
// kind, no number) is nobody's leftover.
TEST(HiddenNames, OnlyTheExactFormIsRecognised) {
  struct Row {
    const char* entry;
    const char* name;
    HiddenKind kind;
    bool any_case;
    const char* spelt;  // null: not a hidden name of that name and kind
  };
  const Row rows[] = {
      {".DIR01.veldrix-copy12.tmp", "DIR01", HiddenKind::copy, false, "DIR01"},
      {".DIR01.veldrix-old1.tmp", "DIR01", HiddenKind::old, false, "DIR01"},
      {".DIR01.BAK.veldrix-aside7.tmp", "DIR01.BAK", HiddenKind::aside, false,
       "DIR01.BAK"},
      {".dir01.veldrix-old1.tmp", "DIR01", HiddenKind::old, true, "dir01"},
      {".dir01.veldrix-old1.tmp", "DIR01", HiddenKind::old, false, nullptr},
      {".DIR01.VELDRIX-OLD1.TMP", "DIR01", HiddenKind::old, true, nullptr},
      {".DIR01.veldrix-Copy1.tmp", "DIR01", HiddenKind::copy, true, nullptr},
      {".DIR01.copy5.tmp", "DIR01", HiddenKind::copy, false, nullptr},
      {".DIR01.old1.tmp", "DIR01", HiddenKind::old, false, nullptr},
      {".DIR01.veldrix-old.tmp", "DIR01", HiddenKind::old, false, nullptr},
      {".DIR01.veldrix-oldx.tmp", "DIR01", HiddenKind::old, false, nullptr},
      {".DIR01.veldrix-old1.tmp.x", "DIR01", HiddenKind::old, false, nullptr},
      {"DIR01.veldrix-old1.tmp", "DIR01", HiddenKind::old, false, nullptr},
      {".DIR01.veldrix-copy1.tmp", "DIR01", HiddenKind::old, false, nullptr},
      {".DIR01.veldrix-aside1.tmp", "DIR01", HiddenKind::old, false, nullptr},
      {".DIR01.BAK.veldrix-old3.tmp", "DIR01", HiddenKind::old, false, nullptr},
      {".DIR01.veldrix-old1.tmp", "DIR0", HiddenKind::old, false, nullptr},
      {".DIR01.veldrix-old1.tmp", "", HiddenKind::old, false, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.entry) + " of " + row.name);
    std::string spelt;
    EXPECT_EQ(
        is_hidden_name(row.entry, row.name, row.kind, row.any_case, &spelt),
        row.spelt != nullptr);
    if (row.spelt != nullptr) {
      EXPECT_EQ(spelt, row.spelt);
    }
  }
}

}  // namespace
}  // namespace veldrix
