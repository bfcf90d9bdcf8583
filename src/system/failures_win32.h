// Why a call of the Windows layer failed: the system's code, noted for last_failure by
// whichever part failed, and the system's words for it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory.", which
// MinGW's headers lack.
inline constexpr DWORD kNotForAFolder = 336;

// Notes `code` as why the call that just failed did, for last_failure. Allocates nothing and
// takes no lock: a console event's action may fail too.
void note_failure(DWORD code);

// Notes `code` as why the call that just failed did, and returns `result` for it to pass on.
template <typename Result>
Result failed_with(DWORD code, Result result) {
    note_failure(code);
    return result;
}

// Returns the length of the system's words for a failure, [words, words + length) as
// FormatMessageW gives them, without the line end and blanks they end in.
DWORD without_line_end(const wchar_t* words, DWORD length);
