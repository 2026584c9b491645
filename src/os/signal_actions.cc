#include "os/signal_actions.h"

#include <atomic>
#include <cstddef>

#include "os/os.h"

namespace veldrix {

namespace {

// A console, a keyboard and the background copy: room to spare.
constexpr std::size_t k_slots = 8;

// Read by the handler, so lock-free and written before the handler can
// see them.
std::atomic<void (*)()> g_actions[k_slots];
static_assert(std::atomic<void (*)()>::is_always_lock_free);
std::size_t g_count = 0;  // slots in use; changed only outside the handler

void run_actions() {
  for (std::size_t i = k_slots; i-- > 0;) {
    void (*action)() = g_actions[i].load();
    if (action != nullptr) {
      action();
    }
  }
}

}  // namespace

namespace signal_actions {

void add(Os& os, void (*action)()) {
  if (g_count == k_slots) {
    return;
  }
  // Above every slot in use, so the newest action runs first.
  g_actions[g_count++].store(action);
  if (g_count == 1) {
    os.on_terminating_signal(&run_actions);
  }
}

void remove(Os& os, void (*action)()) {
  for (std::size_t i = k_slots; i-- > 0;) {
    if (g_actions[i].load() == action) {
      g_actions[i].store(nullptr);
      // Later additions go above every slot still in use.
      std::size_t top = 0;
      for (std::size_t j = 0; j < k_slots; ++j) {
        if (g_actions[j].load() != nullptr) {
          top = j + 1;
        }
      }
      g_count = top;
      if (top == 0) {
        os.on_terminating_signal(nullptr);
      }
      return;
    }
  }
}

}  // namespace signal_actions

}  // namespace veldrix
