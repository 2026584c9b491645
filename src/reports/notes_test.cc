#include "reports/notes.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "os/os.h"

namespace veldrix {
namespace {

// Each write to standard output and standard error, as it was made, and
// standard error a terminal or not on request.
class StreamWrites final : public OsWrapper {
 public:
  StreamWrites() : OsWrapper(system_os()) {}
  bool is_terminal(int fd) override { return fd == 2 && error_terminal; }
  SysError write_output(std::string_view bytes) override {
    output.emplace_back(bytes);
    return SysError::none;
  }
  void write_error(std::string_view bytes) override {
    errors.emplace_back(bytes);
  }

  bool error_terminal = false;
  std::vector<std::string> output;
  std::vector<std::string> errors;
};

// A note is one whole line on standard error, written in one call, so that
// a note from the background copy's thread never lands inside another;
// standard output keeps only the console's bytes.
TEST(Note, OneWholeLineOnStandardErrorInOneWrite) {
  StreamWrites os;
  note(os, "drive Q: of " + quoted("Q:\\DIR 1") + " is not present");
  note(os, std::string("a\0b", 3));
  EXPECT_EQ(os.errors, (std::vector<std::string>{
                           "veldrix: drive Q: of 'Q:\\DIR 1' is not present\n",
                           "veldrix: " + std::string("a\0b", 3) + "\n"}));
  EXPECT_TRUE(os.output.empty());
  EXPECT_EQ(quoted(""), "''");

  // A name from a file that holds control bytes cannot act on a terminal.
  os.errors.clear();
  os.error_terminal = true;
  note(os, "cannot open " + quoted("A\x1b[2JB"));
  EXPECT_EQ(os.errors,
            std::vector<std::string>{"veldrix: cannot open 'A^[[2JB'\n"});
}

}  // namespace
}  // namespace veldrix
