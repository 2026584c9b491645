#pragma once

#include <string>
#include <string_view>

namespace veldrix {

class Os;

// How a terminal shows the bytes of files (FileDir text, names, list
// entries), which hold code page 437, as DOS wrote them.
enum class TerminalCharset {
  // One character a byte, as the locale's own 8-bit code set has them:
  // bytes 80h to 9Fh are its C1 controls (9Bh starts a control sequence).
  eight_bit,
  // UTF-8: each byte from 80h on is shown as the code-page-437 character
  // it is ("Caf\x82" as "Café").
  utf8,
  // A console that shows code page 437 itself: every byte from 80h on is a
  // character (Windows, whose console the run sets to 437).
  cp437,
};

// The charset of the terminals of this run: on a system whose console has
// a code page of its own (Windows), what that says; elsewhere the locale's
// code set, from the first of LC_ALL, LC_CTYPE and LANG in the environment
// that is set and not empty (UTF-8 where its code set says so).
TerminalCharset terminal_charset(Os& os);

// Adds `bytes` to `out` as a terminal of `charset` may be given them: no
// control byte reaches it raw, so a name or a line cannot move the cursor,
// set the window's title or change the terminal's state. C0 controls (00h
// to 1Fh, the tab included) and DEL are shown in caret form ("^[", "^?"),
// and where bytes 80h to 9Fh are C1 controls, so are they, after "M-"
// ("M-^[" for 9Bh). Every other byte is shown as the charset says.
void append_terminal_text(std::string& out, std::string_view bytes,
                          TerminalCharset charset);

// `bytes` as `append_terminal_text` shows them.
std::string terminal_text(std::string_view bytes, TerminalCharset charset);

// Adds `bytes` to `out` as the standard stream `fd` may be given them: as
// `append_terminal_text` shows them where `fd` is a terminal (of this
// run's charset), else as they are.
void append_stream_text(Os& os, int fd, std::string& out,
                        std::string_view bytes);

}  // namespace veldrix
