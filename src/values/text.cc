#include "values/text.h"

#include <thread>

#include "values/failures.h"

namespace veldrix {

namespace {

// Step codes of the text services (segment 1000h).
constexpr std::uint16_t k_segment = 0x1000;
constexpr StepCode k_pool_full{k_segment, 0x0010};
constexpr StepCode k_append_too_long{k_segment, 0x0020};
constexpr StepCode k_join_too_long{k_segment, 0x0030};

// Bytes held by live texts. The run has one pool, kept without a lock:
// texts are made, changed and dropped on the run's own thread only (the
// thread of a background copy works on plain strings).
std::size_t g_in_use = 0;

// Whether this is the thread that touched the pool first; checked by
// assert only.
[[maybe_unused]] bool on_pool_thread() {
  static const std::thread::id owner = std::this_thread::get_id();
  return std::this_thread::get_id() == owner;
}

}  // namespace

std::size_t text_pool::in_use() { return g_in_use; }

void Text::grow_account(std::size_t added) {
  assert(on_pool_thread());
  if (added > text_pool::k_size - g_in_use) {
    raise_failure(FailureKind::out_of_string_space, k_pool_full);
  }
  g_in_use += added;
}

void Text::shrink_account(std::size_t removed) {
  assert(on_pool_thread());
  assert(removed <= g_in_use);
  g_in_use -= removed;
}

Text::Text(std::string_view bytes) {
  assert(bytes.size() <= static_cast<std::size_t>(k_max_length));
  grow_account(bytes.size());
  m_bytes.assign(bytes);
}

Text::Text(const Text& other) : Text(other.view()) {}

Text::Text(Text&& other) noexcept : m_bytes(std::move(other.m_bytes)) {
  other.m_bytes.clear();
}

Text& Text::operator=(const Text& other) {
  if (this != &other) {
    assign(other.view());
  }
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    shrink_account(m_bytes.size());
    m_bytes = std::move(other.m_bytes);
    other.m_bytes.clear();
  }
  return *this;
}

Text::~Text() { shrink_account(m_bytes.size()); }

void Text::assign(std::string_view bytes) {
  assert(bytes.size() <= static_cast<std::size_t>(k_max_length));
  // Only the difference is taken or given back: the old value is no
  // longer held once the new one is in place, and counting both at once
  // would refuse to read a 32,766-byte line into a text that holds the
  // previous one, since two of them never fit in the pool together.
  if (bytes.size() > m_bytes.size()) {
    grow_account(bytes.size() - m_bytes.size());
  } else {
    shrink_account(m_bytes.size() - bytes.size());
  }
  m_bytes.assign(bytes);
}

void Text::append(std::string_view bytes) {
  if (bytes.size() > k_max_length - m_bytes.size()) {
    raise_failure(FailureKind::illegal_function_call, k_append_too_long);
  }
  grow_account(bytes.size());
  m_bytes.append(bytes);
}

void Text::push_back(char byte) {
  if (m_bytes.size() >= static_cast<std::size_t>(k_max_length)) {
    raise_failure(FailureKind::illegal_function_call, k_append_too_long);
  }
  grow_account(1);
  m_bytes.push_back(byte);
}

void Text::clear() {
  shrink_account(m_bytes.size());
  m_bytes.clear();
}

void Text::truncate(std::size_t new_length) {
  assert(new_length <= m_bytes.size());
  shrink_account(m_bytes.size() - new_length);
  m_bytes.resize(new_length);
}

void Text::erase(std::size_t index0, std::size_t count) {
  assert(index0 + count <= m_bytes.size());
  shrink_account(count);
  m_bytes.erase(index0, count);
}

void Text::trim_right_in_place() {
  truncate(text_view::trim_right(m_bytes).size());
}

Text join_text(const Text& a, const Text& b) {
  // Checked before any room is taken from the pool.
  if (a.length() + b.length() > Text::k_max_length) {
    raise_failure(FailureKind::illegal_function_call, k_join_too_long);
  }
  Text result = a;
  result.append(b.view());
  return result;
}

}  // namespace veldrix
