// The parts of system_io_win32.cpp, the contract kept on Windows, that its tests call alone.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>

// What a file read gives the layer above: the bytes read, 0 at the end, -1 on a failure. A
// message-mode pipe's longer message (ERROR_MORE_DATA) is data; a closed pipe is the end.
std::ptrdiff_t file_read_result(BOOL ok, DWORD got, DWORD error);

// Reads up to `capacity` bytes of `file` with ReadFile: the bytes read, 0 at the end, -1 on a
// failure, as file_read_result says. Only its other end closing it ends a pipe: a read there
// that succeeds with nothing (an empty message, or a write of nothing) while the pipe is still
// open (PeekNamedPipe succeeds) is read again.
std::ptrdiff_t read_file_bytes(HANDLE file, char* into, std::size_t capacity);

// Returns the length of the system's words for a failure, [words, words + length) as
// FormatMessageW gives them, without the line end and blanks they end in.
DWORD without_line_end(const wchar_t* words, DWORD length);
