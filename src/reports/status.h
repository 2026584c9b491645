#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// The kind that a system error is wherever every service reports it
// alike: a device error, a sharing or lock conflict, access denied (a
// directory included). None for the errors whose kind depends on the step
// (a missing name at an open, a full disk at a write).
std::optional<FailureKind> common_failure_kind(SysError error);

// The kind of failure a system error is for a read, a write or a step of
// a copy: the common kinds, a full disk, and else a refused access.
FailureKind failure_kind_of(SysError error);

// What a service gives back where its caller decides what a failure
// means, rather than raising it: done, or failed with the kind of failure
// and a one-line report for standard error ("Access denied - DIR01.BAK").
// A done result may carry a report too: a copy whose directory could not
// be flushed is done, and says so.
class Status {
 public:
  // Done, with nothing to report.
  Status() = default;
  static Status done(std::string report) {
    Status status;
    status.m_report = std::move(report);
    return status;
  }
  static Status failed(FailureKind kind, std::string report) {
    Status status;
    status.m_failed = true;
    status.m_kind = kind;
    status.m_report = std::move(report);
    return status;
  }
  // The system refused a step on the file the command line called `word`.
  static Status refused(SysError error, std::string_view word);

  bool ok() const { return !m_failed; }
  // REQUIRES: !ok()
  FailureKind kind() const { return m_kind; }
  // Empty when there is nothing to say.
  const std::string& report() const { return m_report; }

 private:
  bool m_failed = false;
  FailureKind m_kind = FailureKind::illegal_function_call;
  std::string m_report;
};

}  // namespace veldrix
