#pragma once

#include <string>
#include <string_view>

namespace veldrix {

class Os;

// Tells the operator on standard error why something was or was not done,
// in one line beginning "veldrix: ". Standard output never carries these:
// it keeps the console's own bytes.
void note(Os& os, std::string_view reason);

// `name` between single quotation marks, as the notes show names.
std::string quoted(std::string_view name);

}  // namespace veldrix
