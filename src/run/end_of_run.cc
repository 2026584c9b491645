#include "run/end_of_run.h"

#include <exception>
#include <utility>

namespace veldrix {

void EndOfRunActions::add(std::function<void()> action) {
  m_actions.push_back(std::move(action));
}

void EndOfRunActions::carry_out() {
  std::exception_ptr first;
  for (auto& action : m_actions) {
    try {
      action();
    } catch (...) {
      if (!first) {
        first = std::current_exception();
      }
    }
  }
  if (first) {
    std::rethrow_exception(first);
  }
}

void EndOfRunActions::carry_out_quietly() {
  for (auto& action : m_actions) {
    try {
      action();
    } catch (...) {
      // The fatal stop reports one failure; a second one while closing
      // the channels has nowhere better to go.
    }
  }
}

}  // namespace veldrix
