#pragma once

#include "values/numbers.h"

namespace veldrix {

class Os;
class Console;
class Keyboard;
class Channels;
class CommandInterpreter;

// The run's totals, cumulative over every FileDir of the run.
struct RunTotals {
  Counter records_processed = 0;
  Counter comments_removed = 0;
};

// The services one run works with, made once at its start, and what the
// run has come to so far.
struct RunContext {
  Os& os;
  Console& console;
  Keyboard& keyboard;
  Channels& channels;
  CommandInterpreter& interpreter;
  RunTotals totals;
  // Some FileDir of the run was not cleaned: the run ends with exit
  // status 1 even when it prints its totals.
  bool some_not_cleaned = false;
};

}  // namespace veldrix
