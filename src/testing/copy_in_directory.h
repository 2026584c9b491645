#pragma once

// Test builds only: the fixture of the copy's tests, which copy between
// files of a fresh directory through a fake that forwards to the real
// system.

#include <string>

#include "files/replacing_copy.h"
#include "testing/fake_os.h"
#include "testing/in_test_directory.h"
#include "values/failures.h"

namespace veldrix {

class CopyInDirectory : public InTestDirectory {
 protected:
  CopyInDirectory() : InTestDirectory("vsc.") {}
  CopyNames names(const std::string& source, const std::string& destination) {
    m_source_word = source;
    m_destination_word = destination;
    return {path(source), path(destination), m_source_word, m_destination_word};
  }
  bool copy(const std::string& source, const std::string& destination,
            const FileStatus* must_be = nullptr) {
    CopyTerms terms;
    terms.destination_must_be = must_be;
    return took(copy_file(m_os, names(source, destination), terms));
  }
  // Keeps the report of `status` in `m_message`; whether it is done.
  bool took(const Status& status) {
    m_message = status.report();
    return status.ok();
  }

  FakeOs m_os;
  std::string m_message;
  std::string m_source_word;
  std::string m_destination_word;
};

}  // namespace veldrix
