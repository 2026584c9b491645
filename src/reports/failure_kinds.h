#pragma once

#include <optional>
#include <string_view>

#include "os/os.h"
#include "values/failures.h"

namespace veldrix {

// Which failure kind, and so which message, a system error is: the one
// place where the seam's errors become failures, by the step that met
// them.

// The kind that a system error is wherever every service reports it
// alike: a device error, a sharing or lock conflict, access denied (a
// directory included). None for the errors whose kind depends on the step
// (a missing name at an open, a full disk at a write).
std::optional<FailureKind> common_failure_kind(SysError error);

// The kind of failure a system error is for a read, a write or a step of
// a copy: the common kinds, a full disk, and else a refused access.
FailureKind failure_kind_of(SysError error);

// The kind of failure a system error is for an open for reading: the
// common kinds, a missing folder on the way, and else a missing file.
FailureKind input_open_failure_kind(SysError error);

// The kind of failure a system error is for an open for writing, or the
// making of a file: the common kinds, a missing folder on the way (also
// for a missing name: a create reports only that), and else no free
// handle.
FailureKind output_open_failure_kind(SysError error);

// The system refused a step on the file the command line called `word`:
// the failure of that kind, with its report ("Access denied - DIR01.BAK").
Status refused(SysError error, std::string_view word);

}  // namespace veldrix
