#pragma once

#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

namespace veldrix {

// The text pool: every live `Text` holds room in it in proportion to its
// length. The pool is smaller than 64 KiB; a text that does not fit raises
// "Out of string space". Room is given back as soon as a text shrinks or
// dies, so only the texts alive together count. The pool has no lock: texts
// live on one thread, the run's own (asserted).
namespace text_pool {
inline constexpr std::size_t k_size = 65000;
// Bytes held by live texts.
std::size_t in_use();
}  // namespace text_pool

// A byte string of 0 to 32767 bytes with value semantics and no code page.
// Positions in the operations below are 1-based. The in-place edits exist
// for the hot path (the current FileDir line): they reuse the text's own
// buffer, so a text reserved once for the longest line never allocates
// again.
class Text {
 public:
  static constexpr int k_max_length = 32767;

  Text() = default;
  // REQUIRES: bytes.size() <= k_max_length. Raises "Out of string space".
  Text(std::string_view bytes);  // NOLINT: texts convert from literals
  Text(const char* bytes) : Text(std::string_view(bytes)) {}  // NOLINT
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  std::string_view view() const { return m_bytes; }
  int length() const { return static_cast<int>(m_bytes.size()); }
  bool empty() const { return m_bytes.empty(); }
  char operator[](std::size_t index0) const {
    assert(index0 < m_bytes.size());
    return m_bytes[index0];
  }

  // Keeps room for `capacity` bytes without taking any from the pool.
  void reserve(std::size_t capacity) { m_bytes.reserve(capacity); }

  // In-place edits. Each keeps the pool's account; growing past the pool
  // raises "Out of string space", past k_max_length "Illegal function call".
  void assign(std::string_view bytes);
  void append(std::string_view bytes);
  void push_back(char byte);
  void clear();
  // REQUIRES: new_length <= length().
  void truncate(std::size_t new_length);
  // Removes `count` bytes starting at the 0-based `index0`.
  // REQUIRES: index0 + count <= length().
  void erase(std::size_t index0, std::size_t count);
  // Removes trailing spaces (byte 32 only).
  void trim_right_in_place();

  friend bool operator==(const Text& a, const Text& b) {
    return a.m_bytes == b.m_bytes;
  }

 private:
  void grow_account(std::size_t added);
  void shrink_account(std::size_t removed);

  std::string m_bytes;
};

// Unchecked primitives on views, for the hot path. Positions are 0-based
// here; npos means not found.
namespace text_view {
// First occurrence of `pattern` in `t` at or after `from0`; npos if none.
// An empty pattern is found at `from0` when from0 <= t.size().
inline std::size_t find_from(std::string_view t, std::size_t from0,
                             std::string_view pattern) {
  return t.find(pattern, from0);
}
inline std::string_view trim_right(std::string_view t) {
  std::size_t end = t.size();
  while (end > 0 && t[end - 1] == ' ') {
    --end;
  }
  return t.substr(0, end);
}
inline std::string_view trim_left(std::string_view t) {
  std::size_t start = 0;
  while (start < t.size() && t[start] == ' ') {
    ++start;
  }
  return t.substr(start);
}
// Bytes from 1-based `start` to the end; empty when start is past the end.
// REQUIRES: start >= 1.
inline std::string_view rest_from(std::string_view t, std::size_t start) {
  assert(start >= 1);
  return start > t.size() ? std::string_view() : t.substr(start - 1);
}
}  // namespace text_view

// Joins two texts. A result beyond the longest text stops the run with
// "Illegal function call".
Text join_text(const Text& a, const Text& b);

}  // namespace veldrix
