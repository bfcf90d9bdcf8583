// Text between UTF-8 and Windows' UTF-16: names kept exact both ways, lone surrogates too, and
// bytes that are no UTF-8 no name.
#include <gtest/gtest.h>

#include <string>

#include "wide_text_win32.h"

namespace {

// ---- Names through UTF-16

TEST(WideText, NamesGoToUtf16AndBackUnchanged) {
    const std::wstring names[] = {
        L"in.lst",
        L"\u00fc\u0416\u4e2d.lst",
        L"\U0001F600\U00010000\U0010FFFF",
        std::wstring(L"lone \xD800 high"),
        std::wstring(L"lone \xDC00 low"),
        std::wstring(L"end \xDBFF"),
        std::wstring(L"swapped \xDC00\xD800"),
    };
    for (const std::wstring& name : names) {
        std::string utf8 = wide_to_utf8(name);
        std::wstring back;
        ASSERT_TRUE(utf8_to_wide(utf8, back));
        EXPECT_EQ(back, name);
    }
    EXPECT_EQ(wide_to_utf8(L"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    // Each length of UTF-8 at both of its ends.
    EXPECT_EQ(wide_to_utf8(L"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"),
              "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
    EXPECT_EQ(wide_to_utf8(std::wstring(1, wchar_t(0xD800))), "\xED\xA0\x80");
}

TEST(WideText, BytesThatAreNoUtf8AreNoName) {
    const char* invalid[] = {
        "\xFF.lst",         "\x80",         "\xC0\x80",         "\xC1\xBF",
        "\xE0\x80\x80",     "\xE0\x9F\xBF", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80", "\xC3",         "\xE2\x82",         "\xF0\x9F\x98",
        "a\xC3(",
    };
    for (const char* bytes : invalid) {
        std::wstring wide;
        EXPECT_FALSE(utf8_to_wide(bytes, wide)) << bytes;
    }
    std::wstring wide;
    ASSERT_TRUE(utf8_to_wide("\xC2\x80\xDF\xBF\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", wide));
    EXPECT_EQ(wide, L"\u0080\u07FF\u0800\U00010000\U0010FFFF");
}

}  // namespace
