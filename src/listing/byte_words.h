// Looking at many bytes at once: a 64-bit word loaded from memory and the bytes in it that are
// zero, or a bit for each of 32 bytes that says whether it separates fields. Used where a
// scan over short runs of bytes is on the per-line path.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Text on the per-line path (a line, or a field of one) is followed by at least this many
// readable bytes, which are not its own: a scan may load whole words past the text's end and
// ignore what lies beyond it. Every line a LineReader hands out has them.
inline constexpr std::size_t kReadAhead = 32;

inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Returns the 8 bytes at `bytes` as a word, the first byte in the low bits whatever the
// machine's byte order.
inline std::uint64_t load_word(const void* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// Stores `word` as 8 bytes at `bytes`, the low bits first whatever the machine's byte order.
inline void store_word(void* bytes, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, 8);
}

// Returns a word with the high bit set in bytes that may be zero in `word`: the lowest one
// set is always a zero byte, one above it can be a false alarm.
inline std::uint64_t zero_bytes(std::uint64_t word) {
    return (word - kEveryByte) & ~word & kHighBits;
}

// 16 bytes of all ones, then 16 zero bytes: any 8 of them in a row are a mask that keeps the
// first bytes of a word and clears the rest.
inline constexpr unsigned char kOnesThenZeros[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Returns a mask for the word loaded from byte `offset` of a text of `size` bytes: all ones in
// the bytes that belong to the text, zero past its end. `size` is at most offset + 16, and
// offset is at most 8. One load, and no test of where the text ends.
inline std::uint64_t text_bytes_mask(std::size_t size, std::size_t offset) {
    return load_word(kOnesThenZeros + 16 + offset - size);
}

// Returns the index of the lowest set bit of `bits`, which must not be 0. Unlike
// std::countr_zero it spends no test on a zero word, which the callers have ruled out.
inline unsigned lowest_bit(std::uint64_t bits) {
    return static_cast<unsigned>(__builtin_ctzll(bits));
}

// Returns the index of the byte that the lowest set bit of a zero_bytes() result, which must
// not be 0, stands for.
inline unsigned first_byte(std::uint64_t found) { return lowest_bit(found) / 8; }

// Returns a word with the high bit set in exactly the bytes of `word` that are zero: no borrow
// runs from one byte to the next.
inline std::uint64_t zero_bytes_exact(std::uint64_t word) {
    return ~(((word & ~kHighBits) + ~kHighBits) | word) & kHighBits;
}

// Returns the high bits of a zero_bytes_exact() result gathered into eight bits, byte i's flag
// in bit i: the multiply moves each flag into the top byte, in order.
inline std::uint32_t gather_byte_flags(std::uint64_t found) {
    return static_cast<std::uint32_t>(((found >> 7) * 0x0102040810204080ull) >> 56);
}

// Returns a mask with bit i set when byte i of the 32 at `bytes` is a space or a TAB, eight
// bytes at a time; the same as separator_bits, on any machine.
inline std::uint32_t separator_bits_in_words(const char* bytes) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint64_t word = load_word(bytes + 8 * i);
        std::uint64_t found = zero_bytes_exact(word ^ (' ' * kEveryByte)) |
                              zero_bytes_exact(word ^ ('\t' * kEveryByte));
        bits |= gather_byte_flags(found) << (8 * i);
    }
    return bits;
}

// Returns a mask with bit i set when byte i of the 32 at `bytes` is an LF, eight bytes at a
// time; the same as line_feed_bits, on any machine.
inline std::uint32_t line_feed_bits_in_words(const char* bytes) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint64_t word = load_word(bytes + 8 * i);
        bits |= gather_byte_flags(zero_bytes_exact(word ^ ('\n' * kEveryByte))) << (8 * i);
    }
    return bits;
}

// Returns a mask with bit i set when byte i of the 32 at `bytes` is a space or a TAB.
inline std::uint32_t separator_bits(const char* bytes) {
#if defined(__SSE2__)
    auto half = [](const char* at) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i found = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')),
                                     _mm_cmpeq_epi8(block, _mm_set1_epi8('\t')));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(found));
    };
    return half(bytes) | half(bytes + 16) << 16;
#else
    return separator_bits_in_words(bytes);
#endif
}

// Returns a mask with bit i set when byte i of the 32 at `bytes` is an LF.
inline std::uint32_t line_feed_bits(const char* bytes) {
#if defined(__SSE2__)
    auto half = [](const char* at) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))));
    };
    return half(bytes) | half(bytes + 16) << 16;
#else
    return line_feed_bits_in_words(bytes);
#endif
}
