#pragma once

// Test builds only: a test fixture that works in a fresh directory of its
// own (made the working directory where the test asks), with helpers to
// write and look at the files in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "os/os.h"
#include "testing/test_files.h"
#include "testing/test_temp_dir.h"

namespace veldrix {

class InTestDirectory : public ::testing::Test {
 protected:
  // `tag` starts the directory's name (see TestTempDir); with
  // `Cwd::enter` the test runs in it.
  explicit InTestDirectory(std::string_view tag,
                           TestTempDir::Cwd cwd = TestTempDir::Cwd::keep)
      : m_temp(tag, cwd) {}

  std::string path(const std::string& name) const { return m_dir + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    write_file(path(name), bytes);
  }
  std::string read(const std::string& name) const {
    return read_file(path(name));
  }
  std::set<std::string> listing() const { return names_in(m_dir); }
  // Removes everything in the directory, for the next row of a table; what
  // a row took the owner's permissions from gets them back first (a link
  // is not followed: what it leads to is not the test's).
  void empty_directory() const {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      std::error_code ignored;
      fs::permissions(entry.path(), fs::perms::owner_all,
                      fs::perm_options::add | fs::perm_options::nofollow,
                      ignored);
      fs::remove_all(entry.path());
    }
  }
  // The status of `name` itself (a link is not followed).
  FileStatus status(const std::string& name) const {
    FileStatus result;
    EXPECT_EQ(system_os().link_status(path(name), &result), SysError::none)
        << name;
    return result;
  }

  TestTempDir m_temp;
  std::string m_dir = m_temp.path();
};

}  // namespace veldrix
