#pragma once

// Test builds only: a fresh directory under /tmp (where there is none, the
// system's folder for temporary files) for one test, optionally made the
// working directory, removed with everything in it when the test is over.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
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
    std::error_code error;
    std::filesystem::path base = "/tmp";
    if (!std::filesystem::is_directory(base, error)) {
      base = std::filesystem::temp_directory_path();
    }
    // Six random letters, tried until a name is free, as mkdtemp does.
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> letter(0, 25);
    std::filesystem::path made;
    for (int tries = 0; tries < 100 && made.empty(); ++tries) {
      std::string name(tag);
      for (int i = 0; i < 6; ++i) {
        name += static_cast<char>('a' + letter(random));
      }
      if (std::filesystem::create_directory(base / name, error)) {
        made = base / name;
      }
    }
    if (made.empty()) {
      throw std::runtime_error("cannot make a directory in " + base.string());
    }
    // The resolved path with "/" between names, so that it compares equal
    // to the names the program resolves against the working directory.
    m_path = std::filesystem::canonical(made).generic_string();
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
    // A test may have taken the owner's rights to the directory away, or
    // left a read-only file, which Windows will not remove.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    for (std::filesystem::recursive_directory_iterator entry(m_path, error),
         end;
         !error && entry != end; entry.increment(error)) {
      if (!entry->is_symlink(error)) {
        std::filesystem::permissions(entry->path(),
                                     std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
      }
    }
    error.clear();
    std::filesystem::remove_all(m_path, error);
    EXPECT_FALSE(error) << m_path << " not removed: " << error.message();
  }

  TestTempDir(const TestTempDir&) = delete;
  TestTempDir& operator=(const TestTempDir&) = delete;

  // The directory's resolved path ("/tmp/vxabcdef", "C:/Temp/vxabcdef").
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
  std::filesystem::path m_old_cwd;  // empty when the test stays where it was
};

}  // namespace veldrix
