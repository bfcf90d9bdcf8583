#include "wide_text_win32.h"

#include <cstdint>

namespace {

constexpr char32_t kLargestCodePoint = 0x10FFFF;
constexpr char32_t kFirstBeyondBmp = 0x10000;

bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Returns the length of the UTF-8 character that starts [at, end) and sets `code` to it; 0
// when none starts there (a stray or overlong byte, a sequence cut short). A surrogate's
// three-byte form counts as a character.
std::size_t decode_utf8(const unsigned char* at, const unsigned char* end, char32_t& code) {
    const unsigned char lead = *at;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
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
    return code < least || code > kLargestCodePoint ? 0 : length;
}

// The UTF-16 units of `code`: one, or a surrogate pair beyond the Basic Multilingual Plane.
std::size_t units_of(char32_t code) { return code < kFirstBeyondBmp ? 1 : 2; }

wchar_t* encode_wide(char32_t code, wchar_t* into) {
    if (code < kFirstBeyondBmp) {
        *into++ = static_cast<wchar_t>(code);
    } else {
        code -= kFirstBeyondBmp;
        *into++ = static_cast<wchar_t>(0xD800 + (code >> 10));
        *into++ = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    }
    return into;
}

char* encode_utf8(char32_t code, char* into) {
    if (code < 0x80) {
        *into++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *into++ = static_cast<char>(0xC0 | code >> 6);
        *into++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < kFirstBeyondBmp) {
        *into++ = static_cast<char>(0xE0 | code >> 12);
        *into++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *into++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *into++ = static_cast<char>(0xF0 | code >> 18);
        *into++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        *into++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *into++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return into;
}

// The character shown for the bytes at [at, end): the UTF-8 character there, or the first
// byte alone as the character of its number. Returns the bytes it takes.
std::size_t shown_character(const unsigned char* at, const unsigned char* end, char32_t& code) {
    std::size_t length = decode_utf8(at, end, code);
    if (length != 0) return length;
    code = *at;
    return 1;
}

}  // namespace

bool utf8_to_wide(std::string_view text, std::wstring& wide) {
    wide.assign(text.size(), L'\0');  // never more units than bytes
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    wchar_t* into = wide.data();
    while (at != end) {
        char32_t code = 0;
        std::size_t length = decode_utf8(at, end, code);
        if (length == 0) return false;
        into = encode_wide(code, into);
        at += length;
    }
    wide.resize(static_cast<std::size_t>(into - wide.data()));
    return true;
}

std::string wide_to_utf8(std::wstring_view wide) {
    std::string text(wide.size() * kUtf8BytesPerUnit, '\0');
    text.resize(convert_wide(wide.data(), wide.size(), text.data()));
    return text;
}

std::size_t convert_wide(const wchar_t* units, std::size_t count, char* into) {
    char* start = into;
    for (std::size_t i = 0; i < count; ++i) {
        char32_t code = static_cast<std::uint16_t>(units[i]);
        if (is_high_surrogate(code) && i + 1 < count &&
            is_low_surrogate(static_cast<std::uint16_t>(units[i + 1]))) {
            code = kFirstBeyondBmp + ((code - 0xD800) << 10) +
                   (static_cast<std::uint16_t>(units[i + 1]) - 0xDC00);
            ++i;
        }
        into = encode_utf8(code, into);
    }
    return static_cast<std::size_t>(into - start);
}

std::size_t convert_for_showing(const char* bytes, std::size_t count, wchar_t* into,
                                std::size_t room, std::size_t* used) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = at + count;
    std::size_t placed = 0;
    while (at != end) {
        char32_t code = 0;
        std::size_t length = shown_character(at, end, code);
        if (units_of(code) > room - placed) break;
        encode_wide(code, into + placed);
        placed += units_of(code);
        at += length;
    }
    *used = static_cast<std::size_t>(at - reinterpret_cast<const unsigned char*>(bytes));
    return placed;
}

std::size_t bytes_shown_by(const char* bytes, std::size_t count, std::size_t units) {
    const auto* start = reinterpret_cast<const unsigned char*>(bytes);
    const auto* at = start;
    const auto* end = start + count;
    while (at != end) {
        char32_t code = 0;
        std::size_t length = shown_character(at, end, code);
        if (units_of(code) > units) break;
        units -= units_of(code);
        at += length;
    }
    return static_cast<std::size_t>(at - start);
}
