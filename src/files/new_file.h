#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/os.h"

namespace veldrix {

// Mode of a new file while it is written: nobody else may open it before
// it has the bits it is to keep. It is set exactly, whatever the umask, so
// that a later copy can open a leftover of this one to remove it.
inline constexpr std::uint32_t k_private_mode = 0600;

// A handle that is closed when it goes out of scope.
class OpenFile {
 public:
  explicit OpenFile(Os& os) : m_os(os) {}
  ~OpenFile() {
    if (m_handle >= 0) {
      m_os.close_file(m_handle);
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int* out() { return &m_handle; }
  int handle() const { return m_handle; }
  SysError close() {
    int handle = m_handle;
    m_handle = -1;
    return m_os.close_file(handle);
  }

 private:
  Os& m_os;
  int m_handle = -1;
};

// Keeps a terminating signal from cutting a step short: the signal waits
// until the step is over.
class HeldSignals {
 public:
  explicit HeldSignals(Os& os) : m_os(os) {
    m_os.hold_terminating_signals(true);
  }
  ~HeldSignals() { m_os.hold_terminating_signals(false); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  Os& m_os;
};

// A new file beside a destination, under a hidden name of its own
// (".DIR01.veldrix-copy12.tmp", see hidden_names.h), that is to take the
// destination's name by a rename. Until it has been renamed into place it
// belongs to its owner, and any way out removes it, so that a failed copy
// leaves nothing behind. It is locked while it exists, which tells a later copy
// that it is no leftover of a killed run.
class NewFile {
 public:
  explicit NewFile(Os& os) : m_os(os), m_file(os) {}
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates a file of a name nobody uses in `directory` (empty, or ending
  // in "/"), named after `name`, with the bits `k_private_mode`.
  SysError create(const std::string& directory, const std::string& name);

  int handle() const { return m_file.handle(); }
  const std::string& path() const { return m_path; }
  SysError close() { return m_file.close(); }
  // The file has been renamed into place: it is no longer ours to remove.
  void commit() { m_path.clear(); }

 private:
  Os& m_os;
  OpenFile m_file;
  std::string m_path;
};

// Removes the hidden new files that killed runs left beside `name` in
// `directory`: those nobody holds locked any more. A locked one is being
// written by a copy that is still running and stays.
void remove_leftovers(Os& os, const std::string& directory,
                      const std::string& name);

// The directory part of a host path, with its final '/' ("" when none),
// and the last name.
std::string directory_of(const std::string& path);
std::string last_name_of(const std::string& path);

}  // namespace veldrix
