// Finding the separators or the LFs of a block at once, the machine's own way and word at a
// time, held to the plain definition.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "byte_words.h"

namespace {

std::uint32_t expected_bits(const std::string& block, const std::string& wanted) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 32; ++i)
        if (wanted.find(block[i]) != std::string::npos) bits |= std::uint32_t{1} << i;
    return bits;
}

// A finder of some bytes in a block of 32, the machine's own way and word at a time.
struct BitFinder {
    const char* name;
    std::string bytes;  // the bytes it finds
    std::uint32_t (*machine)(const char*);
    std::uint32_t (*words)(const char*);
};

const BitFinder kFinders[] = {
    {"separators", std::string(" \t"), separator_bits, separator_bits_in_words},
    {"line feeds", std::string("\n"), line_feed_bits, line_feed_bits_in_words},
};

// Both ways of finding separators and LFs, the machine's own and the word-at-a-time one,
// against the plain definition: every byte value at every place in a block, then mixed blocks.
TEST(ByteBits, MarkExactlyTheBytesSought) {
    for (const BitFinder& finder : kFinders) {
        for (int value = 0; value < 256; ++value) {
            for (std::size_t at = 0; at < 32; ++at) {
                std::string block(32, 'x');
                block[at] = static_cast<char>(value);
                std::uint32_t expected = expected_bits(block, finder.bytes);
                ASSERT_EQ(finder.machine(block.data()), expected)
                    << finder.name << ": " << value << " at " << at;
                ASSERT_EQ(finder.words(block.data()), expected)
                    << finder.name << ": " << value << " at " << at;
            }
        }
        std::mt19937 random(7);
        // The bytes sought, and bytes one bit or one step away from them.
        const char bytes[] = {' ',  '\t',   '\0',   '\x80', '\xff', '\x1f', '!',
                              '\n', '\xa0', '\x89', '\x08', '\x0b', '\x8a', '\r'};
        for (int round = 0; round < 2000; ++round) {
            std::string block(32, ' ');
            for (char& byte : block) byte = bytes[random() % sizeof bytes];
            std::uint32_t expected = expected_bits(block, finder.bytes);
            ASSERT_EQ(finder.machine(block.data()), expected) << finder.name << ": " << round;
            ASSERT_EQ(finder.words(block.data()), expected) << finder.name << ": " << round;
        }
    }
}

}  // namespace
