#pragma once

// Text as the Windows system takes it, for every part of the seam there.

#include <windows.h>

#include <string>
#include <string_view>

namespace veldrix {

// The code page of every name, environment entry and console byte: DOS
// text is in it, and so are the names the board's own programs made.
inline constexpr UINT k_oem_code_page = 437;

// Bytes (in the OEM code page) as UTF-16, and back. `wide_text` gives an
// empty string for empty or unconvertible input; `narrow_text` puts '?'
// for a character the code page lacks and says so in `*lossless`.
std::wstring wide_text(std::string_view bytes);
std::string narrow_text(std::wstring_view text, bool* lossless = nullptr,
                        char missing = '?');

// A host path of the seam ("C:/PCB/DIR1") as the system takes it
// (L"C:\\PCB\\DIR1"), and a system path back in the seam's form.
std::wstring wide_path(std::string_view path);
std::string seam_path(std::wstring_view path, bool* lossless = nullptr);

}  // namespace veldrix
