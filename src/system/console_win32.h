// The console on Windows: telling one from other handles, typed text read as UTF-16 in the
// input mode that names and Enter need, text shown as UTF-16, and whether anybody can answer a
// pause there. Each part takes the console calls it makes passed in, so that a test can stand
// in for a console.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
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

// ---- Telling a console

// A console write of `count` units, the count taken in `*put`; FALSE on failure.
using WriteConsoleStep = BOOL (*)(void* context, const wchar_t* units, DWORD count, DWORD* put);

// The calls that tell a console: the handle's type (GetFileType), its mode (GetConsoleMode,
// which needs read access) and a write of nothing (WriteConsoleW, which needs write access).
struct ConsoleCalls {
    DWORD (*type)(void* handle);
    BOOL (*mode)(void* handle, DWORD* mode);
    WriteConsoleStep write;
};

// True when `handle` is a console's input or screen: a character device whose mode can be
// read, or, for a screen opened for writing only, that takes a write of nothing.
bool is_console_by(const ConsoleCalls& calls, void* handle);

// is_console_by with the system's calls; false for no handle at all.
bool is_console(HANDLE handle);

// True when the console has a window (GetConsoleWindow is not null).
bool console_has_window();

// ---- Typed text

// Text typed at a console, read as UTF-16 lines and handed out as UTF-8 bytes.
struct TypedText {
    wchar_t units[kConsoleReadUnits + 1];  // one more for a carried high surrogate at the front
    char bytes[(kConsoleReadUnits + 1) * 3];
    std::size_t start = 0;  // [start, end) of `bytes` is read and not yet handed out
    std::size_t end = 0;
    wchar_t carried = 0;  // a high surrogate that ended the last read; its low half comes next
    DWORD read_units = kConsoleReadUnits;  // units asked for per read
};

// A console read: up to `room` units into `units`, the count in `*got`; FALSE on failure. The
// system's last error tells why, also when it succeeds with nothing.
using ReadConsoleStep = BOOL (*)(void* context, wchar_t* units, DWORD room, DWORD* got);

// Hands out up to `capacity` bytes of typed text as UTF-8: 0 at the end of the input, -1 on a
// failure. A read that Ctrl-C or Ctrl-Break ended is no end: it is read again after a pause. A
// surrogate pair cut by a read's end is kept whole.
std::ptrdiff_t read_typed(TypedText& typed, ReadConsoleStep read, void* context, char* into,
                          std::size_t capacity);

// read_typed of the text typed at `console` (standard input), each read in the reading mode.
std::ptrdiff_t read_console(HANDLE console, char* into, std::size_t capacity);

// ---- The input mode around each read

// The console input mode a read of names and Enter needs, from the mode found: whole lines
// that Enter ends (ENABLE_LINE_INPUT), shown as typed (ENABLE_ECHO_INPUT), Ctrl-C an interrupt
// and not a character (ENABLE_PROCESSED_INPUT), and keys read as keys rather than terminal
// sequences (no ENABLE_VIRTUAL_TERMINAL_INPUT); every other setting as found.
DWORD reading_mode(DWORD found);

// The console's input mode as found, while a read has another: whoever ends first gives it
// back, the read or a console event's handler ending the run meanwhile, and only once.
struct LentMode {
    void* console = nullptr;
    DWORD found = 0;
    std::atomic<bool> lent{false};
};

// The calls behind a read in the reading mode: GetConsoleMode, SetConsoleMode, the read, and
// the hold on console events (hold_exit_events) that lending and giving back are made under,
// so that an event's handler never finds the mode half lent or half given back.
struct ModeCalls {
    BOOL (*get)(void* console, DWORD* mode);
    BOOL (*set)(void* console, DWORD mode);
    ReadConsoleStep read;
    void (*hold)();
    void (*release)();
};

// Reads as `calls.read` does, with the console in reading_mode for the read and in its mode as
// found afterwards; a mode that cannot be read or set is left as it is. The read's result and
// the system's last error after it are the read's own.
BOOL read_in_reading_mode(const ModeCalls& calls, LentMode& lent, void* console, wchar_t* units,
                          DWORD room, DWORD* got);

// Gives the console its mode as found back, when a read still has it lent. For a console
// event's handler, which holds the console events already.
void give_back_mode(BOOL (*set)(void* console, DWORD mode), LentMode& lent);

// give_back_mode for the console standard input reads, with SetConsoleMode.
void give_back_console_mode();

// ---- Shown text

// Shows UTF-8 bytes at a console in chunks that never cut a character; `*written` is set to
// the bytes of the characters the console took. True when all were taken.
bool write_shown(WriteConsoleStep write, void* context, const char* bytes, std::size_t count,
                 std::size_t* written);

// write_shown at `console` with WriteConsoleW.
bool write_console(HANDLE console, const char* bytes, std::size_t count, std::size_t* written);

// ---- A failure's pause

// The calls that tell whether anybody can see a console and answer a pause there: the
// processes on it (GetConsoleProcessList with room for two), whether it has a window
// (GetConsoleWindow is not null), whether standard input is typed there, how this process was
// started (GetStartupInfoW), and its session (ProcessIdToSessionId; FALSE when not told).
struct PauseCalls {
    DWORD (*console_processes)();
    bool (*has_window)();
    bool (*input_is_console)();
    void (*startup)(STARTUPINFOW* info);
    BOOL (*session)(DWORD* session);
};

// True when the console was made for this process alone, has a window that was not started
// hidden (SW_HIDE), is typed at, and a person can reach it: not session 0, where services and
// tasks run with no user logged on. A session that cannot be told allows no pause.
bool pause_can_be_answered_by(const PauseCalls& calls);
