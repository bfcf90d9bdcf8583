// Finding the separators of a block at once, the machine's own way and word at a time, held
// to the plain definition.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "byte_words.h"

namespace {

std::uint32_t expected_separator_bits(const std::string& block) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 32; ++i)
        if (block[i] == ' ' || block[i] == '\t') bits |= std::uint32_t{1} << i;
    return bits;
}

// Both ways of finding separators, the machine's own and the word-at-a-time one, against
// the plain definition: every byte value at every place in a block, then mixed blocks.
TEST(SeparatorBits, MarkExactlyTheSpacesAndTabs) {
    for (int value = 0; value < 256; ++value) {
        for (std::size_t at = 0; at < 32; ++at) {
            std::string block(32, 'x');
            block[at] = static_cast<char>(value);
            std::uint32_t expected = expected_separator_bits(block);
            ASSERT_EQ(separator_bits(block.data()), expected) << value << " at " << at;
            ASSERT_EQ(separator_bits_in_words(block.data()), expected) << value << " at " << at;
        }
    }
    std::mt19937 random(7);
    // Separators, and bytes one bit or one step away from them.
    const char bytes[] = {' ', '\t', '\0',   '\x80', '\xff', '\x1f',
                          '!', '\n', '\xa0', '\x89', '\x08'};
    for (int round = 0; round < 2000; ++round) {
        std::string block(32, ' ');
        for (char& byte : block) byte = bytes[random() % sizeof bytes];
        std::uint32_t expected = expected_separator_bits(block);
        ASSERT_EQ(separator_bits(block.data()), expected) << round;
        ASSERT_EQ(separator_bits_in_words(block.data()), expected) << round;
    }
}

}  // namespace
