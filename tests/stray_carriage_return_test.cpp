// Whether a block holds a CR that ends no line, in vectors as wide as the processor has, held
// to the byte-by-byte loop and to the plain definition.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "stray_carriage_return.h"

namespace {

bool plainly_stray(const std::string& block) {
    for (std::size_t i = 0; i < block.size(); ++i)
        if (block[i] == '\r' && (i + 1 == block.size() || block[i + 1] != '\n')) return true;
    return false;
}

// A CR in every place of blocks of every size around the 16- and 32-byte vectors, followed by
// an LF, by a byte one bit from LF, or by nothing; then blocks of CR LF line ends with a stray
// CR somewhere or none.
TEST(StrayCarriageReturn, FoundWhereverItStands) {
    for (std::size_t size = 0; size <= 100; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (char next : {'\n', '\x0b', '\r'}) {
                std::string block(size, 'x');
                block[at] = '\r';
                if (at + 1 < size) block[at + 1] = next;
                const char* from = block.data();
                bool expected = plainly_stray(block);
                ASSERT_EQ(has_stray_carriage_return(from, from + size), expected)
                    << size << " bytes, CR at " << at << " before " << int{next};
                ASSERT_EQ(has_stray_carriage_return_in_bytes(from, from + size), expected)
                    << size << " bytes, CR at " << at << " before " << int{next};
            }
        }
    }
    std::mt19937 random(5);
    for (int round = 0; round < 3000; ++round) {
        std::string block;
        while (block.size() < 300) block += std::string(random() % 40, 'a') + "\r\n";
        if (round % 2 == 0) block[random() % block.size()] = '\r';
        block.resize(random() % block.size());
        const char* from = block.data();
        ASSERT_EQ(has_stray_carriage_return(from, from + block.size()), plainly_stray(block))
            << round;
    }
}

}  // namespace
