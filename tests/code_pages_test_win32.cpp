// Code pages on Windows: the console's where somebody typed in it or chose it, with the console
// played by the test, and messages to a file or a pipe written in it as `type` reads them.
#include <gtest/gtest.h>

#include <string>

#include "code_pages_win32.h"
#include "system_stand_ins_win32.h"

namespace {

// A console made without a window (CREATE_NO_WINDOW, as build tools and editors start
// programs) has a code page nobody typed in or chose: names piped there are read as with no
// console at all, in the ANSI code page.
struct SeenConsole {
    UINT code_page = 850;
    bool window = true;
};
SeenConsole seen_console;

UINT WINAPI seen_code_page() { return seen_console.code_page; }
HWND WINAPI seen_window() { return seen_console.window ? reinterpret_cast<HWND>(1) : nullptr; }
// The system's locale, whose ANSI code page is 1252.
int WINAPI locale_of_1252(LCID, LCTYPE, LPWSTR into, int) {
    *reinterpret_cast<DWORD*>(into) = 1252;
    return 2;
}

TEST(PipedName, IsInTheConsolesCodePageOnlyWhereTheConsoleHasAWindow) {
    struct Row {
        UINT console;
        bool window;
        UINT read_in;
    };
    const Row rows[] = {
        {850, true, 850},      // cmd.exe's console, or chcp's choice
        {65001, true, 65001},  // chcp 65001
        {437, false, 1252},    // made without a window: its OEM code page was nobody's choice
        {0, false, 1252},      // no console
        {0, true, 1252},       // a window but no code page told
    };
    FakeSystemCalls fakes;
    system_calls.get_console_input_code_page = seen_code_page;
    system_calls.get_console_output_code_page = seen_code_page;
    system_calls.get_console_window = seen_window;
    system_calls.get_locale_info = locale_of_1252;
    for (const Row& row : rows) {
        seen_console = {row.console, row.window};
        EXPECT_EQ(input_code_page(), row.read_in)
            << row.console << (row.window ? " with" : " without") << " a window";
        // Messages are in the code page names are read in, except as UTF-8 with no console.
        EXPECT_EQ(messages_code_page(), row.console == 0 ? UINT{CP_UTF8} : row.read_in)
            << row.console << (row.window ? " with" : " without") << " a window";
    }
}

// GetLocaleInfoW as a locale answers that tells no ANSI code page: it returns `result` (0 for a
// failure) and leaves `code_page` where the number goes.
struct LocaleAnswer {
    int result;
    DWORD code_page;
};
LocaleAnswer locale_answer;

int WINAPI locale_without_code_page(LCID, LCTYPE, LPWSTR into, int) {
    *reinterpret_cast<DWORD*>(into) = locale_answer.code_page;
    return locale_answer.result;
}

// Where the locale tells no ANSI code page (the call fails, whatever it left, or tells 0),
// names are read in the process's own code page, GetACP's.
TEST(PipedName, IsInTheProcesssCodePageWhereTheLocaleTellsNone) {
    FakeSystemCalls fakes;
    system_calls.get_console_input_code_page = seen_code_page;
    system_calls.get_console_window = seen_window;
    system_calls.get_locale_info = locale_without_code_page;
    seen_console = {0, false};
    ASSERT_NE(::GetACP(), 850u);
    for (LocaleAnswer answer : {LocaleAnswer{0, 850}, LocaleAnswer{2, 0}}) {
        locale_answer = answer;
        EXPECT_EQ(input_code_page(), ::GetACP()) << answer.result << " " << answer.code_page;
    }
}

// ---- Messages to a file or a pipe, in the console's code page

// A file that keeps what it is given, up to `room` bytes; a write past that takes what fits
// and fails.
struct TextFile {
    std::string bytes;
    std::size_t room = std::string::npos;
};

BOOL WINAPI text_file_write(HANDLE handle, LPCVOID text, DWORD count, LPDWORD put, LPOVERLAPPED) {
    auto& file = *static_cast<TextFile*>(handle);
    const auto* bytes = static_cast<const char*>(text);
    std::size_t take = std::min<std::size_t>(count, file.room - file.bytes.size());
    file.bytes.append(bytes, take);
    *put = static_cast<DWORD>(take);
    if (take == count) return TRUE;
    ::SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// `type` and PowerShell read a program's output in the console's code page: messages are
// written in it, ASCII as it always was in any code page, a character it lacks as `?` and
// never as a look-alike, and UTF-8 where the code page cannot be converted to.
TEST(MessagesInCodePage, AreWrittenAsTypeReadsThemBack) {
    const std::string message = "Can't open file: n\u00f6.lst\r\n";
    struct Row {
        std::string text;
        UINT code_page;
        std::string bytes;
    };
    const Row rows[] = {
        {message, 850, "Can't open file: n\x94.lst\r\n"},
        {message, 1252, "Can't open file: n\xF6.lst\r\n"},
        {message, CP_UTF8, message},
        {message, 12345, message},  // no such code page: UTF-8 rather than nothing
        // UTF-7 takes no conversion flags, as the stateful code pages: converted without them.
        {"n\u00e9.lst\r\n", 65000, "n+AOk-.lst\r\n"},
        {"Can't open file: in.lst\r\n", 37, "Can't open file: in.lst\r\n"},  // EBCDIC
        {"in\x7F.lst", 37, "in\x7F.lst"},  // DEL is ASCII too, and stays as it is there
        {"\x80.lst", 850, "?.lst"},  // a byte that is no UTF-8 and no ASCII: U+0080, not in 850
        {"\u65e5\u672c.lst", 932, "\x93\xFA\x96\x7B.lst"},
        {"\u043f.lst", 850, "?.lst"},    // not in the code page
        {"\u0103.lst", 1252, "?.lst"},   // a-breve: best fit would show another name, a.lst
        {"\xFF.lst", 1252, "\xFF.lst"},  // a byte that is no UTF-8: the character of its number
        {std::string(5000, 'a') + "\u00e9", 1252, std::string(5000, 'a') + "\xE9"},
    };
    FakeSystemCalls fakes;
    system_calls.write_file = text_file_write;
    for (const Row& row : rows) {
        TextFile file;
        std::size_t written = 0;
        EXPECT_TRUE(
            write_in_code_page(&file, row.code_page, row.text.data(), row.text.size(), &written))
            << row.text << " in " << row.code_page;
        EXPECT_EQ(file.bytes, row.bytes) << row.text << " in " << row.code_page;
        EXPECT_EQ(written, row.text.size());
    }
    // More than one console chunk of characters that need converting.
    std::string long_text;
    for (int i = 0; i < 5000; ++i) long_text += "\u00e9";
    TextFile file;
    EXPECT_TRUE(write_in_code_page(&file, 1252, long_text.data(), long_text.size(), nullptr));
    EXPECT_EQ(file.bytes, std::string(5000, '\xE9'));
}

// A write cut short counts the message's bytes of the characters the file took whole.
TEST(MessagesInCodePage, AShortWriteCountsTheCharactersTakenWhole) {
    struct Row {
        std::string text;
        UINT code_page;
        std::size_t room;
        std::size_t written;
    };
    const Row rows[] = {
        {"ab\u00f6\u00f6c", 850, 3, 4},  // a, b and one o-umlaut of its two bytes
        {"ab\u65e5c", 932, 3, 2},        // half of a two-byte character is none
        {"ab\u65e5c", 932, 4, 5},
        {"a\u00e9b", 12345, 2, 1},  // UTF-8 written as it is: half of e-acute
        {"a\u00e9b", 850, 0, 0},
    };
    FakeSystemCalls fakes;
    system_calls.write_file = text_file_write;
    for (const Row& row : rows) {
        TextFile file;
        file.room = row.room;
        std::size_t written = 99;
        EXPECT_FALSE(
            write_in_code_page(&file, row.code_page, row.text.data(), row.text.size(), &written))
            << row.text;
        EXPECT_EQ(written, row.written) << row.text << " in " << row.code_page;
    }
}

}  // namespace
