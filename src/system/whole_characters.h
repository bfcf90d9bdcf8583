// Cutting UTF-8 text to fit a fixed buffer without cutting a character in two: the system's
// words for a failure are cut this way on every system.
#pragma once

#include <cstddef>

// Returns the length of the longest start of the UTF-8 text [text, text + length) that fits in
// `room` bytes and ends between two characters, never inside one: not even when the text
// starts with bytes that continue a character. Nothing beyond the text is read.
std::size_t whole_characters(const char* text, std::size_t length, std::size_t room);
