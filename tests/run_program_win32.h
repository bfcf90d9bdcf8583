// Starting relabel on Windows with standard handles a test makes itself (a message-mode pipe,
// none at all, or a number that reaches nothing), with no console or the test's own, and with a
// step of the test's between its making and its running.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>

#include "run_program.h"

// What to start relabel with instead of what start_program gives it. Standard handles are taken
// as given (null, or any number) and left open for the caller to close.
struct GivenStart {
    std::optional<HANDLE> input;
    std::optional<HANDLE> output;
    std::optional<DWORD> console;        // CreateProcessW's console flags: 0 for the test's own
                                         // console, DETACHED_PROCESS for none
    void (*before_running)() = nullptr;  // called once relabel is made, before it runs
    bool console_streams = false;        // the standard handles of relabel's console, not the
                                         // test's files (nothing is captured)
};

// Starts relabel as start_program does, with what is given in place of its own.
Started start_program_with(const Launch& launch, const GivenStart& given);
