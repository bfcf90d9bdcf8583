// The one mapping between UTF-8 and UTF-16, character by character, for every part of relabel
// that converts: a UTF-16 listing's text and, on Windows, names and the console. A lone
// surrogate, which UTF-16 files and Windows names may hold, travels as its three-byte form, so
// that nothing is lost either way. Inline: a UTF-16 listing converts on its per-line path.
#pragma once

#include <cstddef>

// The first code point beyond the Basic Multilingual Plane: one that takes a surrogate pair.
inline constexpr char32_t kFirstBeyondBmp = 0x10000;
// UTF-8 bytes a single UTF-16 unit can need: a unit alone takes no more than three.
inline constexpr std::size_t kUtf8BytesPerUnit = 3;

// True for the first half of a surrogate pair, whose second half must follow it.
constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
// True for the second half of a surrogate pair.
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point a high and a low surrogate stand for together.
constexpr char32_t pair_code(char32_t high, char32_t low) {
    return kFirstBeyondBmp + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The UTF-16 units `code` takes: one, or a surrogate pair beyond the Basic Multilingual Plane.
constexpr std::size_t units_of(char32_t code) { return code < kFirstBeyondBmp ? 1 : 2; }

// Returns the length of the UTF-8 character that starts [at, end) and sets `code` to it; 0
// when none starts there (a stray or overlong byte, a sequence cut short, beyond U+10FFFF). A
// surrogate's three-byte form counts as a character.
inline std::size_t decode_utf8(const unsigned char* at, const unsigned char* end, char32_t& code) {
    const unsigned char lead = *at;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {  // never overlong: C0 and C1 are no leads
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = kFirstBeyondBmp;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - at) < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((at[i] & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (at[i] & 0x3Fu);
    }
    return code < least || code > 0x10FFFF ? 0 : length;
}

// Writes `code` (a unit, a lone surrogate among them, or a code point from a pair) in UTF-8 at
// `into`, one to four bytes, and returns the end.
template <typename Byte>
Byte* put_utf8(char32_t code, Byte* into) {
    if (code < 0x80) {
        *into++ = static_cast<Byte>(code);
    } else if (code < 0x800) {
        *into++ = static_cast<Byte>(0xC0 | code >> 6);
        *into++ = static_cast<Byte>(0x80 | (code & 0x3F));
    } else if (code < kFirstBeyondBmp) {
        *into++ = static_cast<Byte>(0xE0 | code >> 12);
        *into++ = static_cast<Byte>(0x80 | (code >> 6 & 0x3F));
        *into++ = static_cast<Byte>(0x80 | (code & 0x3F));
    } else {
        *into++ = static_cast<Byte>(0xF0 | code >> 18);
        *into++ = static_cast<Byte>(0x80 | (code >> 12 & 0x3F));
        *into++ = static_cast<Byte>(0x80 | (code >> 6 & 0x3F));
        *into++ = static_cast<Byte>(0x80 | (code & 0x3F));
    }
    return into;
}

// Writes `code` as its UTF-16 units through `put(unit)`: the unit itself, or the high and then
// the low surrogate of its pair.
template <typename PutUnit>
void put_utf16(char32_t code, PutUnit put) {
    if (code < kFirstBeyondBmp) {
        put(code);
    } else {
        code -= kFirstBeyondBmp;
        put(0xD800 + (code >> 10));
        put(0xDC00 + (code & 0x3FF));
    }
}
