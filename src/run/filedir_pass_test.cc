#include "run/filedir_pass.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

TEST(DeriveBasePath, TakesTheExtensionFromTheLastNameOnly) {
  struct Row {
    const char* path;
    const char* base;
  };
  const Row rows[] = {
      {"D:\\PCB\\MAIN\\DIR01", "D:\\PCB\\MAIN\\DIR01"},
      {"DIR01.TXT", "DIR01"},
      {"DIR1.A", "DIR1"},
      {"DIR01.", "DIR01"},
      {"DIR6", "DIR6"},
      {"DIR6.TXT", "DIR6"},
      {"DIR01.LIST", "DIR01.LIST"},
      {"X.Y.Z", "X"},
      {"A.B", "A"},
      {"D:\\PCB.DIR\\DIR01", "D:\\PCB.DIR\\DIR01"},
      // A dot in a folder's name is no extension.
      {"AREA.1\\D", "AREA.1\\D"},
      {"D:\\A.B\\D", "D:\\A.B\\D"},
      {"A.B/D", "A.B/D"},
      {"..\\D1", "..\\D1"},
      {"C:.\\D", "C:.\\D"},
      {"C:A.B", "C:A"},
      {"C:.", "C:."},
      {"D:\\PCB\\X.Y\\DIR.1", "D:\\PCB\\X.Y\\DIR"},
      // "." and ".." are names without an extension.
      {".", "."},
      {"..", ".."},
      {"D:\\PCB\\..", "D:\\PCB\\.."},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(derive_base_path(Text(row.path)).view(), row.base);
  }
}

}  // namespace
}  // namespace veldrix
