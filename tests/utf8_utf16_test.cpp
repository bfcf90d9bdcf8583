// The one mapping between UTF-8 and UTF-16 that a UTF-16 listing and Windows names both use:
// which bytes are a character, and each character's bytes and units at every width's edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utf8_utf16.h"

namespace {

std::size_t decoded(const std::string& bytes, char32_t& code) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    return decode_utf8(at, at + bytes.size(), code);
}

struct Character {
    std::string utf8;
    char32_t code;
    std::vector<char32_t> units;
};

// The first and last code point of each width, a lone surrogate of each half, and a pair.
const Character kCharacters[] = {
    {std::string(1, '\0'), 0x0, {0x0}},
    {"\x7F", 0x7F, {0x7F}},
    {"\xC2\x80", 0x80, {0x80}},
    {"\xDF\xBF", 0x7FF, {0x7FF}},
    {"\xE0\xA0\x80", 0x800, {0x800}},
    {"\xED\xA0\x80", 0xD800, {0xD800}},
    {"\xED\xBF\xBF", 0xDFFF, {0xDFFF}},
    {"\xEF\xBF\xBF", 0xFFFF, {0xFFFF}},
    {"\xF0\x90\x80\x80", 0x10000, {0xD800, 0xDC00}},
    {"\xF0\x9F\x98\x80", 0x1F600, {0xD83D, 0xDE00}},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF, {0xDBFF, 0xDFFF}},
};

TEST(Utf8Utf16, EachCharacterHasItsBytesAndItsUnits) {
    for (const Character& character : kCharacters) {
        const auto number = static_cast<unsigned long>(character.code);
        char32_t code = 0;
        EXPECT_EQ(decoded(character.utf8 + "z", code), character.utf8.size()) << number;
        EXPECT_EQ(code, character.code);
        char bytes[4];
        EXPECT_EQ(std::string(bytes, put_utf8(character.code, bytes)), character.utf8);
        std::vector<char32_t> units;
        put_utf16(character.code, [&units](char32_t unit) { units.push_back(unit); });
        EXPECT_EQ(units, character.units) << number;
        EXPECT_EQ(units_of(character.code), units.size());
        if (units.size() == 2) {
            EXPECT_TRUE(is_high_surrogate(units[0]) && is_low_surrogate(units[1]));
            EXPECT_EQ(pair_code(units[0], units[1]), character.code);
        }
    }
}

TEST(Utf8Utf16, BytesThatStartNoCharacterAreNone) {
    for (const char* bytes :
         {"\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",
          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x80", "\xFF", "\xC3", "\xE2\x82",
          "\xF0\x9F\x98", "\xC3\x28", "\xE2\x28\xAC", "\xE2\x82\x28", "\xF0\x9F\x98\x28"}) {
        char32_t code = 0;
        EXPECT_EQ(decoded(bytes, code), 0u) << bytes;
    }
}

TEST(Utf8Utf16, SurrogatesAreToldByTheirRanges) {
    EXPECT_FALSE(is_high_surrogate(0xD7FF));
    EXPECT_TRUE(is_high_surrogate(0xD800));
    EXPECT_TRUE(is_high_surrogate(0xDBFF));
    EXPECT_FALSE(is_high_surrogate(0xDC00));
    EXPECT_FALSE(is_low_surrogate(0xDBFF));
    EXPECT_TRUE(is_low_surrogate(0xDC00));
    EXPECT_TRUE(is_low_surrogate(0xDFFF));
    EXPECT_FALSE(is_low_surrogate(0xE000));
}

}  // namespace
