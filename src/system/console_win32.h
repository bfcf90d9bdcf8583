// The console on Windows: telling one from other handles, typed text read as UTF-16 in the
// input mode that names and Enter need, text shown as UTF-16, and whether anybody can answer a
// pause there.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>

// The longest path Windows takes, in UTF-16 units.
inline constexpr DWORD kLongestPath = 32767;
// UTF-16 units asked for per console read: the longest path and the CR LF that ends the line,
// so that a typed name is never cut by the console's buffer.
inline constexpr DWORD kConsoleReadUnits = kLongestPath + 2;
// The fewest units a console read is retried with when the console lacks memory for more.
inline constexpr DWORD kSmallestConsoleRead = 1024;
// UTF-16 units per console write: small enough for any console's buffer.
inline constexpr std::size_t kConsoleWriteUnits = 4096;
// How long a console read that Ctrl-C or Ctrl-Break ended waits before reading again: the
// console event's handler, on a thread of its own, ends the process meanwhile.
inline constexpr DWORD kInterruptedReadPause = 100;  // milliseconds

// True when `handle` is a console's input or screen: a character device whose mode can be read
// (GetConsoleMode, which needs read access), or, for a screen opened for writing only, that
// takes a write of nothing. False for no handle at all.
bool is_console(HANDLE handle);

// Text typed at a console, read as UTF-16 lines and handed out as UTF-8 bytes.
struct TypedText {
    wchar_t units[kConsoleReadUnits + 1];  // one more for a carried high surrogate at the front
    char bytes[(kConsoleReadUnits + 1) * 3];
    std::size_t start = 0;  // [start, end) of `bytes` is read and not yet handed out
    std::size_t end = 0;
    wchar_t carried = 0;  // a high surrogate that ended the last read; its low half comes next
    DWORD read_units = kConsoleReadUnits;  // units asked for per read
};

// Hands out up to `capacity` bytes of the text typed at `console`, as UTF-8, each read in the
// reading mode: 0 at the end of the input, -1 on a failure. A read that Ctrl-C or Ctrl-Break
// ended is no end: it is read again after a pause. A surrogate pair cut by a read's end is kept
// whole. A console short of memory is asked for less, down to kSmallestConsoleRead.
std::ptrdiff_t read_typed(TypedText& typed, HANDLE console, char* into, std::size_t capacity);

// read_typed of the one TypedText that standard input, read on the main thread only, has.
std::ptrdiff_t read_console(HANDLE console, char* into, std::size_t capacity);

// The console input mode a read of names and Enter needs, from the mode found: whole lines
// that Enter ends (ENABLE_LINE_INPUT), shown as typed (ENABLE_ECHO_INPUT), Ctrl-C an interrupt
// and not a character (ENABLE_PROCESSED_INPUT), and keys read as keys rather than terminal
// sequences (no ENABLE_VIRTUAL_TERMINAL_INPUT); every other setting as found.
DWORD reading_mode(DWORD found);

// ReadConsoleW with the console in reading_mode for the read and in its mode as found
// afterwards, lent and given back under the exit events' lock (lend_console_mode), which the
// read itself never holds. A handle that cannot take a mode (opened for reading only) has it
// set through the console's input opened anew (CONIN$), closed after the read; a mode that
// cannot be read or set even so is left as it is. The read's
// result and the system's last error after it are the read's own.
BOOL read_in_reading_mode(HANDLE console, wchar_t* units, DWORD room, DWORD* got);

// Shows UTF-8 bytes at `console` with WriteConsoleW, in chunks that never cut a character: a
// byte that starts no UTF-8 character shows as the character of its number. `*written` (when
// given) is set to the bytes of the characters the console took; a console that takes nothing
// is a failure (ERROR_WRITE_FAULT). True when all were taken.
bool write_console(HANDLE console, const char* bytes, std::size_t count, std::size_t* written);

// True when `input` is a console that nobody can see or reach: made without a window, its
// window started hidden (SW_HIDE), or in session 0, where services and tasks run with no user
// logged on (a session that cannot be told counts as that one). Whatever waits for Enter
// typed there waits for ever.
bool console_out_of_reach(HANDLE input);

// True when the console was made for this process alone, is typed at (`input` is a console),
// and somebody can see and reach it (not console_out_of_reach).
bool pause_can_be_answered(HANDLE input);
