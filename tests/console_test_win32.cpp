// The console on Windows, with the system's console calls played by the test: telling a
// console from other handles, typed text at the ends of its buffers, the input mode lent to
// each read and given back, shown text that never cuts a character, and whether a failure's
// pause can be answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console_win32.h"
#include "exit_events_win32.h"
#include "system_stand_ins_win32.h"
#include "wide_text_win32.h"

namespace {

// ---- Telling a console

struct FakeHandle {
    DWORD type;
    bool mode_readable;  // GetConsoleMode answers: a console handle with read access
    bool takes_nothing;  // WriteConsoleW of nothing succeeds: a console screen
    DWORD written = 99;  // the count the last write asked for
};

DWORD WINAPI fake_type(HANDLE handle) { return static_cast<FakeHandle*>(handle)->type; }
BOOL WINAPI fake_mode(HANDLE handle, LPDWORD mode) {
    *mode = 3;
    return static_cast<FakeHandle*>(handle)->mode_readable;
}
BOOL WINAPI fake_write(HANDLE handle, const VOID*, DWORD count, LPDWORD put, LPVOID) {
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
    FakeSystemCalls fakes;
    system_calls.get_file_type = fake_type;
    system_calls.get_console_mode = fake_mode;
    system_calls.write_console = fake_write;
    for (Row row : rows) {
        EXPECT_EQ(is_console(&row.handle), row.console) << row.why;
        EXPECT_TRUE(row.handle.written == 99 || row.handle.written == 0)
            << row.why << ": the probe writes nothing";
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

DWORD WINAPI fake_processes(LPDWORD, DWORD) { return pause_facts.processes; }
HWND WINAPI fake_window() { return pause_facts.window ? reinterpret_cast<HWND>(1) : nullptr; }
DWORD WINAPI fake_input_type(HANDLE) { return pause_facts.typed ? FILE_TYPE_CHAR : FILE_TYPE_DISK; }
BOOL WINAPI fake_input_mode(HANDLE, LPDWORD mode) {
    *mode = 0;
    return TRUE;
}
void WINAPI fake_startup(LPSTARTUPINFOW info) {
    // Only what GetStartupInfoW fills in: the caller's size must be kept.
    EXPECT_EQ(info->cb, sizeof *info);
    info->dwFlags = pause_facts.startup_flags;
    info->wShowWindow = pause_facts.show;
}
BOOL WINAPI fake_session(DWORD, DWORD* session) {
    *session = pause_facts.session;
    return pause_facts.session_told;
}

// A failure waits for Enter only on a console of relabel's own that somebody sees and types
// at; the closing prompt waits wherever it is typed at, unless nobody can see or reach that
// console (out of reach), where a wait would never end.
TEST(Pauses, WaitOnlyWhereSomebodySeesTheConsole) {
    struct Row {
        const char* start;
        PauseFacts facts;
        bool failure_waits;
        bool out_of_reach;
    };
    const Row rows[] = {
        {"a double-click in Explorer", {}, true, false},
        {"shown minimized", {1, true, true, STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE}, true, false},
        {"a show that is not used", {1, true, true, 0, SW_HIDE}, true, false},
        {"from cmd.exe", {2, true, true}, false, false},
        {"with many processes", {5, true, true}, false, false},
        {"no console", {0, false, false}, false, false},
        {"CREATE_NO_WINDOW", {1, false, true}, false, true},
        {"CREATE_NO_WINDOW, input from a pipe", {1, false, false}, false, false},
        {"input from a file", {1, true, false}, false, false},
        {"Start-Process -WindowStyle Hidden",
         {1, true, true, STARTF_USESHOWWINDOW, SW_HIDE},
         false,
         true},
        {"hidden, among other flags",
         {1, true, true, STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES, SW_HIDE},
         false,
         true},
        {"hidden, from a shell", {2, true, true, STARTF_USESHOWWINDOW, SW_HIDE}, false, true},
        {"a task in session 0", {1, true, true, 0, SW_SHOWNORMAL, TRUE, 0}, false, true},
        {"a session not told", {1, true, true, 0, SW_SHOWNORMAL, FALSE, 1}, false, true},
        {"session 2, a second user", {1, true, true, 0, SW_SHOWNORMAL, TRUE, 2}, true, false},
    };
    FakeSystemCalls fakes;
    system_calls.get_console_process_list = fake_processes;
    system_calls.get_console_window = fake_window;
    system_calls.get_file_type = fake_input_type;
    system_calls.get_console_mode = fake_input_mode;
    system_calls.get_startup_info = fake_startup;
    system_calls.process_id_to_session_id = fake_session;
    for (const Row& row : rows) {
        pause_facts = row.facts;
        EXPECT_EQ(pause_can_be_answered(&pause_facts), row.failure_waits) << row.start;
        EXPECT_EQ(console_out_of_reach(&pause_facts), row.out_of_reach) << row.start;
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

BOOL WINAPI scripted_read(HANDLE handle, LPVOID into, DWORD room, LPDWORD got, LPVOID) {
    auto& console = *static_cast<ScriptedConsole*>(handle);
    auto* units = static_cast<wchar_t*>(into);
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

// A console whose mode is not told: its reads are made as they come.
BOOL WINAPI mode_not_told(HANDLE, LPDWORD) { return FALSE; }

// Reads everything typed, a few bytes at a time; -1 stands for a failure.
std::string read_all_typed(TypedText& typed, ScriptedConsole& console) {
    FakeSystemCalls fakes;
    system_calls.read_console = scripted_read;
    system_calls.get_console_mode = mode_not_told;
    std::string text;
    char block[7];
    for (std::ptrdiff_t got; (got = read_typed(typed, &console, block, 7)) != 0;) {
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
    bool read_only = false;          // the handle read takes no mode; CONIN$ opened anew does
    bool conin_opens = true;
    bool conin_takes_mode = true;
    std::vector<HANDLE> set_on;  // the handle each mode was set on
    std::vector<HANDLE> closed;
};
ModedConsole moded;

// The console's input buffer as CONIN$ opens it.
HANDLE const kConsoleInput = reinterpret_cast<HANDLE>(0xC0);

BOOL WINAPI moded_get(HANDLE, LPDWORD mode) {
    ::SetLastError(ERROR_GEN_FAILURE);
    *mode = moded.mode;
    return !moded.get_fails;
}
BOOL WINAPI moded_set(HANDLE console, DWORD mode) {
    ::SetLastError(ERROR_INVALID_PARAMETER);  // a call after the read must not change its error
    if (moded.set_fails) return FALSE;
    if (console == kConsoleInput ? !moded.conin_takes_mode : moded.read_only) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    moded.mode = mode;
    moded.log.push_back(mode);
    moded.set_on.push_back(console);
    return TRUE;
}
HANDLE WINAPI moded_open(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                         HANDLE) {
    bool console_input = std::wstring_view(name) == L"CONIN$" && (access & GENERIC_WRITE) != 0;
    return console_input && moded.conin_opens ? kConsoleInput : INVALID_HANDLE_VALUE;
}
BOOL WINAPI moded_close(HANDLE handle) {
    moded.closed.push_back(handle);
    return TRUE;
}
BOOL WINAPI moded_read(HANDLE, LPVOID, DWORD, LPDWORD got, LPVOID) {
    moded.mode_at_read = moded.mode;
    moded.error_at_read = ::GetLastError();
    moded.held_at_read = moded.holds != 0;
    moded.log.push_back(-1);
    if (moded.event_during_read) give_back_console_mode();
    *got = 0;
    ::SetLastError(ERROR_OPERATION_ABORTED);
    return TRUE;
}
void WINAPI moded_hold(LPCRITICAL_SECTION) { ++moded.holds; }
void WINAPI moded_release(LPCRITICAL_SECTION) { --moded.holds; }

// Puts the moded console in the table of system calls, and the console events' lock that
// counts its holds.
void use_moded_console() {
    system_calls.get_console_mode = moded_get;
    system_calls.set_console_mode = moded_set;
    system_calls.read_console = moded_read;
    system_calls.enter_critical_section = moded_hold;
    system_calls.leave_critical_section = moded_release;
    system_calls.create_file = moded_open;
    system_calls.close_handle = moded_close;
}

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
    FakeSystemCalls fakes;
    use_moded_console();
    for (const Row& row : rows) {
        moded = {};
        moded.mode = row.found;
        DWORD got = 7;
        wchar_t units[4];
        ::SetLastError(ERROR_SUCCESS);
        BOOL ok = read_in_reading_mode(nullptr, units, 4, &got);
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
    FakeSystemCalls fakes;
    use_moded_console();
    for (const Row& row : rows) {
        moded = {};
        moded.mode = row.found;
        moded.get_fails = row.get_fails;
        moded.set_fails = row.set_fails;
        moded.event_during_read = row.event;
        DWORD got = 0;
        wchar_t units[4];
        read_in_reading_mode(nullptr, units, 4, &got);
        EXPECT_EQ(moded.log, row.log) << row.case_name;
        EXPECT_EQ(moded.mode, row.found) << row.case_name;
        give_back_console_mode();
        EXPECT_EQ(moded.log, row.log) << row.case_name << ": nothing is left lent";
    }
}

// A console input opened for reading only (as a parent may hand it) can tell its mode but not
// take one: the mode is lent through CONIN$ opened for writing, given back there, and that
// handle closed after the read. Where CONIN$ cannot help, the read is made as it comes.
TEST(ConsoleMode, AnInputThatCannotTakeAModeIsModedThroughTheConsolesInput) {
    constexpr DWORD kNeeded = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    constexpr DWORD kFound = ENABLE_PROCESSED_INPUT | ENABLE_INSERT_MODE;
    struct Row {
        const char* case_name;
        bool conin_opens;
        bool conin_takes_mode;
        std::vector<long long> log;
        std::vector<HANDLE> closed;
    };
    const Row rows[] = {
        {"CONIN$ takes it",
         true,
         true,
         {kNeeded | ENABLE_INSERT_MODE, -1, kFound},
         {kConsoleInput}},
        {"CONIN$ not opened", false, true, {-1}, {}},
        {"CONIN$ takes no mode either", true, false, {-1}, {kConsoleInput}},
    };
    FakeSystemCalls fakes;
    use_moded_console();
    for (const Row& row : rows) {
        moded = {};
        moded.mode = kFound;
        moded.read_only = true;
        moded.conin_opens = row.conin_opens;
        moded.conin_takes_mode = row.conin_takes_mode;
        DWORD got = 0;
        wchar_t units[4];
        read_in_reading_mode(nullptr, units, 4, &got);
        EXPECT_EQ(moded.log, row.log) << row.case_name;
        EXPECT_EQ(moded.mode, kFound) << row.case_name;
        for (HANDLE set_on : moded.set_on) EXPECT_EQ(set_on, kConsoleInput) << row.case_name;
        EXPECT_EQ(moded.closed, row.closed) << row.case_name;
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

BOOL WINAPI scripted_write(HANDLE handle, const VOID* text, DWORD count, LPDWORD put, LPVOID) {
    auto& screen = *static_cast<ScriptedScreen*>(handle);
    const auto* units = static_cast<const wchar_t*>(text);
    DWORD taken = static_cast<DWORD>(std::min<std::size_t>(count, screen.takes));
    screen.takes -= taken;
    screen.chunks.emplace_back(units, taken);
    *put = taken;
    return taken == count || taken != 0 ? TRUE : FALSE;
}

TEST(ShownText, ChunksNeverCutACharacter) {
    FakeSystemCalls fakes;
    system_calls.write_console = scripted_write;
    std::wstring text;
    for (std::size_t before : {kConsoleWriteUnits - 1, kConsoleWriteUnits - 2}) {
        text = std::wstring(before, L'a') + L"\U0001F600b" + std::wstring(before, L'c') +
               L"\U0001F600";
        std::string bytes = wide_to_utf8(text);
        ScriptedScreen screen;
        std::size_t written = 0;
        EXPECT_TRUE(write_console(&screen, bytes.data(), bytes.size(), &written));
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
    FakeSystemCalls fakes;
    system_calls.write_console = scripted_write;
    for (Row row : {Row{0, 0}, Row{1, 1}, Row{2, 3}, Row{3, 3}, Row{4, 7}}) {
        ScriptedScreen screen;
        screen.takes = row.takes;
        std::size_t written = 99;
        EXPECT_FALSE(write_console(&screen, bytes.data(), bytes.size(), &written));
        EXPECT_EQ(written, row.written) << row.takes;
    }
}

// A console that takes nothing and says it succeeded: a failure, never a loop.
TEST(ShownText, AConsoleThatTakesNothingIsAFailure) {
    FakeSystemCalls fakes;
    system_calls.write_console = [](HANDLE, const VOID*, DWORD, LPDWORD put, LPVOID) -> BOOL {
        *put = 0;
        return TRUE;
    };
    ::SetLastError(ERROR_SUCCESS);
    std::size_t written = 99;
    EXPECT_FALSE(write_console(nullptr, "abc", 3, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
}

// Bytes that are no UTF-8 show as the characters of their numbers, each alone; the rest of
// the text shows as UTF-8.
TEST(ShownText, BytesThatAreNoUtf8ShowAsTheirNumbers) {
    const std::string bytes =
        "\xFF"
        "a\xC3\xA9\xC3"
        "b\xED\xA0\x80";
    FakeSystemCalls fakes;
    system_calls.write_console = scripted_write;
    ScriptedScreen screen;
    EXPECT_TRUE(write_console(&screen, bytes.data(), bytes.size(), nullptr));
    ASSERT_EQ(screen.chunks.size(), 1u);
    EXPECT_EQ(screen.chunks[0], std::wstring(L"\u00ff"
                                             L"a\u00e9\u00c3"
                                             L"b\xD800"));
}

}  // namespace
