#pragma once

// Test builds only: whole files written and read as bytes, the names in a
// directory, and what is left to read on a handle of the seam.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "os/os.h"

namespace veldrix {

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::set<std::string> names_in(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The bytes left to read on `handle`, read through `os` in small blocks.
inline std::string read_rest(Os& os, int handle) {
  std::string bytes;
  char block[256];
  std::size_t got = 0;
  while (os.read_file(handle, block, sizeof block, &got) == SysError::none &&
         got > 0) {
    bytes.append(block, got);
  }
  return bytes;
}

}  // namespace veldrix
