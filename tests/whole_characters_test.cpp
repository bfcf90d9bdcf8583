// Cutting UTF-8 text to fit: the one function both systems cut the system's words with.
#include <gtest/gtest.h>

#include <string>

#include "whole_characters.h"

namespace {

struct Cut {
    const char* why;
    std::string text;
    std::size_t length;  // of `text` that is the text; the rest is memory after it
    std::size_t room;
    std::size_t expected;
};

const std::string kWidths = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // 1, 2, 3, 4 bytes

const Cut kCuts[] = {
    {"text shorter than the room is whole", "ab", 2, 5, 2},
    {"text as long as the room is whole, and what follows it is not looked at", "ab\x80", 2, 2, 2},
    {"no room, nothing", "ab", 2, 0, 0},
    {"a cut before an ASCII byte stays", "abc", 3, 2, 2},
    {"a cut inside a two-byte character goes back to its start", kWidths, 10, 2, 1},
    {"a cut after a two-byte character stays", kWidths, 10, 3, 3},
    {"a cut inside a three-byte character goes back to its start", kWidths, 10, 5, 3},
    {"a cut inside a four-byte character goes back to its start", kWidths, 10, 9, 6},
    {"a character at the very start is never cut into", "\xC3\xA9", 2, 1, 0},
    {"bytes that start no character, at the start, are never passed", "\x80\x80", 2, 1, 0},
    {"nor three of them", "\x80\x80\x80", 3, 2, 0},
    {"a character cut after a byte that starts none keeps only that byte", "\x80\xC3\xA9", 3, 2, 1},
};

TEST(WholeCharacters, ACutTextEndsBetweenCharacters) {
    for (const Cut& cut : kCuts)
        EXPECT_EQ(whole_characters(cut.text.data(), cut.length, cut.room), cut.expected) << cut.why;
}

}  // namespace
