#pragma once

#include <string>
#include <string_view>

#include "reports/file_reasons.h"
#include "values/failures.h"

namespace veldrix {

// Why an open of `name` (a file a list names) failed with `failure`,
// having met `attempt`, as the end of a note: " ('/srv/dosbox/c/PCB/X'):
// no such file", or ": drive Q: is not present; set VELDRIX_DRIVE_Q to the
// folder that stands for it".
std::string open_refusal_text(const Failure& failure, std::string_view name,
                              const OpenAttempt& attempt);

}  // namespace veldrix
