#pragma once

#include <cstdint>

#include "values/numbers.h"
#include "values/text.h"

namespace veldrix {

// The DOS text and number operations as the system's string and number
// services define them, kept for the tests that hold the in-place
// primitives of `text_view` and `Text` to them: the run itself cuts and
// searches its lines with those. Arguments out of range stop with
// "Illegal function call"; arguments that are merely large are clamped.
int text_length(const Text& t);
bool same_text(const Text& a, const Text& b);
Text left_text(const Text& t, int n);
Text right_text(const Text& t, int n);
// `count` left out means: to the end of the text.
Text mid_text(const Text& t, int start, int count = Text::k_max_length);
int find_text(const Text& t, const Text& pattern);
int find_text_from(int start, const Text& t, const Text& pattern);
Text trim_left(const Text& t);
Text trim_right(const Text& t);
int char_code(const Text& t);
Text char_of(int code);

// The single-precision working values the DOS services exchanged with the
// string operations: every 16-bit whole number exactly, and back, rounded
// to the nearest whole number, halves to even; outside -32768 to 32767 it
// stops with "Overflow".
using Single = float;
Single from_whole(std::int16_t n);
std::int16_t to_whole(Single value);

}  // namespace veldrix
