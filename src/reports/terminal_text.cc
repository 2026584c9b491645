/*
 * Turns bytes of code page 437 into text that a terminal can show without acting on it. The
 * charset comes from the console's code page or, failing that, from the locale entries of the
 * environment. Each byte is then converted by itself, with no state kept from the one before. For
 * a stream that is no terminal, the conversion is skipped.
 */
#include "reports/terminal_text.h"

#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"
#include "values/ascii.h"

namespace veldrix {

namespace {

// The characters of code page 437 from 80h on.
constexpr std::uint16_t k_cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code pages a console may report.
constexpr unsigned k_code_page_437 = 437;
constexpr unsigned k_code_page_utf8 = 65001;

// Writes two bytes below 0x800, else three: 0x00E9 gives C3 A9, and 0x2591 gives E2 96 91. Codes
// under 0x80 would need a one-byte form that is not made here; the table holds none.
void append_utf8(std::string& out, std::uint16_t code) {
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
}

// The value of environment entry `name`, or empty.
std::string_view entry_value(const std::vector<std::string>& environment,
                             std::string_view name) {
  for (const std::string& entry : environment) {
    // The size test comes first so that the index stays inside the entry; the "=" keeps LANG from
    // matching LANGUAGE.
    if (entry.size() > name.size() && entry[name.size()] == '=' &&
        std::string_view(entry).starts_with(name)) {
      // The view points into the entry, so the environment vector has to outlive it.
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return {};
}

// Whether a locale name ("en_US.UTF-8", "C.utf8", "de_DE.UTF-8@euro")
// names the UTF-8 code set.
bool names_utf8(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) {
    return false;
  }
  std::string_view codeset = locale.substr(dot + 1);
  // Without an "@" the whole rest is kept. "UTF-8@euro" becomes "UTF-8", and "UTF8" once the
  // dashes are gone.
  codeset = codeset.substr(0, codeset.find('@'));
  std::string letters;
  for (char byte : codeset) {
    if (byte != '-' && byte != '_') {
      letters += byte;
    }
  }
  return equal_ignoring_case(letters, "UTF8");
}

}  // namespace

TerminalCharset terminal_charset(Os& os) {
  const unsigned code_page = os.console_code_page();
  // 0 stands for no console code page; any other value settles the charset without a look at the
  // locale.
  if (code_page != 0) {
    if (code_page == k_code_page_utf8) {
      return TerminalCharset::utf8;
    }
    return code_page == k_code_page_437 ? TerminalCharset::cp437
                                        : TerminalCharset::eight_bit;
  }
  const std::vector<std::string> environment = os.environment();
  for (std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string_view locale = entry_value(environment, name);
    if (!locale.empty()) {
      // The first entry with a value decides even when it is not UTF-8: LC_ALL=C outweighs
      // LANG=en_US.UTF-8.
      return names_utf8(locale) ? TerminalCharset::utf8
                                : TerminalCharset::eight_bit;
    }
  }
  return TerminalCharset::eight_bit;
}

void append_terminal_text(std::string& out, std::string_view bytes,
                          TerminalCharset charset) {
  for (char byte : bytes) {
    // Plain char may be signed, and 82h would then be negative and fail the range tests below.
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code < 0x7F) {
      out += byte;
    } else if (code < 0x20 || code == 0x7F) {
      out += '^';
      // Flips one bit to reach the caret letter: 1Bh becomes "[", 7Fh becomes "?".
      out += static_cast<char>(code ^ 0x40);
    } else if (charset == TerminalCharset::utf8) {
      // The branches above took everything below 80h, so the index runs from 0 to 127.
      append_utf8(out, k_cp437_high[code - 0x80]);
    } else if (charset == TerminalCharset::eight_bit && code < 0xA0) {
      out += "M-^";
      // 9Bh less 80h is 1Bh, which shows as "[".
      out += static_cast<char>((code - 0x80) ^ 0x40);
    } else {
      out += byte;
    }
  }
}

std::string terminal_text(std::string_view bytes, TerminalCharset charset) {
  std::string out;
  append_terminal_text(out, bytes, charset);
  return out;
}

void append_stream_text(Os& os, int fd, std::string& out,
                        std::string_view bytes) {
  if (os.is_terminal(fd)) {
    append_terminal_text(out, bytes, terminal_charset(os));
  } else {
    out += bytes;
  }
}

}  // namespace veldrix
