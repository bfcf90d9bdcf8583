// Windows: the program with what a user's Windows may hand it: arguments quoted by Windows'
// rules, names past MAX_PATH, an existing hidden output, a message-mode pipe as standard input,
// standard output that reaches nothing, a folder named, quoted names piped, a console without a
// window, and no console at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "dialogue.h"
#include "labelled_listing.h"
#include "run_program.h"
#include "run_program_win32.h"

namespace fs = std::filesystem;

namespace {

std::string given_names(const std::string& input, const std::string& output) {
    return input_file(input) + output_file(output);
}

// Arguments with blanks and backslashes, quoted as Windows programs quote them, arrive whole.
TEST(WindowsProgram, QuotedArgumentsArriveWhole) {
    ScratchDirectory scratch;
    fs::create_directory(scratch.path / "sub dir");
    write_file(scratch.path / "sub dir" / "in  1.lst", kListing);
    Finished finished =
        run_program(launch_in(scratch.path, {"sub dir\\in  1.lst", "sub dir\\out 1.lst"}, "\n"));
    EXPECT_EQ(finished.standard_output,
              given_names("sub dir\\in  1.lst", "sub dir\\out 1.lst") + kDone);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(read_file(scratch.path / "sub dir" / "out 1.lst"), kRelabelled);
}

// Names longer than MAX_PATH work on any Windows; another spelling of a long input is still
// the input.
TEST(WindowsProgram, NamesPastMaxPathWork) {
    ScratchDirectory scratch;
    std::string folder;
    for (char letter : {'a', 'b', 'c'}) folder += std::string(90, letter) + "\\";
    fs::create_directories(scratch.path / path_of(folder));
    write_file(scratch.path / path_of(folder + "in.lst"), kListing);
    const std::string input = folder + "in.lst";
    const std::string respelled = folder + "..\\" + std::string(90, 'c') + "\\.\\IN.LST";
    const std::string output = (scratch.path / path_of(folder + "out.lst")).string();
    ASSERT_GT(output.size(), 260u);
    Finished finished =
        run_program(launch_in(scratch.path, {input, respelled}, folder + "out.lst\n\n"));
    EXPECT_EQ(finished.standard_output, input_file(input) + kGiveOutput + kDone);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(read_file(scratch.path / path_of(folder + "in.lst")), kListing);
    EXPECT_EQ(read_file(scratch.path / path_of(folder + "out.lst")), kRelabelled);
}

// An existing hidden or system file as the output is rewritten and keeps its attributes.
TEST(WindowsProgram, AHiddenOrSystemOutputIsRewrittenAndStaysSo) {
    for (DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}}) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        write_file(scratch.path / "out.lst", std::string(10000, 'x'));
        ASSERT_TRUE(::SetFileAttributesW((scratch.path / "out.lst").c_str(), attributes));
        Finished finished = run_program(launch_in(scratch.path, {"in.lst", "out.lst"}, "\n"));
        EXPECT_EQ(finished.standard_output, given_names("in.lst", "out.lst") + kDone);
        EXPECT_EQ(finished.exit_status, 0);
        EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
        DWORD now = ::GetFileAttributesW((scratch.path / "out.lst").c_str());
        EXPECT_EQ(now & attributes, attributes);
        ::SetFileAttributesW((scratch.path / "out.lst").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A message-mode pipe hands a message longer than the read in parts, each with
// ERROR_MORE_DATA: that is text to read, not the end of the input; nor is a message of
// nothing, which reads as a success with nothing.
TEST(WindowsProgram, AMessageModePipeAsInputIsReadWhole) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    const std::wstring name =
        L"\\\\.\\pipe\\relabel-message-" + std::to_wstring(::GetCurrentProcessId());
    HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE client = ::CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(::SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
    const std::string typed = "in.lst\r\nout.lst\r\n\r\n";
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(server, "", 0, &put, nullptr));
    ASSERT_TRUE(::WriteFile(server, typed.data(), static_cast<DWORD>(typed.size()), &put, nullptr));

    GivenStart given;
    given.input = client;
    Started started = start_program_with(launch_in(scratch.path, {}), given);
    ::CloseHandle(client);
    Finished finished = wait_program(started);
    ::CloseHandle(server);
    EXPECT_EQ(finished.standard_output, kGiveInput + kGiveOutput + kDone);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
}

// The file standard output or standard input is redirected to, named as the output, is asked
// for again, however the shell that opened it shares it: shared for writing, relabel opens it
// and sees that it is that file; shared for reading only (cmd.exe's redirection), opening it
// for writing fails, and the file the name denotes is that file all the same.
TEST(WindowsProgram, TheFileOfAConsoleStreamNamedAsTheOutputIsAskedForAgain) {
    struct Row {
        const char* why;
        bool standard_output;  // else standard input
        DWORD share;
    };
    const Row rows[] = {
        {"standard output, shared for reading and writing", true,
         FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"standard output, shared for reading", true, FILE_SHARE_READ},
        {"standard input, shared for reading and writing", false,
         FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"standard input, shared for reading", false, FILE_SHARE_READ},
    };
    const std::string typed = "other.lst\n\n";
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        write_file(scratch.path / "console.txt", row.standard_output ? "" : typed);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE file = ::CreateFileW((scratch.path / "console.txt").c_str(),
                                    row.standard_output ? GENERIC_WRITE : GENERIC_READ, row.share,
                                    &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << row.why;
        GivenStart given;
        (row.standard_output ? given.output : given.input) = file;
        Finished finished = wait_program(
            start_program_with(launch_in(scratch.path, {"in.lst", "console.txt"}, typed), given));
        ::CloseHandle(file);
        std::string dialogue = given_names("in.lst", "console.txt");
        dialogue += kGiveOutput;
        dialogue += kDone;
        EXPECT_EQ(finished.exit_status, 0) << row.why << finished.standard_error;
        // What relabel said went to the file standard output goes to, and nothing else; the
        // file standard input reads is as it was.
        EXPECT_EQ(read_file(scratch.path / "console.txt"), row.standard_output ? dialogue : typed)
            << row.why;
        if (!row.standard_output) {
            EXPECT_EQ(finished.standard_output, dialogue) << row.why;
        }
        EXPECT_EQ(read_file(scratch.path / "other.lst"), kRelabelled) << row.why;
    }
}

// The input named as the output in another spelling, while another program holds the input
// without sharing writing (as an editor may, or a read-only file does), cannot be opened for
// writing, and is still the input: asked for again, not a failure to create it.
TEST(WindowsProgram, AnInputThatCannotBeWrittenIsStillTheInput) {
    ScratchDirectory scratch;
    const fs::path input = scratch.path / "in.lst";
    write_file(input, kListing);
    HANDLE held = ::CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Finished finished =
        run_program(launch_in(scratch.path, {"in.lst", "IN.LST"}, "sub\\..\\in.lst\nout.lst\n\n"));
    ::CloseHandle(held);
    EXPECT_EQ(finished.standard_output, input_file("in.lst") + kGiveOutput + kGiveOutput + kDone);
    EXPECT_EQ(finished.exit_status, 0) << finished.standard_error;
    EXPECT_EQ(read_file(input), kListing);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
}

// An output refused as the input is closed at once: while relabel asks for another name,
// other programs may write the input as before (relabel reads it sharing writing).
TEST(WindowsProgram, ARefusedOutputIsClosedAtOnce) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE keys = nullptr;  // relabel's standard input
    HANDLE keyboard = nullptr;
    ASSERT_TRUE(::CreatePipe(&keys, &keyboard, &inherit, 0));
    ::SetHandleInformation(keyboard, HANDLE_FLAG_INHERIT, 0);
    GivenStart given;
    given.input = keys;
    Started started = start_program_with(launch_in(scratch.path, {"in.lst", "IN.LST"}), given);
    ::CloseHandle(keys);
    bool asked = false;
    for (int waited = 0; waited < 4000 && !asked; ++waited) {
        asked = read_file(started.capture / "stdout").ends_with(kGiveOutput);
        ::Sleep(5);
    }
    HANDLE writer = ::CreateFileW((scratch.path / "in.lst").c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool writable = writer != INVALID_HANDLE_VALUE;
    if (writable) ::CloseHandle(writer);
    DWORD put = 0;
    ::WriteFile(keyboard, "out.lst\n\n", 9, &put, nullptr);
    ::CloseHandle(keyboard);
    Finished finished = wait_program(started);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(writable) << "the refused output is still open for writing";
    EXPECT_EQ(finished.exit_status, 0) << finished.standard_error;
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
}

// A named pipe as the output is opened once: a check that opened it by name first would take
// an instance of it, which a server that gives one instance would not give again.
TEST(WindowsProgram, ANamedPipeAsTheOutputIsOpenedOnce) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    const std::string name =
        R"(\\.\pipe\relabel-output-)" + std::to_string(::GetCurrentProcessId());
    const std::wstring wide_name(name.begin(), name.end());
    HANDLE server = ::CreateNamedPipeW(wide_name.c_str(), PIPE_ACCESS_INBOUND,
                                       PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::string received;
    std::thread reader([&] {  // the one client it serves, to its end
        if (!::ConnectNamedPipe(server, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED)
            return;
        char block[4096];
        DWORD got = 0;
        while (::ReadFile(server, block, sizeof block, &got, nullptr) && got != 0)
            received.append(block, got);
    });
    Finished finished = run_program(launch_in(scratch.path, {"in.lst", name}, "\n"));
    // A reader still waiting for its client gets one, so that it ends.
    HANDLE unblock =
        ::CreateFileW(wide_name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (unblock != INVALID_HANDLE_VALUE) ::CloseHandle(unblock);
    reader.join();
    ::CloseHandle(server);
    EXPECT_EQ(finished.standard_output, given_names("in.lst", name) + kDone);
    EXPECT_EQ(finished.exit_status, 0) << finished.standard_error;
    EXPECT_EQ(received, kRelabelled);
}

// Standard output given as a number that reaches nothing (a handle its parent closed):
// writing to it fails (status 4), and no file relabel opens takes its place, so the listing
// holds no console text. (Wine hands such a number over as no handle at all.)
TEST(WindowsProgram, StandardOutputThatReachesNothingIsAWriteErrorAndNoFile) {
    for (std::uintptr_t number : {std::uintptr_t{0x1234}, std::uintptr_t{0x7ffc}}) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        GivenStart given;
        given.output = reinterpret_cast<HANDLE>(number);
        Started started =
            start_program_with(launch_in(scratch.path, {"in.lst", "out.lst"}, "\n"), given);
        Finished finished = wait_program(started);
        EXPECT_EQ(finished.exit_status, 4) << number;
        EXPECT_TRUE(finished.standard_error.starts_with(cant_write("standard output") +
                                                        "relabel: standard output: "))
            << number << finished.standard_error;
        EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled) << number;
        EXPECT_EQ(read_file(scratch.path / "in.lst"), kListing) << number;
    }
}

// Started on a console of its own without a window (as build tools, editors and services start
// programs), with its input on that console, relabel ends at once, after a failure and after
// its closing prompt alike: nobody could see the message or press Enter there, and waiting
// would hang the run for ever.
TEST(WindowsProgram, OnAWindowlessConsoleNoEndingWaits) {
    struct Row {
        const char* input;
        int exit_status;
    };
    for (Row row : {Row{"missing.lst", 1}, Row{"in.lst", 0}}) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        GivenStart windowless;
        windowless.console_streams = true;
        Started started =
            start_program_with(launch_in(scratch.path, {row.input, "out.lst"}), windowless);
        bool ended = ::WaitForSingleObject(started.pid, 20000) == WAIT_OBJECT_0;
        if (!ended) ::TerminateProcess(started.pid, 99);
        Finished finished = wait_program(started);
        EXPECT_TRUE(ended) << row.input << ": it waited at a console nobody sees";
        EXPECT_EQ(finished.exit_status, row.exit_status) << row.input;
    }
}

// A folder named as the input or the output is said to be one, in the system's words or, where
// it has none (wine), in relabel's own: never as a bare number.
TEST(WindowsProgram, AFolderIsSaidToBeOne) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    fs::create_directory(scratch.path / "sub");
    for (const auto& [input, output] : {std::pair{"sub", "out.lst"}, std::pair{"in.lst", "sub"}}) {
        Finished finished = run_program(launch_in(scratch.path, {input, output}, "\n"));
        EXPECT_TRUE(finished.standard_error.starts_with("relabel: sub: "))
            << finished.standard_error;
        EXPECT_EQ(finished.standard_error.find("error 336"), std::string::npos)
            << finished.standard_error;
    }
}

// Names piped with quotes around them, inside them (two copied paths joined) and blanks
// around the quotes name the files without the quotes and those blanks.
TEST(WindowsProgram, QuotesInPipedNamesGo) {
    ScratchDirectory scratch;
    fs::create_directory(scratch.path / "My Listings");
    write_file(scratch.path / "My Listings" / "prog 1.lst", kListing);
    Finished finished = run_program(
        launch_in(scratch.path, {}, "\"My Listings\"\\\"prog 1.lst\"\n  \"out 1.lst\" \n\n"));
    EXPECT_EQ(finished.standard_output, kGiveInput + kGiveOutput + kDone);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(read_file(scratch.path / "out 1.lst"), kRelabelled);
}

// The bytes of `name` in the system's ANSI code page, as programs without relabel's UTF-8
// manifest write it; empty when that code page cannot hold it.
std::string in_ansi_code_page(const std::wstring& name) {
    BOOL lost = FALSE;
    const int units = static_cast<int>(name.size());
    int size = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), units, nullptr, 0,
                                     nullptr, &lost);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.data(), units, bytes.data(), size,
                          nullptr, &lost);
    return lost ? std::string() : bytes;
}

// Started with no console (as a service or a scheduled task may start it), or on a console made
// without a window (as build tools and editors start programs), whose OEM code page nobody
// typed in, relabel reads piped names that are not UTF-8 in the system's ANSI code page, not
// in that OEM one nor in the UTF-8 code page its manifest gives the process. A failure there
// ends at once: there is nobody to wait for.
TEST(WindowsProgram, WithoutAConsoleWindowPipedNamesAreInTheAnsiCodePage) {
    const std::string input = in_ansi_code_page(L"caf\u00e9.lst");
    const std::string output = in_ansi_code_page(L"\u00fc.lst");
    const std::string missing = in_ansi_code_page(L"\u00e9t\u00e9.lst");
    if (input.empty() || output.empty() || missing.empty())
        GTEST_SKIP() << "the system's ANSI code page has no e-acute or u-umlaut";
    const std::string names = input + "\n" + output + "\n\n";
    const std::string missing_name = missing + "\n\n";
    const std::string dialogue = kGiveInput + kGiveOutput + kDone;
    for (DWORD console : {DWORD{DETACHED_PROCESS}, DWORD{CREATE_NO_WINDOW}}) {
        SCOPED_TRACE(console == DETACHED_PROCESS ? "no console" : "a console without a window");
        ScratchDirectory scratch;
        write_file(scratch.path / path_of("caf\u00e9.lst"), kListing);
        GivenStart given;
        given.console = console;
        Finished finished =
            wait_program(start_program_with(launch_in(scratch.path, {}, names), given));
        EXPECT_EQ(finished.standard_output, dialogue);
        EXPECT_EQ(finished.exit_status, 0);
        EXPECT_EQ(read_file(scratch.path / path_of("\u00fc.lst")), kRelabelled);

        finished =
            wait_program(start_program_with(launch_in(scratch.path, {}, missing_name), given));
        // Messages are in the code page the names came in; with no console, UTF-8.
        const std::string shown = console == DETACHED_PROCESS ? "\u00e9t\u00e9.lst" : missing;
        EXPECT_EQ(finished.standard_output, kGiveInput + cant_open(shown));
        EXPECT_EQ(finished.exit_status, 1);
        EXPECT_TRUE(finished.standard_error.starts_with("relabel: " + shown + ": "))
            << finished.standard_error;
    }
}

}  // namespace
