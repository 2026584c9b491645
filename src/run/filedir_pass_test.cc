#include "run/filedir_pass.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

TEST(DeriveBasePath, LooksForTheDotInTheLastFourCharacters) {
  struct Row {
    const char* path;
    const char* base;
  };
  const Row rows[] = {
      {"D:\\PCB\\MAIN\\DIR01", "D:\\PCB\\MAIN\\DIR01"},
      {"DIR01.TXT", "DIR01"},
      {"DIR1.A", "DIR1"},
      {"DIR01.", "DIR01"},
      {"DIR01.LIST", "DIR01.LIST"},
      {"X.Y.Z", "X"},
      {"D:\\PCB.DIR\\DIR01", "D:\\PCB.DIR\\DIR01"},
      {"D:\\A.B\\D", "D:\\A"},
      {"A.B", "A"},
      {".", ""},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(derive_base_path(Text(row.path)).view(), row.base);
  }
}

}  // namespace
}  // namespace veldrix
