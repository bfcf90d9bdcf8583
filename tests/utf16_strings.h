// UTF-16 files for tests, made and read the plain way (whole strings, through a list of code
// units), to check relabel's reading and writing of UTF-16 listings against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// True when the `count` - 1 bytes after `i` in `text` are all there and all continuation bytes.
inline bool utf8_continues(std::string_view text, std::size_t i, std::size_t count) {
    if (i + count > text.size()) return false;
    for (std::size_t k = 1; k < count; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    return true;
}

// A character of UTF-8 text: its value, and how many bytes it takes.
struct Utf8Character {
    long value;
    std::size_t size;
};

// The character that starts at `i` of `text` (an encoded surrogate too); a byte that starts
// none is a character of its own value, one byte long.
inline Utf8Character utf8_character_at(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF && utf8_continues(text, i, 2))
        return {static_cast<long>((lead & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
    if (lead >= 0xE0 && lead <= 0xEF && utf8_continues(text, i, 3)) {
        long value = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        if (value >= 0x800) return {value, 3};
    }
    if (lead >= 0xF0 && lead <= 0xF4 && utf8_continues(text, i, 4)) {
        long value =
            (lead & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
        if (value >= 0x10000 && value <= 0x10FFFF) return {value, 4};
    }
    return {static_cast<long>(lead), 1};
}

// The code units of `text`: each UTF-8 character (an encoded surrogate too) as its unit or
// pair; any other byte as the unit of its value. With `odd_bytes`, the two bytes F8..FB,
// 80..BF stand for the odd byte (F8..FB - F8) * 64 + (80..BF - 80), given back as -1 - byte.
inline std::vector<long> units_of_text(std::string_view text, bool odd_bytes) {
    std::vector<long> units;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (odd_bytes && lead >= 0xF8 && lead <= 0xFB && utf8_continues(text, i, 2)) {
            auto second = static_cast<unsigned char>(text[i + 1]);
            units.push_back(-1 - static_cast<long>((lead - 0xF8) * 64 + (second - 0x80)));
            i += 2;
            continue;
        }
        Utf8Character character = utf8_character_at(text, i);
        if (character.value >= 0x10000) {
            units.push_back(0xD800 + ((character.value - 0x10000) >> 10));
            units.push_back(0xDC00 + ((character.value - 0x10000) & 0x3FF));
        } else {
            units.push_back(character.value);
        }
        i += character.size;
    }
    return units;
}

// The UTF-16 file of `text` (which brings its own mark, EF BB BF, if it has one). With
// `odd_bytes`, an odd byte's two bytes become that byte, placed after the next LF (or last).
inline std::string utf16_file(std::string_view text, bool big_endian, bool odd_bytes = false) {
    std::string file;
    long odd = 0;  // -1 - byte while one waits
    for (long unit : units_of_text(text, odd_bytes)) {
        if (unit < 0) {
            if (odd < 0) file += static_cast<char>(-1 - odd);
            odd = unit;
            continue;
        }
        char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        file += big_endian ? high : low;
        file += big_endian ? low : high;
        if (unit == '\n' && odd < 0) {
            file += static_cast<char>(-1 - odd);
            odd = 0;
        }
    }
    if (odd < 0) file += static_cast<char>(-1 - odd);
    return file;
}

// The text a UTF-16 file reads as: pairs joined, unpaired surrogates as their three bytes, an
// odd last byte as F8 + byte / 64, 80 + byte % 64.
inline std::string text_of_utf16(std::string_view file, bool big_endian) {
    std::vector<std::uint32_t> units;
    for (std::size_t i = 0; i + 1 < file.size(); i += 2) {
        auto first = static_cast<unsigned char>(file[i]);
        auto second = static_cast<unsigned char>(file[i + 1]);
        units.push_back(big_endian ? first << 8 | second : second << 8 | first);
    }
    std::string text;
    auto put = [&](std::uint32_t value) {
        if (value < 0x80) {
            text += static_cast<char>(value);
        } else if (value < 0x800) {
            text += static_cast<char>(0xC0 | value >> 6);
            text += static_cast<char>(0x80 | (value & 0x3F));
        } else if (value < 0x10000) {
            text += static_cast<char>(0xE0 | value >> 12);
            text += static_cast<char>(0x80 | (value >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (value & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | value >> 18);
            text += static_cast<char>(0x80 | (value >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (value >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (value & 0x3F));
        }
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        bool high = units[i] >= 0xD800 && units[i] < 0xDC00;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            put(0x10000 + ((units[i] - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            put(units[i]);
        }
    }
    if (file.size() % 2 != 0) {
        auto odd = static_cast<unsigned char>(file.back());
        text += static_cast<char>(0xF8 + odd / 64);
        text += static_cast<char>(0x80 + odd % 64);
    }
    return text;
}

// The listing `text` (UTF-8) as a UTF-16 file with its mark, as Windows editors save it.
inline std::string utf16_listing(std::string_view text, bool big_endian) {
    return utf16_file("\xEF\xBB\xBF" + std::string(text), big_endian);
}
