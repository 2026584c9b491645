#include "run/fatal_stop.h"

#include <cstdint>
#include <string>

#include "terminal/console.h"
#include "terminal/keyboard.h"

namespace veldrix {

namespace {

// Long enough for a key still held from the work before to be let go, so
// that it is thrown away rather than taken as the answer.
constexpr int k_pause_before_wait_ms = 500;

void append_hex4(std::string& out, std::uint16_t value) {
  constexpr char k_digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += k_digits[(value >> shift) & 0xF];
  }
}

}  // namespace

std::string fatal_report(const Status& failure) {
  std::string report = "\r\n";
  report += failure_message(failure.kind());
  // The report never names a line: "line " runs straight into "No line
  // number in ", and the module name field brings its own trailing space.
  report += " in ";
  report += "line ";
  report += "No line number in ";
  report += "module ";
  report += "VELDRIX ";
  report += " at address ";
  append_hex4(report, failure.step().segment);
  report += ':';
  append_hex4(report, failure.step().offset);
  report += "\r\n";
  return report;
}

void fatal_stop(const Status& failure, Console& console, Keyboard& keyboard,
                EndOfRunActions& actions) {
  console.write_raw(fatal_report(failure));
  actions.carry_out_quietly();
  // Only an operator at the terminal is asked for a key; with either
  // stream redirected nobody may be there to answer.
  if (console.input_is_console() && console.output_is_console()) {
    console.write_raw("\r\nHit any key to return to system");
    keyboard.pause(k_pause_before_wait_ms);
    keyboard.discard_waiting_and_wait();
    console.write_raw("\r\n");
  }
}

}  // namespace veldrix
