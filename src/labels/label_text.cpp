#include "label_text.h"

#include <cstring>

#include "byte_words.h"

std::size_t format_label(std::int64_t number, char* out) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    auto value = static_cast<std::uint64_t>(number);
    if (value < 1000000) {
        // The five or six digits of nearly every label are put together in a word, its low
        // byte first, and stored at once, with the same work for both lengths, so that a
        // listing with labels of both costs no mispredicted branches.
        auto pair = [](std::uint64_t two_digits) {
            const auto* text = reinterpret_cast<const unsigned char*>(kPairs + 2 * two_digits);
            return std::uint64_t{text[0]} | std::uint64_t{text[1]} << 8;
        };
        std::uint64_t six =
            pair(value / 10000) | pair(value / 100 % 100) << 16 | pair(value % 100) << 32;
        std::size_t count = value < 100000 ? 5 : 6;
        std::uint64_t text = 'L' | (six >> (8 * (6 - count))) << 8;
        store_word(out, text);
        return count + 1;
    }
    // Two digits at a time, from the last.
    out[0] = 'L';
    std::size_t count = 7;
    for (std::uint64_t above = 10000000; count < 19 && value >= above; above *= 10) ++count;
    std::size_t at = count;  // the last digit not yet written
    for (; at >= 2; at -= 2, value /= 100) std::memcpy(out + at - 1, kPairs + 2 * (value % 100), 2);
    if (at == 1) out[1] = static_cast<char>('0' + value);
    return count + 1;
}
