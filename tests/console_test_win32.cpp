// Windows: the program at a console. Names typed there (UTF-16 to the system), the closing
// prompt taking the whole line typed, and a Ctrl-C while the last pass waits for input. Needs
// a console: the test run gives this program one (see tests/CMakeLists.txt), and the program
// it starts shares it.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "labelled_listing.h"
#include "run_program.h"

namespace {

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
    EXPECT_EQ(finished.standard_output,
              "Give input name: Give output name: Succes. Please press enter: ");
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
    wchar_t rest[64];
    DWORD got = 0;
    DWORD events = 0;
    ::GetNumberOfConsoleInputEvents(input, &events);
    if (events != 0) ::ReadConsoleW(input, rest, 64, &got, nullptr);
    EXPECT_EQ(std::wstring(rest, got), L"next\r\n") << "only the line after the one that answered";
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
    // The test itself ignores the event it sends to every process of its console; the program,
    // started before, does not inherit that.
    ::SetConsoleCtrlHandler(nullptr, TRUE);
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    Finished finished = wait_program(started);
    EXPECT_EQ(static_cast<unsigned>(finished.exit_status), 0xC000013Au);  // STATUS_CONTROL_C_EXIT
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kCompleted);
}

}  // namespace
