// Windows: the program at a console. Names typed there (UTF-16 to the system, as long as a
// path may be) or piped in the console's code page, the closing prompt taking the whole line
// typed, a failure that waits for Enter only on a console of relabel's own, Ctrl-C and
// Ctrl-Break at every prompt and while the last pass waits for input, and the libraries it
// loads. Needs a console: the test run gives this program one (see tests/CMakeLists.txt), and
// the program it starts shares it.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dialogue.h"
#include "labelled_listing.h"
#include "run_program.h"
#include "run_program_win32.h"
#include "wide_text_win32.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kControlCExit = 0xC000013Au;                       // STATUS_CONTROL_C_EXIT
const std::string kWholeDialogue = kGiveInput + kGiveOutput + kDone;  // names typed, success

const std::string kCompleted = "\tJMP\tL00000\r\n\tNOP\r\n";

// Puts `text` into the console's input as keys pressed and released, CR as Enter.
void type_at_console(const std::wstring& text) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    for (wchar_t c : text) {
        INPUT_RECORD keys[2]{};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.uChar.UnicodeChar = c;
            keys[i].Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        }
        DWORD written = 0;
        ::WriteConsoleInputW(input, keys, 2, &written);
    }
}

// What is still typed at the console, up to a line, for whoever reads it next.
std::wstring left_at_console() {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    wchar_t rest[64];
    DWORD got = 0;
    DWORD events = 0;
    ::GetNumberOfConsoleInputEvents(input, &events);
    if (events != 0) ::ReadConsoleW(input, rest, 64, &got, nullptr);
    return {rest, got};
}

// The test lives through the console events it sends to every process of its console. A
// handler, unlike ignoring Ctrl-C, is not inherited by the programs it starts.
BOOL WINAPI survive(DWORD) { return TRUE; }

void survive_console_events() {
    static bool installed = ::SetConsoleCtrlHandler(survive, TRUE) != 0;
    ASSERT_TRUE(installed);
}

// Waits until the program has shown `text` last; false after 20 seconds.
bool wait_for_prompt(const Started& started, const std::string& text) {
    for (int waited = 0; waited < 4000; ++waited) {
        if (read_file(started.capture / "stdout").ends_with(text)) return true;
        ::Sleep(5);
    }
    return false;
}

// Starts the program on the test's console, reading what is typed there.
Started start_at_console(const fs::path& directory, std::vector<std::string> arguments) {
    ::FlushConsoleInputBuffer(::GetStdHandle(STD_INPUT_HANDLE));
    Launch launch = launch_in(directory, std::move(arguments));
    launch.console_input = true;
    return start_program(launch);
}

// A name typed at the console may hold any character; the closing prompt takes the whole line
// typed before Enter and leaves the next line for whoever reads the console after it.
TEST(Console, TypedNamesAndTheClosingPromptTakeWholeLines) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    ASSERT_TRUE(::GetConsoleMode(input, &mode)) << "no console to type at";
    ::FlushConsoleInputBuffer(input);
    ScratchDirectory scratch;
    write_file(scratch.path / path_of("\u0416.lst"), kListing);
    type_at_console(L"\u0416.lst\rout.lst\ryes\rnext\r");
    Launch launch = launch_in(scratch.path, {});
    launch.console_input = true;
    Finished finished = wait_program(start_program(launch));
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_output, kGiveInput + kGiveOutput + kDone);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
    EXPECT_EQ(left_at_console(), L"next\r\n") << "only the line after the one that answered";
}

// Keeps the console's code pages as they were when the test began.
struct KeptCodePage {
    UINT code_page = ::GetConsoleCP();
    UINT output_code_page = ::GetConsoleOutputCP();
    ~KeptCodePage() {
        ::SetConsoleCP(code_page);
        ::SetConsoleOutputCP(output_code_page);
    }
};

// Names piped to relabel at a console are in the console's input code page when they are not
// UTF-8 (cmd.exe's echo sends them so): they are read in it and opened. Messages redirected to
// a file are in the console's output code page, which chcp sets with the input one, as `type`
// shows a file and PowerShell decodes a program's output: the names come back as piped.
TEST(Console, PipedNamesAreReadInTheConsolesCodePage) {
    struct Row {
        UINT code_page;
        std::string bytes;
        std::string name;
    };
    const Row rows[] = {
        {1252, "caf\xE9", "caf\u00e9"},
        {850, "caf\x82", "caf\u00e9"},
        {866, "\xAF\xE0\xA8\xA2\xA5\xE2", "\u043f\u0440\u0438\u0432\u0435\u0442"},
        {932, "\x93\xFA\x96\x7B", "\u65e5\u672c"},
    };
    KeptCodePage kept;
    for (const Row& row : rows) {
        ASSERT_TRUE(::SetConsoleCP(row.code_page)) << row.code_page;
        ASSERT_TRUE(::SetConsoleOutputCP(row.code_page)) << row.code_page;
        ScratchDirectory scratch;
        write_file(scratch.path / path_of(row.name + ".lst"), kListing);
        Launch launch = launch_in(scratch.path, {}, row.bytes + ".lst\n" + row.bytes + ".out\n\n");
        launch.same_console = true;
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.standard_output, kWholeDialogue) << row.code_page;
        EXPECT_EQ(finished.exit_status, 0) << row.code_page;
        EXPECT_EQ(read_file(scratch.path / path_of(row.name + ".out")), kRelabelled)
            << row.code_page;

        launch.standard_input = row.bytes + ".none\n";
        finished = run_program(launch);
        EXPECT_EQ(finished.standard_output, kGiveInput + cant_open(row.bytes + ".none"))
            << row.code_page;
        EXPECT_TRUE(finished.standard_error.starts_with("relabel: " + row.bytes + ".none: "))
            << row.code_page << finished.standard_error;
    }
}

// A failure at a console that others share (cmd.exe's, PowerShell's, a script's) ends at once,
// as it always did: the console stays open for its message. Enter typed after the name is left
// for whoever reads the console next.
TEST(Console, AFailureAtASharedConsoleDoesNotWait) {
    ScratchDirectory scratch;
    Started started = start_at_console(scratch.path, {});
    type_at_console(L"missing.lst\rnext\r");
    Finished finished = wait_program(started);
    EXPECT_EQ(finished.standard_output, kGiveInput + cant_open("missing.lst"));
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(left_at_console(), L"next\r\n") << "the line after the name is not taken";
}

// Leaves the test's console, so that a program made on it meanwhile finds itself alone there.
void leave_console() { ::FreeConsole(); }

// Comes back to the console of the running program `process`, with standard handles that a
// program started afterwards inherits; false when it is gone.
bool come_back_to_console(HANDLE process) {
    if (!::AttachConsole(::GetProcessId(process))) return false;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    for (auto [which, name] :
         {std::pair{STD_INPUT_HANDLE, L"CONIN$"}, std::pair{STD_OUTPUT_HANDLE, L"CONOUT$"}}) {
        HANDLE console =
            ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherited, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE || !::SetStdHandle(which, console)) return false;
    }
    return true;
}

// Alone on a console with a window, which closes with it (started from the desktop), relabel
// ends a failure with "Please press enter: " and waits for Enter there before its status.
// A Ctrl-Z typed for a name does not end that wait. Alone but with its input from a file, it
// has nobody to wait for. The test leaves the console
// while relabel is made and comes back to answer; under wine the console has a window. Run on
// its own, with its output in a file (see tests/CMakeLists.txt): after the last row, or when
// relabel does not wait, the console goes with relabel.
TEST(Console, AFailureAloneOnItsConsoleWaitsForEnter) {
    ScratchDirectory scratch;
    const std::string failed = input_file("missing.lst") + cant_open("missing.lst");
    ::FlushConsoleInputBuffer(::GetStdHandle(STD_INPUT_HANDLE));
    Launch launch = launch_in(scratch.path, {"missing.lst", "out.lst"});
    launch.console_input = true;
    GivenStart alone;
    alone.before_running = leave_console;
    Started started = start_program_with(launch, alone);
    bool shown = wait_for_prompt(started, kFailurePause);
    bool waiting = ::WaitForSingleObject(started.pid, 500) == WAIT_TIMEOUT;
    ASSERT_TRUE(come_back_to_console(started.pid)) << "relabel ended at once, with the console";
    type_at_console(L"\r");
    Finished finished = wait_program(started);
    EXPECT_TRUE(shown && waiting);
    EXPECT_EQ(finished.standard_output, failed + kFailurePause);
    EXPECT_EQ(finished.exit_status, 1);

    // A Ctrl-Z typed for the input's name (typed before relabel is made, while the test still
    // has the console) ends the names, not the console: the failure that follows still waits.
    ::FlushConsoleInputBuffer(::GetStdHandle(STD_INPUT_HANDLE));
    type_at_console(L"\x1a\r");
    Launch typed = launch_in(scratch.path, {});
    typed.console_input = true;
    started = start_program_with(typed, alone);
    shown = wait_for_prompt(started, kFailurePause);
    waiting = ::WaitForSingleObject(started.pid, 500) == WAIT_TIMEOUT;
    ASSERT_TRUE(come_back_to_console(started.pid)) << "after Ctrl-Z the failure did not wait";
    type_at_console(L"\r");
    finished = wait_program(started);
    EXPECT_TRUE(shown && waiting);
    EXPECT_TRUE(finished.standard_output.starts_with(kGiveInput)) << finished.standard_output;
    EXPECT_EQ(finished.exit_status, 1);

    launch.console_input = false;
    launch.same_console = true;
    finished = wait_program(start_program_with(launch, alone));
    EXPECT_EQ(finished.standard_output, failed);
    EXPECT_EQ(finished.exit_status, 1);
}

// Serves the listing through a named pipe, one connection a pass: whole for the first two
// passes, and for the third all but the end of its last line, which never comes. The next
// instance of the pipe is made as soon as one is taken, so each reopening finds one.
struct ListingPipe {
    std::wstring name;
    std::thread server;
    std::atomic<bool> stop{false};
    HANDLE held = INVALID_HANDLE_VALUE;

    explicit ListingPipe(std::wstring pipe_name) : name(std::move(pipe_name)) {
        HANDLE first = make_instance();
        server = std::thread([this, first] {
            HANDLE instance = first;
            for (int pass = 0; pass < 3 && instance != INVALID_HANDLE_VALUE; ++pass) {
                if (!::ConnectNamedPipe(instance, nullptr) &&
                    ::GetLastError() != ERROR_PIPE_CONNECTED)
                    return;
                HANDLE next = pass < 2 ? make_instance() : INVALID_HANDLE_VALUE;
                std::string bytes = pass < 2 ? kListing : kListing.substr(0, kListing.size() - 2);
                DWORD put = 0;
                ::WriteFile(instance, bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                            nullptr);
                if (pass < 2) {
                    ::FlushFileBuffers(instance);
                    ::CloseHandle(instance);
                } else {
                    held = instance;  // the last pass waits for the rest
                }
                instance = next;
            }
        });
    }
    ~ListingPipe() {
        server.join();
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    }
    HANDLE make_instance() {
        return ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                  PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
    }
};

TEST(Console, CtrlCKeepsTheCompletedLinesAndEndsAsCtrlCEnds) {
    ScratchDirectory scratch;
    std::wstring pipe = L"\\\\.\\pipe\\relabel-test-" + std::to_wstring(::GetCurrentProcessId());
    ListingPipe listing(pipe);
    std::string pipe_name(pipe.begin(), pipe.end());
    Launch launch = launch_in(scratch.path, {pipe_name, "out.lst"});
    launch.same_console = true;
    Started started = start_program(launch);
    ASSERT_TRUE(wait_for_file(scratch.path / "out.lst", kCompleted))
        << read_file(scratch.path / "out.lst");
    survive_console_events();
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    Finished finished = wait_program(started);
    EXPECT_EQ(static_cast<unsigned>(finished.exit_status), kControlCExit);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kCompleted);
}

// Ctrl-C or Ctrl-Break at any prompt ends the run as they end a console program, never as an
// end of the input ("Can't open file: ", status 1 or 2, or 0 at the closing prompt). On
// Windows the console also ends the pending read with nothing; wine leaves it pending.
void end_at_every_prompt(DWORD event) {
    struct Row {
        std::vector<std::string> arguments;
        std::string prompt;
        const char* output;  // what out.lst then holds; nullptr: it does not exist
    };
    const Row rows[] = {
        {{}, kGiveInput, nullptr},
        {{"in.lst"}, kGiveOutput, nullptr},
        {{"in.lst", "out.lst"}, kDone, kRelabelled.c_str()},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        Started started = start_at_console(scratch.path, row.arguments);
        ASSERT_TRUE(wait_for_prompt(started, row.prompt)) << row.prompt;
        ASSERT_TRUE(::GenerateConsoleCtrlEvent(event, 0));
        Finished finished = wait_program(started);
        EXPECT_EQ(static_cast<unsigned>(finished.exit_status), kControlCExit) << row.prompt;
        if (row.output != nullptr) {
            EXPECT_EQ(read_file(scratch.path / "out.lst"), row.output) << row.prompt;
        } else {
            EXPECT_FALSE(fs::exists(scratch.path / "out.lst")) << row.prompt;
        }
    }
}

TEST(Console, CtrlCAtEveryPromptEndsTheRun) {
    survive_console_events();
    end_at_every_prompt(CTRL_C_EVENT);
}

TEST(Console, CtrlBreakAtEveryPromptEndsTheRun) {
    survive_console_events();
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0))
        GTEST_SKIP() << "this console cannot send Ctrl-Break (wine)";
    end_at_every_prompt(CTRL_BREAK_EVENT);
}

// A program started with Ctrl-C ignored (the choice its parent passed on) goes on reading.
TEST(Console, IgnoredCtrlCLeavesThePromptWaiting) {
    survive_console_events();
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    Started started = start_at_console(scratch.path, {});
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ASSERT_TRUE(wait_for_prompt(started, kGiveInput));
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    ::Sleep(300);
    type_at_console(L"in.lst\rout.lst\r\r");
    Finished finished = wait_program(started);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_output, kWholeDialogue);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
}

// A typed name longer than 1,024 units, with a character beyond the Basic Multilingual Plane
// whose halves a read of 1,024 units would part, is read whole: the message shows it unharmed.
// (The seam's tests cut reads everywhere, at the program's own read size too; typing that
// many keys into wine's console takes minutes.)
TEST(Console, ALongTypedNameKeepsACharacterAtAReadsEnd) {
    const std::wstring name = std::wstring(1023, L'a') + L"\U0001F600.lst";
    KeptCodePage kept;  // the message goes to a file in the output code page: UTF-8 holds it
    ASSERT_TRUE(::SetConsoleOutputCP(CP_UTF8));
    ScratchDirectory scratch;
    Started started = start_at_console(scratch.path, {});
    type_at_console(name + L"\r");
    Finished finished = wait_program(started);
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_TRUE(finished.standard_output == kGiveInput + cant_open(wide_to_utf8(name)))
        << "the name shown differs";
}

// A console program that loads user32 or gdi32 is not told of logoff or shutdown: relabel
// loads neither, nor shell32, which loads both.
TEST(Console, LoadsNoLibraryThatHidesLogoffAndShutdown) {
    ScratchDirectory scratch;
    Started started = start_at_console(scratch.path, {});
    ASSERT_TRUE(wait_for_prompt(started, kGiveInput));
    HMODULE modules[256];
    DWORD bytes = 0;
    ASSERT_TRUE(::EnumProcessModules(started.pid, modules, sizeof modules, &bytes));
    std::vector<std::wstring> names;
    for (DWORD i = 0; i < bytes / sizeof(HMODULE) && i < 256; ++i) {
        wchar_t name[MAX_PATH];
        DWORD length = ::GetModuleBaseNameW(started.pid, modules[i], name, MAX_PATH);
        std::wstring lower(name, length);
        for (wchar_t& c : lower) c = static_cast<wchar_t>(::towlower(c));
        names.push_back(lower);
    }
    type_at_console(L"\r");
    wait_program(started);
    EXPECT_FALSE(names.empty());
    for (const wchar_t* hidden : {L"user32.dll", L"gdi32.dll", L"shell32.dll"})
        EXPECT_EQ(std::count(names.begin(), names.end(), hidden), 0) << wide_to_utf8(hidden);
}

}  // namespace
