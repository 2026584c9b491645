#pragma once

#include "services/numbers.h"

namespace veldrix {

class Os;
class Console;
class Keyboard;
class Channels;

// The run's totals, cumulative over every FileDir of the run.
struct RunTotals {
  Counter records_processed = 0;
  Counter comments_removed = 0;
};

// The services one run works with, made once at its start.
struct RunContext {
  Os& os;
  Console& console;
  Keyboard& keyboard;
  Channels& channels;
  RunTotals totals;
};

}  // namespace veldrix
