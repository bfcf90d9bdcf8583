// UTF-16 files for tests, made and read the plain way (whole strings, through a list of code
// units), to check relabel's reading and writing of UTF-16 listings against.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The code units of `text`: each UTF-8 character (an encoded surrogate too) as its unit or
// pair; any other byte as the unit of its value. With `odd_bytes`, the two bytes F8..FB,
// 80..BF stand for the odd byte (F8..FB - F8) * 64 + (80..BF - 80), given back as -1 - byte.
inline std::vector<long> units_of_text(std::string_view text, bool odd_bytes) {
    std::vector<long> units;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    auto follows = [&](std::size_t i, std::size_t n) {
        if (i + n >= text.size() + 1) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((byte(i + k) & 0xC0) != 0x80) return false;
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        unsigned lead = byte(i);
        long value = -1;
        std::size_t size = 1;
        if (lead < 0x80) {
            value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF && follows(i, 2)) {
            value = (lead & 0x1F) << 6 | (byte(i + 1) & 0x3F);
            size = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && follows(i, 3)) {
            value = (lead & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F);
            size = value >= 0x800 ? 3 : 1;
        } else if (lead >= 0xF0 && lead <= 0xF4 && follows(i, 4)) {
            value = (lead & 0x07) << 18 | (byte(i + 1) & 0x3F) << 12 | (byte(i + 2) & 0x3F) << 6 |
                    (byte(i + 3) & 0x3F);
            size = value >= 0x10000 && value <= 0x10FFFF ? 4 : 1;
        } else if (odd_bytes && lead >= 0xF8 && lead <= 0xFB && follows(i, 2)) {
            units.push_back(-1 - static_cast<long>((lead - 0xF8) * 64 + (byte(i + 1) - 0x80)));
            i += 2;
            continue;
        }
        if (size == 1) value = lead;
        if (value >= 0x10000) {
            units.push_back(0xD800 + ((value - 0x10000) >> 10));
            units.push_back(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            units.push_back(value);
        }
        i += size;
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
