#pragma once

// Test builds only: a fresh directory under /tmp for one test, optionally
// made the working directory, removed with everything in it when the test
// is over.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace veldrix {

class TestTempDir {
 public:
  enum class Cwd { keep, enter };

  // `tag` starts the directory's name, so that a directory left behind
  // tells which tests made it; it is kept short because resolved names
  // are limited to 129 characters. A directory that cannot be made throws,
  // which fails the test before its body runs.
  explicit TestTempDir(std::string_view tag, Cwd cwd = Cwd::keep) {
    std::string pattern = "/tmp/" + std::string(tag) + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a directory like " + pattern);
    }
    // The resolved path, so that it compares equal to the names the
    // program resolves against the working directory.
    m_path = std::filesystem::canonical(pattern).string();
    if (cwd == Cwd::enter) {
      m_old_cwd = std::filesystem::current_path();
      std::filesystem::current_path(m_path);
    }
  }

  ~TestTempDir() {
    std::error_code error;
    if (!m_old_cwd.empty()) {
      std::filesystem::current_path(m_old_cwd, error);
      EXPECT_FALSE(error) << "working directory not restored: "
                          << error.message();
    }
    // A test may have taken the owner's rights to the directory away.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
    EXPECT_FALSE(error) << m_path << " not removed: " << error.message();
  }

  TestTempDir(const TestTempDir&) = delete;
  TestTempDir& operator=(const TestTempDir&) = delete;

  // The directory's resolved POSIX path.
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  std::filesystem::path m_old_cwd;  // empty when the test stays where it was
};

}  // namespace veldrix
