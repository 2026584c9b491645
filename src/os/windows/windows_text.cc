#include "os/windows/windows_text.h"

#include <climits>

namespace veldrix {

std::wstring wide_text(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::wstring();
  }
  const int size = static_cast<int>(bytes.size());
  // Every byte of the code page is a character, so the text never grows
  // beyond one UTF-16 unit a byte.
  std::wstring text(bytes.size(), L'\0');
  const int made = MultiByteToWideChar(k_oem_code_page, 0, bytes.data(), size,
                                       text.data(), size);
  text.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
  return text;
}

std::string narrow_text(std::wstring_view text, bool* lossless, char missing) {
  if (lossless != nullptr) {
    *lossless = true;
  }
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX) / 2) {
    return std::string();
  }
  const int size = static_cast<int>(text.size());
  // A surrogate pair is two units and becomes one '?': never more bytes
  // than units.
  std::string bytes(text.size(), '\0');
  BOOL defaulted = FALSE;
  const char default_char[] = {missing, '\0'};
  const int made =
      WideCharToMultiByte(k_oem_code_page, WC_NO_BEST_FIT_CHARS, text.data(),
                          size, bytes.data(), size, default_char, &defaulted);
  bytes.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
  if (lossless != nullptr && (defaulted || made <= 0)) {
    *lossless = false;
  }
  return bytes;
}

std::wstring wide_path(std::string_view path) {
  std::wstring wide = wide_text(path);
  for (wchar_t& unit : wide) {
    if (unit == L'/') {
      unit = L'\\';
    }
  }
  // "X:" alone is the current directory of that drive to the system; as a
  // host path it only ever means the drive's root (the parent of "X:/A").
  if (wide.size() == 2 && wide[1] == L':') {
    wide += L'\\';
  }
  return wide;
}

std::string seam_path(std::wstring_view path, bool* lossless) {
  std::string bytes = narrow_text(path, lossless);
  for (char& byte : bytes) {
    if (byte == '\\') {
      byte = '/';
    }
  }
  return bytes;
}

}  // namespace veldrix
