#pragma once

#include <optional>
#include <string_view>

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

// The system refused a step on the file the command line called `word`:
// the failure of that kind, with its report ("Access denied - DIR01.BAK").
Status refused(SysError error, std::string_view word);

}  // namespace veldrix
