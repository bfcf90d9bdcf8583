// The words of a Windows command line, split as Windows programs split them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line_win32.h"

namespace {

// ---- The command line

struct CommandLineCase {
    const wchar_t* line;
    std::vector<std::wstring> words;  // after the program's name
};

TEST(CommandLine, SplitsAsWindowsProgramsDo) {
    const CommandLineCase cases[] = {
        {L"relabel.exe in.lst out.lst", {L"in.lst", L"out.lst"}},
        {L"relabel.exe", {}},
        {L"", {}},
        {L"relabel.exe  \t in.lst\t", {L"in.lst"}},
        // The program's name: quoted up to the next quote, no escapes; else up to a blank.
        {L"\"C:\\Program Files\\relabel.exe\" in.lst", {L"in.lst"}},
        {L"\"C:\\dir\\\"in.lst out.lst", {L"in.lst", L"out.lst"}},
        {L"C:\\dir\\relabel.exe\\\" in.lst", {L"in.lst"}},
        {L"\"relabel.exe", {}},
        // The documented examples.
        {L"x \"a b c\" d e", {L"a b c", L"d", L"e"}},
        {L"x \"ab\\\"c\" \"\\\\\" d", {L"ab\"c", L"\\", L"d"}},
        {L"x a\\\\\\b d\"e f\"g h", {L"a\\\\\\b", L"de fg", L"h"}},
        {L"x a\\\\\\\"b c d", {L"a\\\"b", L"c", L"d"}},
        {L"x a\\\\\\\\\"b c\" d e", {L"a\\\\b c", L"d", L"e"}},
        {L"x a\"b\"\" c d", {L"ab\"", L"c", L"d"}},
        // Backslashes are themselves but before a quote; an empty quoted word is a word.
        {L"x C:\\dir\\ \"sub dir\\\\\" \"\"", {L"C:\\dir\\", L"sub dir\\", L""}},
        {L"x \"unended quote", {L"unended quote"}},
        {L"x \"\"\"a\"\"\"", {L"\"a\""}},
        {L"x \u0416.lst \U0001F600", {L"\u0416.lst", L"\U0001F600"}},
    };
    for (const CommandLineCase& c : cases)
        EXPECT_EQ(split_command_line(c.line), c.words) << static_cast<const void*>(c.line);
}

// The line is a view, whose end is its size, not a NUL: what follows it is never read, even
// backslashes that would join those at its end.
TEST(CommandLine, EndsWhereTheViewEnds) {
    const wchar_t line[] = L"p a\\\\ b";
    EXPECT_EQ(split_command_line(std::wstring_view(line, 4)), std::vector<std::wstring>{L"a\\"});
    EXPECT_EQ(split_command_line(std::wstring_view(line, 5)), std::vector<std::wstring>{L"a\\\\"});
    EXPECT_EQ(split_command_line(std::wstring_view(line, 2)), std::vector<std::wstring>{});
}

}  // namespace
