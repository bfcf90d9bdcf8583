#include "utf16_conversion.h"

#include "byte_words.h"
#include "utf8_utf16.h"

namespace {

// ---- UTF-16 to text ----

constexpr std::uint64_t kLaneLowBytes = 0x00FF00FF00FF00FFull;

template <bool kBigEndian>
unsigned unit_at(const unsigned char* at) {
    return kBigEndian ? (at[0] << 8 | at[1]) : (at[0] | at[1] << 8);
}

// Writes the low bytes of four 16-bit lanes of `word` at `out`, first lane first.
void put_lane_bytes(unsigned char* out, std::uint64_t word) {
    word &= kLaneLowBytes;
    word = (word | word >> 8) & 0x0000FFFF0000FFFFull;
    word = (word | word >> 16) & 0xFFFFFFFFull;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
}

// Decodes the units of ASCII from `*i` on, 16 or 4 at a time, into text at `*out`, moving
// both on; stops before the first group that holds another unit, or that the bytes up to
// `size` do not fill. Most listings are nothing else.
template <bool kBigEndian>
void decode_ascii_units(const unsigned char* in, std::size_t size, std::size_t* i,
                        unsigned char** out) {
#if defined(__SSE2__)
    for (; *i + 32 <= size; *i += 32, *out += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + *i));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + *i + 16));
        if (kBigEndian) {
            first = _mm_or_si128(_mm_slli_epi16(first, 8), _mm_srli_epi16(first, 8));
            second = _mm_or_si128(_mm_slli_epi16(second, 8), _mm_srli_epi16(second, 8));
        }
        __m128i above_ascii =
            _mm_and_si128(_mm_or_si128(first, second), _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(above_ascii, _mm_setzero_si128())) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(*out), _mm_packus_epi16(first, second));
    }
#endif
    for (; *i + 8 <= size; *i += 8, *out += 4) {
        std::uint64_t word = load_word(in + *i);
        if (kBigEndian) word = (word >> 8 & kLaneLowBytes) | (word & kLaneLowBytes) << 8;
        if ((word & 0xFF80FF80FF80FF80ull) != 0) break;
        put_lane_bytes(*out, word);
    }
}

// decode_utf16 in one byte order.
template <bool kBigEndian>
unsigned char* decode_units(const unsigned char* in, std::size_t size, unsigned char* out,
                            std::size_t* used) {
    std::size_t i = 0;
    while (i + 2 <= size) {
        decode_ascii_units<kBigEndian>(in, size, &i, &out);
        if (i + 2 > size) break;
        unsigned unit = unit_at<kBigEndian>(in + i);
        if (is_high_surrogate(unit)) {
            if (i + 4 > size) break;  // its low half may come with the next read
            unsigned low = unit_at<kBigEndian>(in + i + 2);
            if (is_low_surrogate(low)) {
                out = put_utf8(pair_code(unit, low), out);
                i += 4;
                continue;
            }
        }
        out = put_utf8(unit, out);  // an unpaired surrogate too, as its three bytes
        i += 2;
    }
    *used = i;
    return out;
}

// ---- text to UTF-16 ----

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

template <bool kBigEndian>
unsigned char* put_unit(unsigned char* out, unsigned unit) {
    out[kBigEndian ? 1 : 0] = static_cast<unsigned char>(unit);
    out[kBigEndian ? 0 : 1] = static_cast<unsigned char>(unit >> 8);
    return out + 2;
}

// Encodes the character that starts [in, end) (or the one byte that starts none) at `*out`,
// moving it on, and returns the text bytes it took. `*odd` is an odd byte still to write,
// after the next LF, or kNoOddByte. Writes at most 5 bytes.
template <bool kBigEndian>
std::size_t encode_character(const unsigned char* in, const unsigned char* end, unsigned char** out,
                             int* odd) {
    const unsigned lead = in[0];
    const auto left = static_cast<std::size_t>(end - in);
    unsigned char*& at = *out;
    if (lead < 0x80) {
        at = put_unit<kBigEndian>(at, lead);
        if (lead == '\n' && *odd != kNoOddByte) {
            *at++ = static_cast<unsigned char>(*odd);
            *odd = kNoOddByte;
        }
        return 1;
    }
    char32_t code = 0;
    if (std::size_t length = decode_utf8(in, end, code); length != 0) {
        put_utf16(code, [&at](char32_t unit) { at = put_unit<kBigEndian>(at, unit); });
        return length;
    }
    if (lead >= 0xF8 && lead <= 0xFB && left >= 2 && is_continuation(in[1])) {
        if (*odd != kNoOddByte) *at++ = static_cast<unsigned char>(*odd);
        *odd = static_cast<int>((lead & 0x03) << 6 | (in[1] & 0x3F));
        return 2;
    }
    at = put_unit<kBigEndian>(at, lead);
    return 1;
}

// Encodes sixteen, or else eight, ASCII bytes at `from` as their units at `at`, when the text
// up to `end` has that many and they are all ASCII; returns how many bytes it took, 0 when none.
template <bool kBigEndian>
std::size_t encode_ascii_bytes(const unsigned char* from, const unsigned char* end,
                               unsigned char* at) {
#if defined(__SSE2__)
    if (end - from >= 16) {
        __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (_mm_movemask_epi8(text) == 0) {
            const __m128i zero = _mm_setzero_si128();
            __m128i low =
                kBigEndian ? _mm_unpacklo_epi8(zero, text) : _mm_unpacklo_epi8(text, zero);
            __m128i high =
                kBigEndian ? _mm_unpackhi_epi8(zero, text) : _mm_unpackhi_epi8(text, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), high);
            return 16;
        }
    }
#endif
    if (end - from >= 8) {
        std::uint64_t word = load_word(from);
        if ((word & kHighBits) == 0) {
            auto spread = [](std::uint64_t half) {
                half = (half | half << 16) & 0x0000FFFF0000FFFFull;
                half = (half | half << 8) & kLaneLowBytes;
                return kBigEndian ? half << 8 : half;
            };
            store_word(at, spread(word & 0xFFFFFFFFull));
            store_word(at + 8, spread(word >> 32));
            return 8;
        }
    }
    return 0;
}

// encode_utf16 in one byte order.
template <bool kBigEndian>
std::size_t encode_chunk(const unsigned char** in, const unsigned char* end, unsigned char* chunk,
                         std::size_t size, int* odd) {
    const unsigned char* from = *in;
    unsigned char* at = chunk;
    unsigned char* const full = chunk + size - kEncodeSlack;
    while (from != end && at <= full) {
        if (*odd == kNoOddByte) {
            std::size_t ascii = encode_ascii_bytes<kBigEndian>(from, end, at);
            if (ascii != 0) {
                at += 2 * ascii;
                from += ascii;
                continue;
            }
        }
        from += encode_character<kBigEndian>(from, end, &at, odd);
    }
    if (from == end && *odd != kNoOddByte) {
        *at++ = static_cast<unsigned char>(*odd);
        *odd = kNoOddByte;
    }
    *in = from;
    return static_cast<std::size_t>(at - chunk);
}

// utf16_reach in one byte order.
template <bool kBigEndian>
Utf16Reach reach_of(const unsigned char* in, std::size_t count, std::uint64_t file_bytes) {
    Utf16Reach reach;
    const unsigned char* const end = in + count;
    const unsigned char* at = in;
    std::uint64_t file = 0;
    int odd = kNoOddByte;
    while (at != end) {
        unsigned char scratch[8];
        unsigned char* out = scratch;
        bool line_end = *at == '\n';
        at += encode_character<kBigEndian>(at, end, &out, &odd);
        if (at == end && odd != kNoOddByte) *out++ = 0;  // the odd byte, written last
        file += static_cast<std::uint64_t>(out - scratch);
        if (file > file_bytes) break;
        if (odd != kNoOddByte) continue;
        reach.text = static_cast<std::size_t>(at - in);
        reach.file = file;
        if (line_end) {
            reach.line_text = reach.text;
            reach.line_file = file;
        }
    }
    return reach;
}

}  // namespace

unsigned char* decode_utf16(bool big_endian, const unsigned char* in, std::size_t size,
                            unsigned char* out, std::size_t* used) {
    return big_endian ? decode_units<true>(in, size, out, used)
                      : decode_units<false>(in, size, out, used);
}

unsigned char* decode_utf16_end(bool big_endian, const unsigned char* unfinished, std::size_t count,
                                unsigned char* out) {
    if (count >= 2) {
        out = put_utf8(big_endian ? unit_at<true>(unfinished) : unit_at<false>(unfinished), out);
        unfinished += 2;
        count -= 2;
    }
    if (count == 1) {
        *out++ = static_cast<unsigned char>(0xF8 | unfinished[0] >> 6);
        *out++ = static_cast<unsigned char>(0x80 | (unfinished[0] & 0x3F));
    }
    return out;
}

std::size_t encode_utf16(bool big_endian, const unsigned char** in, const unsigned char* end,
                         unsigned char* out, std::size_t size, int* odd) {
    return big_endian ? encode_chunk<true>(in, end, out, size, odd)
                      : encode_chunk<false>(in, end, out, size, odd);
}

Utf16Reach utf16_reach(bool big_endian, const unsigned char* in, std::size_t count,
                       std::uint64_t file_bytes) {
    return big_endian ? reach_of<true>(in, count, file_bytes)
                      : reach_of<false>(in, count, file_bytes);
}
