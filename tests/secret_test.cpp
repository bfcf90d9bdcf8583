// Secrets come from the random source when it works, and are still unpredictable secrets,
// different at every draw, when it does not.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "secret.h"

namespace {

bool pattern_source(void* into, std::size_t bytes) {
    std::memset(into, 0xA5, bytes);
    return true;
}

// Gives half of what was asked, then fails, as a random source can.
bool failing_source(void* into, std::size_t bytes) {
    std::memset(into, 0x5A, bytes / 2);
    return false;
}

TEST(Secret, ComesFromTheRandomSourceWhenItWorks) {
    std::uint64_t words[5] = {};
    draw_secret(words, 5, pattern_source);
    for (std::uint64_t word : words) EXPECT_EQ(word, 0xA5A5A5A5A5A5A5A5u);
}

// Without a random source every word is filled, none is what the failed source left, and two
// draws into the same place, as fast as they come, differ in every word.
TEST(Secret, FallbackFillsEveryWordAndDiffersAtEveryDraw) {
    std::set<std::uint64_t> seen;
    for (int draw = 0; draw < 100; ++draw) {
        std::uint64_t words[33] = {};
        draw_secret(words, 33, failing_source);
        for (std::uint64_t word : words) {
            EXPECT_NE(word, 0u);
            EXPECT_NE(word, 0x5A5A5A5A5A5A5A5Au);
            EXPECT_TRUE(seen.insert(word).second) << "a word came twice, in draw " << draw;
        }
    }
}

}  // namespace
