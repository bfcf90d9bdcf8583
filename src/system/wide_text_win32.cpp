#include "wide_text_win32.h"

#include <cstdint>

#include "utf8_utf16.h"

namespace {

wchar_t* encode_wide(char32_t code, wchar_t* into) {
    put_utf16(code, [&into](char32_t unit) { *into++ = static_cast<wchar_t>(unit); });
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
            code = pair_code(code, static_cast<std::uint16_t>(units[i + 1]));
            ++i;
        }
        into = put_utf8(code, into);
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
