// A small program for the terminal test: sets up the console and the
// keyboard on the real terminal, prints some lines, then reports every key
// it takes until it takes 'q'. With the argument "hold" it first holds the
// terminating signals for three seconds, saying "holding" and then
// "releasing".

#include <cstdint>
#include <cstring>
#include <string>

#include "os/os.h"
#include "terminal/console.h"
#include "terminal/keyboard.h"

int main(int argc, char** argv) {
  using namespace veldrix;
  Os& os = system_os();
  {
    Console console(os);
    Keyboard keyboard(os, console.input_is_console());
    // More lines than the text area holds, so that it scrolls; then a row
    // of exactly the width, which must not be followed by an empty row.
    for (int i = 1; i <= 30; ++i) {
      console.print_line("line " + std::to_string(i));
    }
    console.print_line(
        std::string(static_cast<std::size_t>(console.width()), '='));
    console.print_line("ready");
    if (argc > 1 && std::strcmp(argv[1], "hold") == 0) {
      os.hold_terminating_signals(true);
      console.print_line("holding");
      os.sleep_ms(3000);
      console.print_line("releasing");
      os.hold_terminating_signals(false);
    }
    // Give up after a while, so that a broken test cannot hang.
    std::uint64_t give_up = os.monotonic_ms() + 20000;
    std::uint64_t seen = 0;
    while (os.monotonic_ms() < give_up) {
      const KeyPoll poll = keyboard.poll_key();
      if (poll.input_ran_out) {
        return 0;
      }
      const int key = poll.key;
      if (keyboard.keys_taken() != seen) {
        seen = keyboard.keys_taken();
        console.print_line("key " + std::to_string(key));
        if (key == 'q') {
          console.print_line("bye");
          return 0;
        }
      }
      os.sleep_ms(1);
    }
    console.print_line("gave up");
  }
  return 0;
}
