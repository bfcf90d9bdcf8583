// Starting relabel on Windows with standard handles a test makes itself: a message-mode pipe,
// none at all, or a number that reaches nothing.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>

#include "run_program.h"

// Standard handles to start relabel with instead of those start_program makes, each taken as
// given (null, or any number) and left open for the caller to close.
struct GivenHandles {
    std::optional<HANDLE> input;
    std::optional<HANDLE> output;
};

// Starts relabel as start_program does, with the given standard handles in place of its own.
Started start_program_with(const Launch& launch, const GivenHandles& given);
