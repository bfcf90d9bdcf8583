// Names on Windows: piped bytes read in their code page unless they are UTF-8, the quotes
// around a copied path, and long names in the form that takes any length, with the system's
// full paths played by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "names_win32.h"
#include "system_stand_ins_win32.h"

namespace {

// ---- Names from a pipe or a file

// UTF-8 stays as it is whatever the code page; other bytes are read in the code page they were
// typed in; bytes that are no text there either stay, and name no file.
TEST(PipedName, IsReadInTheCodePageUnlessItIsUtf8) {
    struct Row {
        const char* bytes;
        UINT code_page;
        const char* name;
    };
    const Row rows[] = {
        {"caf\xE9.lst", 1252, "caf\u00e9.lst"},  // ANSI, Western European: an older names.txt
        {"caf\x82.lst", 850, "caf\u00e9.lst"},   // OEM, Western European: cmd.exe's echo
        {"\xAF\xE0\xA8\xA2\xA5\xE2.lst", 866, "\u043f\u0440\u0438\u0432\u0435\u0442.lst"},
        {"\x93\xFA\x96\x7B.lst", 932, "\u65e5\u672c.lst"},  // two bytes a character
        {"caf\xC3\xA9.lst", 1252, "caf\u00e9.lst"},         // UTF-8 already, not 1252's "cafÃ©"
        {"\xED\xA0\x80.lst", 1252, "\xED\xA0\x80.lst"},     // a lone surrogate, as names carry it
        {"in.lst", 932, "in.lst"},
        {"", 850, ""},
        {"caf\xE9.lst", CP_UTF8, "caf\xE9.lst"},  // a UTF-8 console: bytes no text can hold
        {"ab\x93", 932, "ab\x93"},                // a first byte without its second
        // One character alone, of one byte and of two.
        {"\xE9", 1252, "\u00e9"},
        {"\x82", 850, "\u00e9"},
        {"\x93\xFA", 932, "\u65e5"},
        {"\x93", 932, "\x93"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(name_in_code_page(row.bytes, row.code_page), row.name)
            << row.bytes << " in " << row.code_page;
}

// A path copied with Explorer's "Copy as path", or dragged onto the console, comes in double
// quotes, and two such paths joined by hand hold quotes inside; no Windows name can hold one.
// Every quote goes, and the blanks outside the quotes at either end; blanks inside them stay.
TEST(PipedName, LosesEveryQuoteAndTheBlanksOutsideThem) {
    struct Row {
        const char* typed;
        const char* name;
    };
    const Row rows[] = {
        {R"("C:\work\in.lst")", R"(C:\work\in.lst)"},
        {"\"my listing.lst\"", "my listing.lst"},
        {"\"My Listings\"\\\"prog \xC3\xA9.lst\"", "My Listings\\prog \xC3\xA9.lst"},
        {" \t \"in.lst\"  ", "in.lst"},                  // blanks around the quotes
        {"\" in.lst \"", " in.lst "},                    // blanks inside them stay
        {R"(  my "dir"\in.lst)", R"(  my dir\in.lst)"},  // blanks before a word, not a quote
        {"\"\"", ""},                                    // nothing inside: no name was given
        {R"("""a""")", "a"},
        {"\"", ""},
        {"\"in.lst", "in.lst"},
        {"in.lst\"  ", "in.lst"},
        {" in.lst ", " in.lst "},  // no quotes: nothing trimmed
    };
    for (const Row& row : rows) EXPECT_EQ(name_without_quotes(row.typed), row.name) << row.typed;
}

// ---- Long names

// GetFullPathNameW as it answers for a name whose full path is `pretended_full_path`: empty
// for a failure; `full_path_grows` makes the path longer between the two calls.
std::wstring pretended_full_path;
bool full_path_grows = false;

DWORD WINAPI pretended_full_path_of(LPCWSTR, DWORD size, LPWSTR into, LPWSTR*) {
    if (pretended_full_path.empty()) return 0;
    std::wstring full = pretended_full_path;
    if (full_path_grows && size != 0) full += L"\\more";
    if (size <= full.size()) return static_cast<DWORD>(full.size() + 1);
    std::copy(full.begin(), full.end(), into);
    into[full.size()] = L'\0';
    return static_cast<DWORD>(full.size());
}

// A full path of `units` UTF-16 units that starts with `start`.
std::wstring path_of_units(const std::wstring& start, std::size_t units) {
    return start + std::wstring(units - start.size(), L'a');
}

// A name goes to the system as it is while its full path is shorter than MAX_PATH, and as that
// full path in its long form from MAX_PATH on, whether the name was relative or absolute, on a
// drive or a share. (Wine takes long names without the prefix, so only this shows the bound.)
TEST(LongPath, ANameGoesInItsLongFormFromMaxPathOn) {
    struct Row {
        const char* why;
        std::wstring name;
        std::wstring full;
        std::wstring form;
    };
    const std::wstring drive = L"C:\\work\\";
    const std::wstring share = L"\\\\server\\share\\";
    std::vector<Row> rows;
    for (std::size_t units : {std::size_t{259}, std::size_t{260}, std::size_t{261}}) {
        const bool longer = units >= MAX_PATH;
        const std::wstring on_drive = path_of_units(drive, units);
        const std::wstring on_share = path_of_units(share, units);
        rows.push_back(
            {"relative", L"in.lst", on_drive, longer ? L"\\\\?\\" + on_drive : L"in.lst"});
        rows.push_back({"absolute", on_drive, on_drive, longer ? L"\\\\?\\" + on_drive : on_drive});
        rows.push_back({"on a share", on_share, on_share,
                        longer ? L"\\\\?\\UNC\\" + on_share.substr(2) : on_share});
    }
    rows.push_back({"no full path", L"in.lst", L"", L"in.lst"});
    FakeSystemCalls fakes;
    system_calls.get_full_path_name = pretended_full_path_of;
    for (const Row& row : rows) {
        pretended_full_path = row.full;
        EXPECT_EQ(name_for_system(row.name), row.form)
            << row.why << ", a full path of " << row.full.size();
    }
    // A full path that grows between asking its size and getting it is no answer.
    pretended_full_path = path_of_units(drive, 300);
    full_path_grows = true;
    EXPECT_EQ(name_for_system(L"in.lst"), L"in.lst");
    full_path_grows = false;
}

TEST(LongPath, FullPathsGetThePrefixThatTakesAnyLength) {
    struct Row {
        const wchar_t* full;
        const wchar_t* form;
    };
    const Row rows[] = {
        {L"C:\\dir\\in.lst", L"\\\\?\\C:\\dir\\in.lst"},
        {L"\\\\server\\share\\in.lst", L"\\\\?\\UNC\\server\\share\\in.lst"},
        {L"\\\\?\\C:\\dir\\in.lst", L"\\\\?\\C:\\dir\\in.lst"},
        {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\.\\CON", L"\\\\.\\CON"},
    };
    for (const Row& row : rows) EXPECT_EQ(long_path_form(row.full), row.form);
}

}  // namespace
