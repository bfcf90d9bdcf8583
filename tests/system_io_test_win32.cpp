// The Windows system layer: the command line split by Windows' rules, names kept exact through
// UTF-16, piped names read in their code page, typed and shown console text at the ends of its
// buffers, the write loop's count, a file read's outcome, long names, what the system tells of
// a file, the console event's handler, and on real files what is Windows' own (attributes kept,
// a failure's code, the same file by any name, a full disk); system_io_contract_test.cpp holds
// what every system promises.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "byte_stream.h"
#include "code_pages_win32.h"
#include "command_line_win32.h"
#include "console_win32.h"
#include "exit_events_win32.h"
#include "failures_win32.h"
#include "file_identity_win32.h"
#include "files_win32.h"
#include "names_win32.h"
#include "output_writer.h"
#include "scratch_files.h"
#include "system_io.h"
#include "wide_text_win32.h"

namespace fs = std::filesystem;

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
// quotes, which no Windows name can hold: one pair around the whole name goes, nothing else.
TEST(PipedName, LosesOnePairOfQuotesAroundTheWholeName) {
    struct Row {
        const char* typed;
        const char* name;
    };
    const Row rows[] = {
        {R"("C:\work\in.lst")", R"(C:\work\in.lst)"},
        {"\"my listing.lst\"", "my listing.lst"},
        {"\"\"", ""},                    // nothing inside: no name was given
        {R"("""a""")", R"(""a"")"},      // one pair only
        {"\"", "\""},                    // a quote alone has no pair
        {"\"in.lst", "\"in.lst"},        // nor has an opening quote alone
        {"in.lst\"", "in.lst\""},        // or a closing one
        {" \"in.lst\"", " \"in.lst\""},  // quotes not around the whole name, blanks kept
        {"in.lst", "in.lst"},
    };
    for (const Row& row : rows) EXPECT_EQ(name_without_quotes(row.typed), row.name) << row.typed;
}

// A console made without a window (CREATE_NO_WINDOW, as build tools and editors start
// programs) has a code page nobody typed in or chose: names piped there are read as with no
// console at all, in the ANSI code page.
struct SeenConsole {
    UINT code_page = 850;
    bool window = true;
};
SeenConsole seen_console;

UINT seen_code_page() { return seen_console.code_page; }
bool seen_window() { return seen_console.window; }
UINT ansi_1252() { return 1252; }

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
    for (const Row& row : rows) {
        seen_console = {row.console, row.window};
        EXPECT_EQ(console_code_page_by({seen_code_page, seen_window, ansi_1252}), row.read_in)
            << row.console << (row.window ? " with" : " without") << " a window";
    }
}

// ---- The failure's pause: only where somebody sees the console and can answer

struct PauseFacts {
    DWORD processes = 1;
    bool window = true;
    bool typed = true;
    DWORD startup_flags = 0;
    WORD show = SW_SHOWNORMAL;
    BOOL session_told = TRUE;
    DWORD session = 1;
};
PauseFacts pause_facts;

DWORD fake_processes() { return pause_facts.processes; }
bool fake_window() { return pause_facts.window; }
bool fake_typed() { return pause_facts.typed; }
void fake_startup(STARTUPINFOW* info) {
    // Only what GetStartupInfoW fills in: the caller's size must be kept.
    EXPECT_EQ(info->cb, sizeof *info);
    info->dwFlags = pause_facts.startup_flags;
    info->wShowWindow = pause_facts.show;
}
BOOL fake_session(DWORD* session) {
    *session = pause_facts.session;
    return pause_facts.session_told;
}

TEST(FailurePause, WaitsOnlyWhereSomebodySeesTheConsole) {
    struct Row {
        const char* start;
        PauseFacts facts;
        bool waits;
    };
    const Row rows[] = {
        {"a double-click in Explorer", {}, true},
        {"shown minimized", {1, true, true, STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE}, true},
        {"a show that is not used", {1, true, true, 0, SW_HIDE}, true},
        {"from cmd.exe", {2, true, true}, false},
        {"with many processes", {5, true, true}, false},
        {"no console", {0, false, false}, false},
        {"CREATE_NO_WINDOW", {1, false, true}, false},
        {"input from a file", {1, true, false}, false},
        {"Start-Process -WindowStyle Hidden",
         {1, true, true, STARTF_USESHOWWINDOW, SW_HIDE},
         false},
        {"hidden, among other flags",
         {1, true, true, STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES, SW_HIDE},
         false},
        {"a task in session 0", {1, true, true, 0, SW_SHOWNORMAL, TRUE, 0}, false},
        {"a session not told", {1, true, true, 0, SW_SHOWNORMAL, FALSE, 1}, false},
        {"session 2, a second user", {1, true, true, 0, SW_SHOWNORMAL, TRUE, 2}, true},
    };
    for (const Row& row : rows) {
        pause_facts = row.facts;
        EXPECT_EQ(pause_can_be_answered_by(
                      {fake_processes, fake_window, fake_typed, fake_startup, fake_session}),
                  row.waits)
            << row.start;
    }
}

// ---- Typed text: a console that hands out scripted reads

struct ScriptedRead {
    BOOL ok;
    std::wstring units;
    DWORD error;
};

struct ScriptedConsole {
    std::deque<ScriptedRead> reads;
    std::vector<DWORD> rooms;  // units asked for, per read
    DWORD refused_above = 0;   // rooms above this fail for lack of memory; 0: none do
};

BOOL scripted_read(void* context, wchar_t* units, DWORD room, DWORD* got) {
    auto& console = *static_cast<ScriptedConsole*>(context);
    console.rooms.push_back(room);
    *got = 0;
    if (console.refused_above != 0 && room > console.refused_above) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (console.reads.empty()) return TRUE;  // the end of the input
    ScriptedRead read = console.reads.front();
    console.reads.pop_front();
    std::size_t count = std::min<std::size_t>(room, read.units.size());
    std::copy_n(read.units.data(), count, units);
    *got = static_cast<DWORD>(count);
    if (read.error != ERROR_SUCCESS) ::SetLastError(read.error);
    return read.ok;
}

// Reads everything typed, a few bytes at a time; -1 stands for a failure.
std::string read_all_typed(TypedText& typed, ScriptedConsole& console) {
    std::string text;
    char block[7];
    for (std::ptrdiff_t got; (got = read_typed(typed, scripted_read, &console, block, 7)) != 0;) {
        if (got < 0) return text + "<failed>";
        text.append(block, static_cast<std::size_t>(got));
    }
    return text;
}

// A character beyond the Basic Multilingual Plane whose two halves two reads split keeps its
// bytes, wherever the reads are cut.
TEST(TypedText, ACharacterSplitBetweenReadsIsKeptWhole) {
    const std::wstring line = L"a\U0001F600\u00e9\U00010348b\r\n";
    for (std::size_t cut = 1; cut < line.size(); ++cut) {
        auto typed = std::make_unique<TypedText>();
        ScriptedConsole console;
        console.reads = {{TRUE, line.substr(0, cut), ERROR_SUCCESS},
                         {TRUE, line.substr(cut), ERROR_SUCCESS}};
        EXPECT_EQ(read_all_typed(*typed, console), wide_to_utf8(line)) << "cut at " << cut;
    }
}

// A typed name as long as the longest path is read at once, and a character cut by the end
// of that read stays whole.
TEST(TypedText, ReadsAsMuchAsTheLongestPathAndKeepsACharacterAtItsEnd) {
    std::wstring line(kConsoleReadUnits - 1, L'a');
    line += L"\U0001F600.lst\r\n";
    auto typed = std::make_unique<TypedText>();
    ScriptedConsole console;
    console.reads = {{TRUE, line.substr(0, kConsoleReadUnits), ERROR_SUCCESS},
                     {TRUE, line.substr(kConsoleReadUnits), ERROR_SUCCESS}};
    EXPECT_EQ(read_all_typed(*typed, console), wide_to_utf8(line));
    ASSERT_FALSE(console.rooms.empty());
    EXPECT_GE(console.rooms[0], kLongestPath + 2) << "the longest path and CR LF in one read";
}

// A read of the most units a read takes, each a character of three UTF-8 bytes (a euro sign
// typed or pasted), fits the buffer its UTF-8 is made in.
TEST(TypedText, ALongestReadOfThreeByteCharactersFits) {
    std::wstring line(kConsoleReadUnits - 2, L'\u20ac');
    line += L"\r\n";
    auto typed = std::make_unique<TypedText>();
    ScriptedConsole console;
    console.reads = {{TRUE, line, ERROR_SUCCESS}};
    std::string expected;
    for (std::size_t i = 0; i + 2 < line.size(); ++i) expected += "\xE2\x82\xAC";
    EXPECT_EQ(read_all_typed(*typed, console), expected + "\r\n");
}

// Ctrl-C or Ctrl-Break ends a pending console read with nothing and ERROR_OPERATION_ABORTED,
// while the handler ends the process on another thread: that is no end of the input. If the
// process goes on (Ctrl-C ignored), reading goes on.
TEST(TypedText, AReadEndedByCtrlCIsNoEndOfInput) {
    struct Row {
        BOOL ok;  // the read reports success (as documented) or failure
    };
    for (Row row : {Row{TRUE}, Row{FALSE}}) {
        auto typed = std::make_unique<TypedText>();
        ScriptedConsole console;
        console.reads = {{TRUE, L"in", ERROR_SUCCESS},
                         {row.ok, L"", ERROR_OPERATION_ABORTED},
                         {TRUE, L".lst\r\n", ERROR_SUCCESS}};
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(read_all_typed(*typed, console), "in.lst\r\n") << row.ok;
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(kInterruptedReadPause))
            << "the handler is given its time before the read goes on";
    }
}

// ---- The console's input mode: relabel's while it reads, the parent's again afterwards

// A console whose mode a parent left as it liked; -1 in `log` is a read.
struct ModedConsole {
    DWORD mode = 0;
    bool get_fails = false;
    bool set_fails = false;
    std::vector<long long> log;  // the modes set, and -1 where the read came
    DWORD mode_at_read = 0;
    DWORD error_at_read = 0;  // the system's last error as the read began
    int holds = 0;            // console events held now
    bool held_at_read = false;
    bool event_during_read = false;  // a console event's handler gives the mode back meanwhile
};
ModedConsole moded;
LentMode moded_lent;

BOOL moded_get(void*, DWORD* mode) {
    ::SetLastError(ERROR_GEN_FAILURE);
    *mode = moded.mode;
    return !moded.get_fails;
}
BOOL moded_set(void*, DWORD mode) {
    ::SetLastError(ERROR_INVALID_PARAMETER);  // a call after the read must not change its error
    if (moded.set_fails) return FALSE;
    moded.mode = mode;
    moded.log.push_back(mode);
    return TRUE;
}
BOOL moded_read(void*, wchar_t*, DWORD, DWORD* got) {
    moded.mode_at_read = moded.mode;
    moded.error_at_read = ::GetLastError();
    moded.held_at_read = moded.holds != 0;
    moded.log.push_back(-1);
    if (moded.event_during_read) give_back_mode(moded_set, moded_lent);
    *got = 0;
    ::SetLastError(ERROR_OPERATION_ABORTED);
    return TRUE;
}
void moded_hold() { ++moded.holds; }
void moded_release() { --moded.holds; }

// A parent that left line input, echo or processed input off (a .NET program that takes
// Ctrl-C as input, one in raw mode) or terminal sequences on: relabel reads in whole lines,
// echoed, with Ctrl-C an interrupt, and leaves every other setting and the parent's mode
// afterwards as they were; the read's result and last error come through the mode's calls.
TEST(ConsoleMode, EachReadHasTheModeItNeedsAndGivesTheFoundOneBack) {
    constexpr DWORD kNeeded = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    constexpr DWORD kOthers =
        ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT;
    struct Row {
        const char* parent;
        DWORD found;
        DWORD read_in;
    };
    const Row rows[] = {
        {"nothing on", 0, kNeeded},
        {"Ctrl-C as input", kNeeded & ~DWORD{ENABLE_PROCESSED_INPUT}, kNeeded},
        {"no line input", ENABLE_PROCESSED_INPUT | kOthers, kNeeded | kOthers},
        {"no echo", (kNeeded & ~DWORD{ENABLE_ECHO_INPUT}) | kOthers, kNeeded | kOthers},
        {"terminal sequences", kNeeded | ENABLE_VIRTUAL_TERMINAL_INPUT | kOthers,
         kNeeded | kOthers},
    };
    for (const Row& row : rows) {
        moded = {};
        moded.mode = row.found;
        DWORD got = 7;
        wchar_t units[4];
        ::SetLastError(ERROR_SUCCESS);
        BOOL ok =
            read_in_reading_mode({moded_get, moded_set, moded_read, moded_hold, moded_release},
                                 moded_lent, nullptr, units, 4, &got);
        const DWORD error = ::GetLastError();  // before a failed check's report changes it
        EXPECT_TRUE(ok) << row.parent;
        EXPECT_EQ(error, DWORD{ERROR_OPERATION_ABORTED}) << row.parent;
        EXPECT_EQ(moded.error_at_read, DWORD{ERROR_SUCCESS})
            << "the read begins with the caller's last error, whatever the mode's calls left";
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(moded.mode_at_read, row.read_in) << row.parent;
        EXPECT_FALSE(moded.held_at_read) << "console events must reach a pending read";
        EXPECT_EQ(moded.holds, 0);
        EXPECT_EQ(moded.log, (std::vector<long long>{row.read_in, -1, row.found})) << row.parent;
    }
}

// A mode that needs nothing set is left alone; one that cannot be read or set is read in as it
// is, and nothing is given back that was not taken. An event that ends the run during the read
// gives the mode back, and the read's end does not again.
TEST(ConsoleMode, OnlyAModeThatWasLentIsGivenBackAndOnlyOnce) {
    constexpr DWORD kNeeded = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    struct Row {
        const char* case_name;
        DWORD found;
        bool get_fails;
        bool set_fails;
        bool event;
        std::vector<long long> log;
    };
    const Row rows[] = {
        {"as needed already", kNeeded | ENABLE_INSERT_MODE, false, false, false, {-1}},
        {"mode not told", 0, true, false, false, {-1}},
        {"mode not set", 0, false, true, false, {-1}},
        {"an event during the read",
         ENABLE_PROCESSED_INPUT,
         false,
         false,
         true,
         {kNeeded, -1, ENABLE_PROCESSED_INPUT}},
    };
    for (const Row& row : rows) {
        moded = {};
        moded.mode = row.found;
        moded.get_fails = row.get_fails;
        moded.set_fails = row.set_fails;
        moded.event_during_read = row.event;
        DWORD got = 0;
        wchar_t units[4];
        read_in_reading_mode({moded_get, moded_set, moded_read, moded_hold, moded_release},
                             moded_lent, nullptr, units, 4, &got);
        EXPECT_EQ(moded.log, row.log) << row.case_name;
        EXPECT_EQ(moded.mode, row.found) << row.case_name;
        EXPECT_FALSE(moded_lent.lent.load());
    }
}

TEST(TypedText, EndsAndFailuresAreReportedAsSuch) {
    auto typed = std::make_unique<TypedText>();
    ScriptedConsole console;
    console.reads = {{TRUE, L"x\r\n", ERROR_SUCCESS}, {FALSE, L"", ERROR_INVALID_HANDLE}};
    EXPECT_EQ(read_all_typed(*typed, console), "x\r\n<failed>");

    // A high surrogate that the end of the input leaves alone is handed out as it is.
    typed = std::make_unique<TypedText>();
    console.reads = {{TRUE, std::wstring(L"z\xD83D"), ERROR_SUCCESS}};
    EXPECT_EQ(read_all_typed(*typed, console), "z\xED\xA0\xBD");
}

// A console without the memory for a read that long is asked for less, down to a floor.
TEST(TypedText, AskedForLessWhenTheConsoleLacksMemory) {
    auto typed = std::make_unique<TypedText>();
    ScriptedConsole console;
    console.refused_above = 8192;
    console.reads = {{TRUE, L"in.lst\r\n", ERROR_SUCCESS}};
    EXPECT_EQ(read_all_typed(*typed, console), "in.lst\r\n");
    EXPECT_EQ(console.rooms.front(), kConsoleReadUnits);
    EXPECT_LE(console.rooms.back(), 8192u);

    typed = std::make_unique<TypedText>();
    console = {};
    console.refused_above = 1;  // never enough
    EXPECT_EQ(read_all_typed(*typed, console), "<failed>");
    EXPECT_GE(console.rooms.back(), kSmallestConsoleRead / 2);
}

// ---- Shown text: a console that takes a set number of units

struct ScriptedScreen {
    std::vector<std::wstring> chunks;
    std::size_t takes = SIZE_MAX;  // units it takes in all before it fails
};

BOOL scripted_write(void* context, const wchar_t* units, DWORD count, DWORD* put) {
    auto& screen = *static_cast<ScriptedScreen*>(context);
    DWORD taken = static_cast<DWORD>(std::min<std::size_t>(count, screen.takes));
    screen.takes -= taken;
    screen.chunks.emplace_back(units, taken);
    *put = taken;
    return taken == count || taken != 0 ? TRUE : FALSE;
}

TEST(ShownText, ChunksNeverCutACharacter) {
    std::wstring text;
    for (std::size_t before : {kConsoleWriteUnits - 1, kConsoleWriteUnits - 2}) {
        text = std::wstring(before, L'a') + L"\U0001F600b" + std::wstring(before, L'c') +
               L"\U0001F600";
        std::string bytes = wide_to_utf8(text);
        ScriptedScreen screen;
        std::size_t written = 0;
        EXPECT_TRUE(write_shown(scripted_write, &screen, bytes.data(), bytes.size(), &written));
        EXPECT_EQ(written, bytes.size());
        std::wstring shown;
        for (const std::wstring& chunk : screen.chunks) {
            EXPECT_LE(chunk.size(), kConsoleWriteUnits);
            ASSERT_FALSE(chunk.empty());
            EXPECT_FALSE(is_high_surrogate(chunk.back())) << "a cut pair";
            shown += chunk;
        }
        EXPECT_EQ(shown, text);
    }
}

// A console that takes part of the text and fails: the bytes of the characters it took are
// reported, never half of one.
TEST(ShownText, ReportsTheBytesOfTheCharactersTaken) {
    const std::string bytes = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a, e-acute, an emoji, z
    struct Row {
        std::size_t takes;    // units
        std::size_t written;  // bytes
    };
    for (Row row : {Row{0, 0}, Row{1, 1}, Row{2, 3}, Row{3, 3}, Row{4, 7}}) {
        ScriptedScreen screen;
        screen.takes = row.takes;
        std::size_t written = 99;
        EXPECT_FALSE(write_shown(scripted_write, &screen, bytes.data(), bytes.size(), &written));
        EXPECT_EQ(written, row.written) << row.takes;
    }
}

// Bytes that are no UTF-8 show as the characters of their numbers, each alone; the rest of
// the text shows as UTF-8.
// A console that takes nothing and says it succeeded: a failure, never a loop.
TEST(ShownText, AConsoleThatTakesNothingIsAFailure) {
    auto takes_nothing = [](void*, const wchar_t*, DWORD, DWORD* put) -> BOOL {
        *put = 0;
        return TRUE;
    };
    ::SetLastError(ERROR_SUCCESS);
    std::size_t written = 99;
    EXPECT_FALSE(write_shown(takes_nothing, nullptr, "abc", 3, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
}

TEST(ShownText, BytesThatAreNoUtf8ShowAsTheirNumbers) {
    const std::string bytes =
        "\xFF"
        "a\xC3\xA9\xC3"
        "b\xED\xA0\x80";
    ScriptedScreen screen;
    EXPECT_TRUE(write_shown(scripted_write, &screen, bytes.data(), bytes.size(), nullptr));
    ASSERT_EQ(screen.chunks.size(), 1u);
    EXPECT_EQ(screen.chunks[0], std::wstring(L"\u00ff"
                                             L"a\u00e9\u00c3"
                                             L"b\xD800"));
}

// ---- The write loop

struct ScriptedFile {
    std::vector<DWORD> takes;  // per write: bytes taken
    std::vector<BOOL> results;
    std::size_t calls = 0;
};

BOOL scripted_file_write(void* context, const char*, DWORD count, DWORD* put) {
    auto& file = *static_cast<ScriptedFile*>(context);
    std::size_t call = file.calls++;
    *put = std::min(count, call < file.takes.size() ? file.takes[call] : 0);
    return call < file.results.size() ? file.results[call] : FALSE;
}

TEST(WriteThrough, CountsEveryByteTakenAndStopsAtFailures) {
    struct Row {
        const char* why;
        std::vector<DWORD> takes;
        std::vector<BOOL> results;
        bool all;
        std::size_t written;
        DWORD reason;  // the system's last error after a failure
    };
    const Row rows[] = {
        {"all at once", {100}, {TRUE}, true, 100, ERROR_ACCESS_DENIED},
        {"partial writes go on", {30, 50, 20}, {TRUE, TRUE, TRUE}, true, 100, ERROR_ACCESS_DENIED},
        {"a failure after taking part counts that part",
         {30, 40},
         {TRUE, FALSE},
         false,
         70,
         ERROR_ACCESS_DENIED},
        {"a failure taking nothing", {30, 0}, {TRUE, FALSE}, false, 30, ERROR_ACCESS_DENIED},
        {"a success taking nothing is a full disk",
         {30, 0, 70},
         {TRUE, TRUE, TRUE},
         false,
         30,
         ERROR_DISK_FULL},
        {"at once too", {0}, {TRUE}, false, 0, ERROR_DISK_FULL},
    };
    std::string bytes(100, 'x');
    for (const Row& row : rows) {
        ScriptedFile file{row.takes, row.results};
        std::size_t written = 12345;
        ::SetLastError(ERROR_ACCESS_DENIED);  // what a failing write would leave
        EXPECT_EQ(write_through(scripted_file_write, &file, bytes.data(), bytes.size(), &written),
                  row.all)
            << row.why;
        EXPECT_EQ(written, row.written) << row.why;
        EXPECT_EQ(::GetLastError(), row.reason) << row.why;
    }
}

// ---- Messages to a file or a pipe, in the console's code page

// A file that keeps what it is given, up to `room` bytes; a write past that takes what fits
// and fails.
struct TextFile {
    std::string bytes;
    std::size_t room = std::string::npos;
};

BOOL text_file_write(void* context, const char* bytes, DWORD count, DWORD* put) {
    auto& file = *static_cast<TextFile*>(context);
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
    for (const Row& row : rows) {
        TextFile file;
        std::size_t written = 0;
        EXPECT_TRUE(write_in_code_page(text_file_write, &file, row.code_page, row.text.data(),
                                       row.text.size(), &written))
            << row.text << " in " << row.code_page;
        EXPECT_EQ(file.bytes, row.bytes) << row.text << " in " << row.code_page;
        EXPECT_EQ(written, row.text.size());
    }
    // More than one console chunk of characters that need converting.
    std::string long_text;
    for (int i = 0; i < 5000; ++i) long_text += "\u00e9";
    TextFile file;
    EXPECT_TRUE(write_in_code_page(text_file_write, &file, 1252, long_text.data(), long_text.size(),
                                   nullptr));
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
    for (const Row& row : rows) {
        TextFile file;
        file.room = row.room;
        std::size_t written = 99;
        EXPECT_FALSE(write_in_code_page(text_file_write, &file, row.code_page, row.text.data(),
                                        row.text.size(), &written))
            << row.text;
        EXPECT_EQ(written, row.written) << row.text << " in " << row.code_page;
    }
}

// ---- A file read's outcome

TEST(FileRead, AMessageLongerThanTheBufferIsDataAndAClosedPipeTheEnd) {
    EXPECT_EQ(file_read_result(TRUE, 10, ERROR_SUCCESS), 10);
    EXPECT_EQ(file_read_result(TRUE, 0, ERROR_SUCCESS), 0);
    EXPECT_EQ(file_read_result(FALSE, 1, ERROR_MORE_DATA), 1);
    EXPECT_EQ(file_read_result(FALSE, 0, ERROR_BROKEN_PIPE), 0);
    EXPECT_EQ(file_read_result(FALSE, 0, ERROR_HANDLE_EOF), 0);
    EXPECT_EQ(file_read_result(FALSE, 0, ERROR_ACCESS_DENIED), -1);
    EXPECT_EQ(file_read_result(FALSE, 0, ERROR_OPERATION_ABORTED), -1);
}

// A file or a pipe that hands out scripted reads.
struct ScriptedSource {
    std::deque<ScriptedRead> reads;  // units stand for bytes here
    bool open_pipe = false;          // a pipe whose other end is open
    std::vector<DWORD> rooms;
};

BOOL scripted_file_read(void* context, char* into, DWORD room, DWORD* got) {
    auto& source = *static_cast<ScriptedSource*>(context);
    source.rooms.push_back(room);
    *got = 0;
    if (source.reads.empty()) return FALSE;  // never reached by a sound loop
    ScriptedRead read = source.reads.front();
    source.reads.pop_front();
    for (wchar_t unit : read.units) into[(*got)++] = static_cast<char>(unit);
    ::SetLastError(read.error);
    return read.ok;
}

bool scripted_still_open(void* context) { return static_cast<ScriptedSource*>(context)->open_pipe; }

// Only its other end closing it ends a pipe: an empty message, or a write of nothing, reads
// as a success with nothing while the pipe is open, and is read past. A file's read of nothing
// is its end, and so is a pipe's once it is closed (a Linux pipe under wine reads so at its
// end, and is no open pipe).
TEST(FileRead, APipeEndsOnlyWhenItsOtherEndCloses) {
    struct Row {
        const char* why;
        bool open_pipe;
        std::deque<ScriptedRead> reads;
        std::size_t capacity;
        std::ptrdiff_t result;
        std::size_t reads_made;
    };
    const ScriptedRead empty{TRUE, L"", ERROR_SUCCESS};
    const ScriptedRead data{TRUE, L"in", ERROR_SUCCESS};
    const ScriptedRead closed{FALSE, L"", ERROR_BROKEN_PIPE};
    const Row rows[] = {
        {"an empty message, then text", true, {empty, data}, 64, 2, 2},
        {"empty messages, then the end", true, {empty, empty, closed}, 64, 0, 3},
        {"a part of a longer message", true, {{FALSE, L"i", ERROR_MORE_DATA}}, 1, 1, 1},
        {"a failure", true, {empty, {FALSE, L"", ERROR_ACCESS_DENIED}}, 64, -1, 2},
        {"a read of no room ends at once", true, {empty}, 0, 0, 1},
        {"a file's read of nothing is its end", false, {empty, data}, 64, 0, 1},
        {"a closed pipe's read of nothing is its end", false, {empty, empty}, 64, 0, 1},
        {"a file's text", false, {data}, 64, 2, 1},
    };
    for (const Row& row : rows) {
        ScriptedSource source{row.reads, row.open_pipe, {}};
        char into[64];
        EXPECT_EQ(
            read_file_bytes(scripted_file_read, scripted_still_open, &source, into, row.capacity),
            row.result)
            << row.why;
        EXPECT_EQ(source.rooms.size(), row.reads_made) << row.why;
    }
    // A read asks for no more than a 32-bit count holds.
    ScriptedSource source{{data}, false, {}};
    char into[64];
    EXPECT_EQ(read_file_bytes(scripted_file_read, scripted_still_open, &source, into, SIZE_MAX), 2);
    EXPECT_EQ(source.rooms.at(0), kLongestTransfer);
}

// ---- Telling a console

struct FakeHandle {
    DWORD type;
    bool mode_readable;  // GetConsoleMode answers: a console handle with read access
    bool takes_nothing;  // WriteConsoleW of nothing succeeds: a console screen
    DWORD written = 99;  // the count the last write asked for
};

DWORD fake_type(void* handle) { return static_cast<FakeHandle*>(handle)->type; }
BOOL fake_mode(void* handle, DWORD* mode) {
    *mode = 3;
    return static_cast<FakeHandle*>(handle)->mode_readable;
}
BOOL fake_write(void* handle, const wchar_t*, DWORD count, DWORD* put) {
    auto& fake = *static_cast<FakeHandle*>(handle);
    fake.written = count;
    *put = 0;
    return fake.takes_nothing;
}

// A console is a character device that tells its mode, or a screen opened for writing only
// (whose mode needs read access) that takes a write of nothing; the null device, a file or a
// pipe is none.
TEST(Console, IsToldByItsTypeAndACallThatNeedsNoReadAccess) {
    struct Row {
        const char* why;
        FakeHandle handle;
        bool console;
    };
    const Row rows[] = {
        {"a console with read access", {FILE_TYPE_CHAR, true, true}, true},
        {"console input: no screen to write to", {FILE_TYPE_CHAR, true, false}, true},
        {"a screen opened for writing only", {FILE_TYPE_CHAR, false, true}, true},
        {"the null device, a serial port", {FILE_TYPE_CHAR, false, false}, false},
        {"a file", {FILE_TYPE_DISK, true, true}, false},
        {"a pipe", {FILE_TYPE_PIPE, false, true}, false},
    };
    for (Row row : rows) {
        EXPECT_EQ(is_console_by({fake_type, fake_mode, fake_write}, &row.handle), row.console)
            << row.why;
        EXPECT_TRUE(row.handle.written == 99 || row.handle.written == 0)
            << row.why << ": the probe writes nothing";
    }
}

// ---- Long names

// GetFullPathNameW as it answers for a name whose full path is `pretended_full_path`: empty
// for a failure; `full_path_grows` makes the path longer between the two calls.
std::wstring pretended_full_path;
bool full_path_grows = false;

DWORD pretended_full_path_of(const wchar_t*, DWORD size, wchar_t* into) {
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
    for (const Row& row : rows) {
        pretended_full_path = row.full;
        EXPECT_EQ(name_for_system(row.name, pretended_full_path_of), row.form)
            << row.why << ", a full path of " << row.full.size();
    }
    // A full path that grows between asking its size and getting it is no answer.
    pretended_full_path = path_of_units(drive, 300);
    full_path_grows = true;
    EXPECT_EQ(name_for_system(L"in.lst", pretended_full_path_of), L"in.lst");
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

// ---- The system's words

// FormatMessageW ends its words in blanks and CR LF: they go, and nothing past the text is
// looked at.
TEST(FailureWords, LoseTheirLineEndAndNothingElse) {
    struct Row {
        const wchar_t* words;  // what FormatMessageW wrote, and what lay after it
        DWORD length;
        DWORD kept;
    };
    const Row rows[] = {
        {L"Access is denied. \r\n", 20, 17},
        {L"Access is denied.\r\n", 19, 17},
        {L"x\r\n", 3, 1},
        {L"\r\n \r\n", 5, 0},
        {L"", 0, 0},
        {L"done\r\n\r\n", 4, 4},  // the line end after the text is not the text's
        {L"ab\n \r", 2, 2},
        {L"a\tb", 3, 3},  // only blanks and line ends go
    };
    for (const Row& row : rows)
        EXPECT_EQ(without_line_end(row.words, row.length), row.kept) << row.length;
}

// ---- A file's identity

FileIds ids(DWORD serial, std::uint64_t index, std::uint64_t new_serial, unsigned char new_id) {
    FileIds ids;
    ids.has_old = serial != 0;
    ids.old_id.dwVolumeSerialNumber = serial;
    ids.old_id.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    ids.old_id.nFileIndexLow = static_cast<DWORD>(index);
    ids.has_new = new_serial != 0;
    ids.new_id.VolumeSerialNumber = new_serial;
    ids.new_id.FileId.Identifier[15] = new_id;
    return ids;
}

// Ids as wine gives them for a standard handle it made of a Linux file: the newer id, on a
// volume of serial zero, and no older ids.
FileIds without_serial(unsigned char new_id) {
    FileIds ids;
    ids.has_new = TRUE;
    ids.new_id.FileId.Identifier[15] = new_id;
    return ids;
}

TEST(FileIdentity, TheNewerIdsDecideWhereBothFilesHaveThemElseTheOlder) {
    using enum Sameness;
    struct Row {
        const char* why;
        FileIds a, b;
        Sameness answer;
    };
    FileIds older_without_serial = ids(7, 1, 0, 0);
    older_without_serial.old_id.dwVolumeSerialNumber = 0;
    const Row rows[] = {
        {"the same newer ids", ids(7, 1, 70, 9), ids(7, 1, 70, 9), One},
        {"newer ids apart, older ones alike (ReFS)", ids(7, 1, 70, 9), ids(7, 1, 70, 8), Two},
        {"newer serials apart", ids(7, 1, 70, 9), ids(7, 1, 71, 9), Two},
        {"one without newer ids: the older decide", ids(7, 1, 0, 0), ids(7, 1, 70, 9), One},
        {"a newer id of zero is none", ids(7, 1, 70, 0), ids(7, 2, 70, 0), Two},
        {"a newer id of zero, older ones alike", ids(7, 1, 70, 0), ids(7, 1, 70, 0), One},
        {"older ids apart", ids(7, 1, 0, 0), ids(7, 2, 0, 0), Two},
        {"older serials apart", ids(7, 1, 0, 0), ids(8, 1, 0, 0), Two},
        {"the high half of the index counts", ids(7, 1, 0, 0), ids(7, 1 + (1ull << 32), 0, 0), Two},
        {"the low half of the index counts", ids(7, 1ull << 32, 0, 0), ids(7, 3ull << 32, 0, 0),
         Two},
        {"an older index of zero is none", ids(7, 0, 0, 0), ids(7, 0, 0, 0), Unknown},
        {"no ids at all", ids(0, 0, 0, 0), ids(0, 0, 0, 0), Unknown},
        // Wine's standard handle against the same file opened by name, and against another.
        {"equal ids without a serial: no volume shown", without_serial(9), ids(7, 1, 70, 9),
         Unknown},
        {"nor the other way round", ids(7, 1, 70, 9), without_serial(9), Unknown},
        {"ids apart without a serial: two files", without_serial(8), ids(7, 1, 70, 9), Two},
        {"an older serial of zero", older_without_serial, ids(7, 1, 0, 0), Unknown},
        {"nor the other way round, older", ids(7, 1, 0, 0), older_without_serial, Unknown},
    };
    for (const Row& row : rows) EXPECT_EQ(ids_sameness(row.a, row.b), row.answer) << row.why;
}

FileFacts facts(DWORD type, const FileIds& ids, std::wstring path = L"", DWORD links = 0) {
    return {type, ids, std::move(path), links};
}

// Two open files count as one when their ids or their final paths (exactly) show one, and two
// disk files count as one too when neither shows two: a guess never cuts the input or mixes
// console text into the listing. A pipe or a device is never a disk file.
TEST(FileIdentity, AnAnswerTheSystemCannotGiveCountsAsOneDiskFile) {
    constexpr DWORD disk = FILE_TYPE_DISK;
    constexpr DWORD pipe = FILE_TYPE_PIPE;
    const FileIds none = ids(0, 0, 0, 0);
    const std::wstring in = L"\\\\?\\C:\\dir\\in.lst";
    const std::wstring other = L"\\\\?\\C:\\dir\\other.lst";
    const std::wstring upper = L"\\\\?\\C:\\dir\\IN.LST";
    struct Row {
        const char* why;
        FileFacts a, b;
        bool one;
    };
    const Row rows[] = {
        {"the ids show one", facts(disk, ids(7, 1, 70, 9)), facts(disk, ids(7, 1, 70, 9)), true},
        {"the ids show two", facts(disk, ids(7, 1, 70, 9)), facts(disk, ids(7, 2, 70, 8)), false},
        {"one final path whatever the ids say", facts(disk, ids(7, 1, 70, 9), in),
         facts(disk, ids(7, 2, 70, 8), in), true},
        {"a case-sensitive folder: two ids, paths apart in case", facts(disk, ids(7, 1, 70, 9), in),
         facts(disk, ids(7, 2, 70, 8), upper), false},
        {"wine's standard handle and its file by name", facts(disk, without_serial(9)),
         facts(disk, ids(7, 1, 70, 9), in), true},
        {"wine's standard handle and another file", facts(disk, without_serial(8)),
         facts(disk, ids(7, 1, 70, 9), in), false},
        {"no ids and no paths", facts(disk, none), facts(disk, none), true},
        {"no ids, one path", facts(disk, none, in, 1), facts(disk, none, in, 1), true},
        {"no ids, paths apart in case only", facts(disk, none, in, 1), facts(disk, none, upper, 1),
         true},
        {"no ids, other paths, one name each", facts(disk, none, in, 1),
         facts(disk, none, other, 1), false},
        {"no ids, other paths, one of one name", facts(disk, none, in, 1),
         facts(disk, none, other, 2), false},
        {"no ids, other paths, counts of names apart", facts(disk, none, in, 3),
         facts(disk, none, other, 2), false},
        {"no ids, other paths, maybe two links to one file", facts(disk, none, in, 2),
         facts(disk, none, other, 2), true},
        {"no ids, other paths, names not counted", facts(disk, none, in, 0),
         facts(disk, none, other, 1), true},
        {"nor on the other side", facts(disk, none, in, 1), facts(disk, none, other, 0), true},
        {"no ids, a path on one side only", facts(disk, none, in, 1), facts(disk, none, L"", 1),
         true},
        {"a disk file is no pipe", facts(disk, none), facts(pipe, none), false},
        {"two pipes nothing shows one", facts(pipe, none), facts(pipe, none), false},
        {"two pipes the ids show one", facts(pipe, ids(7, 1, 70, 9)), facts(pipe, ids(7, 1, 70, 9)),
         true},
        {"two consoles", facts(FILE_TYPE_CHAR, none), facts(FILE_TYPE_CHAR, none), false},
    };
    for (const Row& row : rows) EXPECT_EQ(counts_as_one_file(row.a, row.b), row.one) << row.why;
}

// A handle on a disk is a file to empty unless it is a folder or a volume; one whose
// attributes the system does not tell is a file all the same.
TEST(FileIdentity, ADiskFileIsOneUnlessItSaysOtherwise) {
    struct Row {
        DWORD type;
        BOOL has_attributes;
        DWORD attributes;
        bool disk_file;
    };
    const Row rows[] = {
        {FILE_TYPE_DISK, TRUE, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, true},
        {FILE_TYPE_DISK, FALSE, 0, true},
        {FILE_TYPE_DISK, FALSE, FILE_ATTRIBUTE_DIRECTORY, true},  // told nothing
        {FILE_TYPE_DISK, TRUE, FILE_ATTRIBUTE_DIRECTORY, false},
        {FILE_TYPE_DISK, TRUE, FILE_ATTRIBUTE_DEVICE, false},
        {FILE_TYPE_CHAR, FALSE, 0, false},
        {FILE_TYPE_PIPE, TRUE, FILE_ATTRIBUTE_NORMAL, false},
        {FILE_TYPE_UNKNOWN, FALSE, 0, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(is_disk_file(row.type, row.has_attributes, row.attributes), row.disk_file)
            << row.type << " " << row.has_attributes << " " << row.attributes;
}

// A file as a stand-in system tells of it. A call that fails still leaves something in what it
// was given, as nothing promises that it leaves it untouched.
struct ToldFile {
    DWORD type = FILE_TYPE_DISK;
    BOOL ids_told = TRUE;    // both kinds of ids
    BOOL names_told = TRUE;  // the count of names: one
    // The final path at each call that asks for it; an empty one is a failure.
    std::vector<std::wstring> paths;
    std::size_t path_calls = 0;
};

DWORD told_type(void* file) { return static_cast<ToldFile*>(file)->type; }

BOOL told_new_ids(void* file, FILE_ID_INFO* into) {
    into->VolumeSerialNumber = 70;
    std::memset(&into->FileId, 9, sizeof into->FileId);
    return static_cast<ToldFile*>(file)->ids_told;
}

BOOL told_old_ids(void* file, BY_HANDLE_FILE_INFORMATION* into) {
    into->dwVolumeSerialNumber = 7;
    into->nFileIndexLow = 1;
    return static_cast<ToldFile*>(file)->ids_told;
}

BOOL told_names(void* file, FILE_STANDARD_INFO* into) {
    into->NumberOfLinks = 1;
    return static_cast<ToldFile*>(file)->names_told;
}

// As GetFinalPathNameByHandleW: the length written with its null, or the size it needs.
DWORD told_final_path(void* file, wchar_t* into, DWORD size) {
    ToldFile& told = *static_cast<ToldFile*>(file);
    const std::wstring path =
        told.path_calls < told.paths.size() ? told.paths[told.path_calls] : L"";
    ++told.path_calls;
    if (path.empty()) return 0;
    const auto length = static_cast<DWORD>(path.size());
    if (length >= size) return length + 1;
    std::wmemcpy(into, path.c_str(), length + 1);
    return length;
}

constexpr IdentityCalls kToldCalls{told_type, told_new_ids, told_old_ids, told_names,
                                   told_final_path};

// What the system does not tell is not known, whatever a failed call left behind; a final
// path that changed between asking its size and reading it is none. Two disk files that tell
// nothing (a network share whose calls all fail) are taken for one; two pipes are not.
TEST(FileIdentity, WhatTheSystemDoesNotTellIsNotKnown) {
    const std::wstring path = L"\\\\?\\C:\\dir\\in.lst";
    const std::wstring longer = path + L".old";
    struct Row {
        const char* why;
        ToldFile file;
        BOOL has_ids;
        std::wstring path;
        DWORD links;
    };
    const Row rows[] = {
        {"all told", {FILE_TYPE_DISK, TRUE, TRUE, {path, path}}, TRUE, path, 1},
        {"nothing told", {FILE_TYPE_DISK, FALSE, FALSE, {}}, FALSE, L"", 0},
        {"ids only", {FILE_TYPE_DISK, TRUE, FALSE, {}}, TRUE, L"", 0},
        {"a path that grew meanwhile", {FILE_TYPE_DISK, TRUE, TRUE, {path, longer}}, TRUE, L"", 1},
        {"a path that shrank meanwhile",
         {FILE_TYPE_DISK, TRUE, TRUE, {longer, path}},
         TRUE,
         path,
         1},
        {"a path that went meanwhile", {FILE_TYPE_DISK, TRUE, TRUE, {path, L""}}, TRUE, L"", 1},
        {"a path that came meanwhile", {FILE_TYPE_DISK, TRUE, TRUE, {L"", path}}, TRUE, L"", 1},
    };
    for (const Row& row : rows) {
        ToldFile file = row.file;
        FileFacts facts = file_facts_by(kToldCalls, &file);
        EXPECT_EQ(facts.type, row.file.type) << row.why;
        EXPECT_EQ(facts.ids.has_new, row.has_ids) << row.why;
        EXPECT_EQ(facts.ids.has_old, row.has_ids) << row.why;
        EXPECT_EQ(facts.path, row.path) << row.why;
        EXPECT_EQ(facts.links, row.links) << row.why;
        file.path_calls = 0;
        EXPECT_EQ(final_path_by(kToldCalls, &file), row.path) << row.why;
    }
    for (DWORD type : {DWORD{FILE_TYPE_DISK}, DWORD{FILE_TYPE_PIPE}}) {
        ToldFile silent{type, FALSE, FALSE, {}};
        ToldFile other = silent;
        EXPECT_EQ(counts_as_one_file(file_facts_by(kToldCalls, &silent),
                                     file_facts_by(kToldCalls, &other)),
                  type == FILE_TYPE_DISK)
            << type;
    }
}

// ---- The console event's first half

TEST(ExitEvent, EveryConsoleEventThatEndsAProgramEndsTheRun) {
    for (DWORD event :
         {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT})
        EXPECT_TRUE(ends_the_run(event)) << event;
    EXPECT_FALSE(ends_the_run(3));  // no such event
    EXPECT_FALSE(ends_the_run(7));
}

std::atomic<int> action_calls{0};
std::atomic<void*> action_argument{nullptr};

void record_action(void* argument) {
    ++action_calls;
    action_argument = argument;
}

// Plays a console event on a thread of its own, as the system does; it gives the lock back
// instead of ending the process.
std::thread exit_event() {
    return std::thread([] {
        act_on_exit_event();
        release_exit_events();
    });
}

TEST(ExitEvent, CallsTheActionOnceWithItsArgument) {
    action_calls = 0;
    int writer = 0;
    on_exit_event(record_action, &writer);
    exit_event().join();
    EXPECT_EQ(action_calls, 1);
    EXPECT_EQ(action_argument, &writer);
    exit_event().join();
    EXPECT_EQ(action_calls, 1) << "a second event finds no action";
    on_exit_event(nullptr, nullptr);
}

// An event that comes while the events are held waits, and is acted on at the release.
TEST(ExitEvent, WaitsWhileHeld) {
    action_calls = 0;
    int writer = 0;
    on_exit_event(record_action, &writer);
    hold_exit_events();
    hold_exit_events();
    std::thread event = exit_event();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release_exit_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(action_calls, 0) << "held until the last release";
    release_exit_events();
    event.join();
    EXPECT_EQ(action_calls, 1);
    on_exit_event(nullptr, nullptr);
}

// The driver ends the run while an event waits for the lock: it clears the action and its
// argument, then releases. The event must find neither, not an action without its argument.
TEST(ExitEvent, AnEventWhileTheRunEndsFindsNeitherHalf) {
    action_calls = 0;
    int writer = 0;
    on_exit_event(record_action, &writer);
    hold_exit_events();  // the driver's last flush
    std::thread event = exit_event();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the event waits for the lock
    on_exit_event(nullptr, nullptr);
    release_exit_events();
    event.join();
    EXPECT_EQ(action_calls, 0);
}

// What a console event's handler did, in order, with a stand-in for ending the process.
std::vector<std::string> event_steps;

void step_action(void*) { event_steps.emplace_back("action"); }

void step_mode_given_back() { event_steps.emplace_back("mode given back"); }

void step_end(UINT status) { event_steps.push_back("ended with " + std::to_string(status)); }

// An event that ends the run calls the action, gives the console its mode back and ends the
// process as the system would, keeping the lock so that the main thread writes nothing more;
// any other event is the system's, and nothing is done.
TEST(ExitEvent, TheHandlerActsGivesTheModeBackAndEndsAsTheSystemWould) {
    const std::vector<std::string> ending = {"action", "mode given back",
                                             "ended with " + std::to_string(STATUS_CONTROL_C_EXIT)};
    struct Row {
        DWORD event;
        BOOL handled;
    };
    const Row rows[] = {{CTRL_C_EVENT, TRUE},
                        {CTRL_BREAK_EVENT, TRUE},
                        {CTRL_CLOSE_EVENT, TRUE},
                        {CTRL_LOGOFF_EVENT, TRUE},
                        {CTRL_SHUTDOWN_EVENT, TRUE},
                        {3, FALSE},
                        {7, FALSE}};
    for (const Row& row : rows) {
        event_steps.clear();
        int writer = 0;
        on_exit_event(step_action, &writer);
        EXPECT_EQ(handle_console_event(row.event, {step_mode_given_back, step_end}), row.handled)
            << row.event;
        EXPECT_EQ(event_steps, row.handled ? ending : std::vector<std::string>{}) << row.event;
        std::atomic<bool> held_elsewhere{false};
        std::thread other([&] {
            hold_exit_events();
            held_elsewhere = true;
            release_exit_events();
        });
        // Whatever the handler did, the lock is released here when this thread holds it, so
        // that a handler that takes it wrongly fails the test rather than hangs it.
        if (row.handled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(held_elsewhere) << row.event << ": the handler keeps the lock";
        } else {
            for (int wait = 0; wait < 500 && !held_elsewhere; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(held_elsewhere) << row.event << ": not the handler's, the lock is free";
        }
        if (!held_elsewhere) release_exit_events();
        other.join();
        on_exit_event(nullptr, nullptr);
    }
}

// ---- The contract on real files

// An existing file is opened as it is, hidden and system ones too, and keeps its bytes until
// it is cut and its attributes after.
TEST(Files, AnExistingFileOfAnyAttributesIsOpenedAsItIs) {
    ScratchDirectory folder;
    for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_NORMAL}, DWORD{FILE_ATTRIBUTE_HIDDEN},
                             DWORD{FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN}}) {
        fs::path path = folder.path / "out.lst";
        write_file(path, "old bytes\r\n");
        ASSERT_TRUE(::SetFileAttributesW(path.c_str(), attributes));
        int fd = open_for_writing(folder.name("out.lst"));
        ASSERT_GE(fd, 0) << attributes;
        EXPECT_EQ(read_file(path), "old bytes\r\n") << "nothing cut before the check";
        EXPECT_TRUE(truncate_file(fd, 0));
        EXPECT_TRUE(write_to(fd, "new\r\n", 5));
        EXPECT_TRUE(close_file(fd));
        EXPECT_EQ(read_file(path), "new\r\n");
        EXPECT_EQ(
            ::GetFileAttributesW(path.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Each failure to open gets Windows' own code (a folder its own, which Windows reports as access
// denied), told in the system's own words; a code without words is told by its number.
TEST(Files, OpeningFailuresGetWindowsOwnCodes) {
    ScratchDirectory folder;
    fs::create_directory(folder.path / "sub");
    struct Row {
        std::string name;
        int failure;
    };
    const Row rows[] = {
        {"", ERROR_PATH_NOT_FOUND},
        {"\xFF.lst", ERROR_INVALID_NAME},
        {folder.name("sub"), 336},  // ERROR_DIRECTORY_NOT_SUPPORTED: a folder
        {folder.name("none\\in.lst"), ERROR_PATH_NOT_FOUND},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(open_for_writing(row.name), -1) << row.name;
        EXPECT_EQ(last_failure(), row.failure) << row.name;
        EXPECT_EQ(open_for_reading(row.name), -1) << row.name;
        EXPECT_EQ(last_failure(), row.failure) << row.name;
    }
    EXPECT_EQ(open_for_reading(folder.name("missing.lst")), -1);
    EXPECT_EQ(last_failure(), ERROR_FILE_NOT_FOUND);
    char words[200];
    std::string said(words, describe_failure(ERROR_FILE_NOT_FOUND, words, sizeof words));
    ASSERT_FALSE(said.empty());
    EXPECT_FALSE(said.starts_with("Windows error")) << "the system's own words: " << said;
    EXPECT_NE(said.back(), ' ') << "the line end's blanks go too: " << said;
    said.assign(words, describe_failure(0x7FFFFFF0, words, sizeof words));
    EXPECT_EQ(said, "Windows error 2147483632") << "a code without words: its number";
}

// The same file by any name: letter case, another spelling, a hard link, a name past
// MAX_PATH; another file or a folder is not.
TEST(Files, TheSameFileIsFoundByAnyName) {
    ScratchDirectory folder;
    write_file(folder.path / "in.lst", "x\r\n");
    write_file(folder.path / "other.lst", "x\r\n");
    fs::create_hard_link(folder.path / "in.lst", folder.path / "hard.lst");
    std::wstring deep = L"\\\\?\\" + folder.path.wstring();
    for (int level = 0; level < 3; ++level) {
        deep += L"\\" + std::wstring(100, static_cast<wchar_t>(L'a' + level));
        ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr));
    }
    ASSERT_TRUE(::CopyFileW((folder.path / "in.lst").c_str(), (deep + L"\\in.lst").c_str(), TRUE));
    const std::string long_name = wide_to_utf8(deep.substr(4) + L"\\in.lst");
    ASSERT_GT(long_name.size(), std::size_t{MAX_PATH});

    int in = open_for_reading(folder.name("in.lst"));
    ASSERT_GE(in, 0);
    EXPECT_TRUE(names_same_file(in, folder.name("in.lst")));
    EXPECT_TRUE(names_same_file(in, folder.name("IN.LST")));
    EXPECT_TRUE(names_same_file(in, folder.name("sub\\..\\in.lst")));
    EXPECT_TRUE(names_same_file(in, folder.name("in.lst.")));
    EXPECT_TRUE(names_same_file(in, folder.name("hard.lst")));
    EXPECT_FALSE(names_same_file(in, folder.name("other.lst")));
    EXPECT_FALSE(names_same_file(in, folder.name("missing.lst")));
    EXPECT_FALSE(names_same_file(in, folder.name("")));
    EXPECT_FALSE(names_same_file(in, long_name));

    int again = open_for_reading(folder.name("hard.lst"));
    int other = open_for_reading(folder.name("other.lst"));
    HANDLE in_handle = ::CreateFileW((folder.path / "in.lst").c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE hard_handle = ::CreateFileW((folder.path / "hard.lst").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(ids_sameness(file_ids(in_handle), file_ids(hard_handle)), Sameness::One);
    EXPECT_TRUE(counts_as_one_file(file_facts(in_handle), file_facts(hard_handle)));
    EXPECT_EQ(file_facts(hard_handle).links, 2u);
    EXPECT_TRUE(final_path(in_handle).ends_with(L"\\in.lst"))
        << wide_to_utf8(final_path(in_handle));
    ::CloseHandle(in_handle);
    ::CloseHandle(hard_handle);
    int deep_in = open_for_reading(long_name);
    ASSERT_GE(deep_in, 0) << "a name past MAX_PATH opens";
    EXPECT_TRUE(names_same_file(deep_in, long_name));
    EXPECT_TRUE(same_file(in, again));
    EXPECT_FALSE(same_file(in, other));
    EXPECT_FALSE(same_file(in, deep_in));
    EXPECT_TRUE(is_regular_file(in));
    EXPECT_FALSE(is_terminal(in));
    for (int fd : {in, again, other, deep_in}) EXPECT_TRUE(close_file(fd));
    EXPECT_FALSE(close_file(in)) << "closed already";
}

// A standard handle that reaches nothing (none, or a number whose handle is gone, which a file
// opened later could reuse) gets the null device, read-only: reading ends at once, writing
// fails. A standard handle that reaches a file keeps it.
TEST(Files, StandardHandlesThatReachNothingGetTheNullDevice) {
    ScratchDirectory folder;
    HANDLE saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE file = ::CreateFileW((folder.path / "screen.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE gone = ::CreateFileW((folder.path / "gone.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ::CloseHandle(gone);
    for (HANDLE given : {HANDLE{nullptr}, INVALID_HANDLE_VALUE, gone, file}) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, given);
        EXPECT_TRUE(prepare_process());
        HANDLE now = ::GetStdHandle(STD_OUTPUT_HANDLE);
        if (given == file) {
            EXPECT_EQ(now, file);
            EXPECT_TRUE(write_to(kStandardOutput, "x", 1));
        } else {
            EXPECT_EQ(::GetFileType(now), static_cast<DWORD>(FILE_TYPE_CHAR)) << "the null device";
            EXPECT_FALSE(write_to(kStandardOutput, "x", 1)) << "read-only";
            ::CloseHandle(now);
        }
    }
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved);
    ::CloseHandle(file);
    EXPECT_EQ(read_file(folder.path / "screen.txt"), "x");
}

// Past the most files open at once, opening fails and leaves nothing open behind it.
TEST(Files, OpeningPastTheMostFilesFailsAndKeepsNothingOpen) {
    ScratchDirectory folder;
    write_file(folder.path / "in.lst", "x\r\n");
    std::vector<int> open;
    for (int fd; (fd = open_for_reading(folder.name("in.lst"))) >= 0 && open.size() < 1000;)
        open.push_back(fd);
    EXPECT_EQ(open.size(), static_cast<std::size_t>(kMostOpenFiles));
    EXPECT_EQ(open.front(), kFirstFile);
    EXPECT_EQ(open.back(), kFirstFile + kMostOpenFiles - 1);
    EXPECT_EQ(open_for_writing(folder.name("out.lst")), -1);
    EXPECT_EQ(last_failure(), ERROR_TOO_MANY_OPEN_FILES);
    for (int fd : open) EXPECT_TRUE(close_file(fd));
    for (int none : {-1, kStandardError, kFirstFile + kMostOpenFiles, 1000})
        EXPECT_FALSE(close_file(none)) << none;
    // Had the refused output's handle stayed open, its sharing would refuse this one.
    int fd = open_for_writing(folder.name("out.lst"));
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(close_file(fd));
}

TEST(Files, DevicesAreNoRegularFiles) {
    int null_device = open_for_writing("NUL");
    ASSERT_GE(null_device, 0);
    EXPECT_FALSE(is_regular_file(null_device));
    EXPECT_TRUE(write_to(null_device, "abc", 3));
    EXPECT_TRUE(close_file(null_device));
}

// A full disk (drive T:, 64 KiB, mounted by the test run where that is allowed): every byte
// the disk took is counted, and the file is cut back to the last whole line in it.
TEST(Files, AFullDiskCountsWhatItTookAndIsCutToWholeLines) {
    if (!fs::exists("T:\\")) GTEST_SKIP() << "no small drive T: (mounting is not allowed here)";
    std::string lines;
    for (int i = 0; lines.size() < (256u << 10); ++i) lines += "line " + std::to_string(i) + "\r\n";
    std::error_code ignored;
    fs::remove("T:\\full.lst", ignored);
    int fd = open_for_writing("T:\\full.lst");
    ASSERT_GE(fd, 0);
    std::size_t written = 0;
    EXPECT_FALSE(write_to(fd, lines.data(), lines.size(), &written));
    EXPECT_EQ(last_failure(), ERROR_DISK_FULL);
    EXPECT_EQ(written, fs::file_size("T:\\full.lst")) << "every byte taken is counted";
    std::size_t whole = lines.rfind('\n', written == 0 ? 0 : written - 1);
    whole = whole == std::string::npos ? 0 : whole + 1;
    EXPECT_TRUE(truncate_file(fd, whole));
    EXPECT_TRUE(close_file(fd));
    EXPECT_EQ(read_file("T:\\full.lst"), lines.substr(0, whole));
    fs::remove("T:\\full.lst", ignored);
}

// A console event while the disk fills: its action writes what the disk takes of the
// completed lines and cuts the file back to the last whole one, from the event's own thread.
TEST(Files, AConsoleEventWhileTheDiskFillsLeavesWholeLines) {
    if (!fs::exists("T:\\")) GTEST_SKIP() << "no small drive T: (mounting is not allowed here)";
    std::error_code ignored;
    fs::remove("T:\\event.lst", ignored);
    int fd = open_for_writing("T:\\event.lst");
    ASSERT_GE(fd, 0);
    OutputWriter writer;
    open_writer(writer, file_sink(fd), std::size_t{1} << 20);  // no flush of its own
    std::string lines;
    for (int i = 0; lines.size() < (256u << 10); ++i) {
        std::string line = "\tLD\tR" + std::to_string(i);
        put_bytes(writer, line);
        end_line(writer);
        lines += line + "\r\n";
    }
    put_bytes(writer, "\tunfinished");
    on_exit_event(write_completed_lines, &writer);
    exit_event().join();
    on_exit_event(nullptr, nullptr);
    EXPECT_TRUE(close_file(fd));
    std::string kept = read_file("T:\\event.lst");
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), lines.size());
    EXPECT_TRUE(kept.ends_with("\r\n")) << "no part of a line";
    EXPECT_TRUE(lines.starts_with(kept));
    fs::remove("T:\\event.lst", ignored);
}

}  // namespace
