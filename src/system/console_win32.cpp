// The console on Windows: ReadConsoleW and WriteConsoleW in UTF-16 from fixed buffers, the
// input mode lent to each read and given back, and who can see the console.
#include "console_win32.h"

#include <algorithm>
#include <cstring>

#include "files_win32.h"
#include "system_io.h"
#include "wide_text_win32.h"

namespace {

DWORD file_type_of(void* handle) { return ::GetFileType(static_cast<HANDLE>(handle)); }

BOOL console_mode_of(void* handle, DWORD* mode) {
    return ::GetConsoleMode(static_cast<HANDLE>(handle), mode);
}

BOOL set_console_mode(void* console, DWORD mode) {
    return ::SetConsoleMode(static_cast<HANDLE>(console), mode);
}

BOOL read_console_units(void* console, wchar_t* units, DWORD room, DWORD* got) {
    return ::ReadConsoleW(static_cast<HANDLE>(console), units, room, got, nullptr);
}

BOOL write_console_units(void* console, const wchar_t* units, DWORD count, DWORD* put) {
    return ::WriteConsoleW(static_cast<HANDLE>(console), units, count, put, nullptr);
}

// The input mode of the console standard input reads, while a read has it in reading_mode.
LentMode lent_mode;

// A console read in the mode relabel's reads need, whatever mode the console was left in.
BOOL read_console_lines(void* console, wchar_t* units, DWORD room, DWORD* got) {
    return read_in_reading_mode({console_mode_of, set_console_mode, read_console_units,
                                 hold_exit_events, release_exit_events},
                                lent_mode, console, units, room, got);
}

// Standard input at a console; only the main thread reads it.
TypedText typed_text;

// Reads the next typed text into `typed`: 1 when there is some, 0 at the end, -1 on failure.
int read_more_typed(TypedText& typed, ReadConsoleStep read, void* context) {
    for (;;) {
        std::size_t kept = typed.carried != 0 ? 1 : 0;
        typed.units[0] = typed.carried;
        DWORD got = 0;
        ::SetLastError(ERROR_SUCCESS);  // a read that Ctrl-C ended succeeds, with this set
        BOOL ok = read(context, typed.units + kept, typed.read_units, &got);
        DWORD error = ::GetLastError();
        if (got == 0 && error == ERROR_OPERATION_ABORTED) {
            ::Sleep(kInterruptedReadPause);
            continue;
        }
        if (got == 0 && !ok && error == ERROR_NOT_ENOUGH_MEMORY &&
            typed.read_units > kSmallestConsoleRead) {
            typed.read_units /= 2;
            continue;
        }
        if (got == 0 && (!ok || kept == 0)) return ok ? 0 : -1;
        std::size_t count = kept + got;
        // A high surrogate at the end waits for its low half, unless the input ended.
        typed.carried =
            got != 0 && is_high_surrogate(typed.units[count - 1]) ? typed.units[--count] : 0;
        typed.start = 0;
        typed.end = convert_wide(typed.units, count, typed.bytes);
        if (typed.end != 0) return 1;
    }
}

// A console started for relabel alone (a double-click in Explorer) lists one process: relabel.
// From cmd.exe or PowerShell the shell is listed too, and with more processes than the list
// holds the count is the room needed; with no console at all it is 0.
DWORD console_process_count() {
    DWORD processes[2];
    return ::GetConsoleProcessList(processes, 2);
}

bool input_is_console() { return is_console(handle_of(kStandardInput)); }

void startup_info_of(STARTUPINFOW* info) { ::GetStartupInfoW(info); }

BOOL session_of(DWORD* session) { return ::ProcessIdToSessionId(::GetCurrentProcessId(), session); }

}  // namespace

// ---- Telling a console

bool is_console_by(const ConsoleCalls& calls, void* handle) {
    if (calls.type(handle) != FILE_TYPE_CHAR) return false;
    DWORD mode = 0;
    DWORD put = 0;
    return calls.mode(handle, &mode) || calls.write(handle, L"", 0, &put);
}

bool is_console(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           is_console_by({file_type_of, console_mode_of, write_console_units}, handle);
}

bool console_has_window() { return ::GetConsoleWindow() != nullptr; }

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

// ---- Typed text

std::ptrdiff_t read_typed(TypedText& typed, ReadConsoleStep read, void* context, char* into,
                          std::size_t capacity) {
    if (typed.start == typed.end) {
        int more = read_more_typed(typed, read, context);
        if (more <= 0) return more;
    }
    std::size_t count = std::min(capacity, typed.end - typed.start);
    std::memcpy(into, typed.bytes + typed.start, count);
    typed.start += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t read_console(HANDLE console, char* into, std::size_t capacity) {
    return read_typed(typed_text, read_console_lines, console, into, capacity);
}

// ---- The input mode around each read

DWORD reading_mode(DWORD found) {
    return (found | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT) &
           ~DWORD{ENABLE_VIRTUAL_TERMINAL_INPUT};
}

BOOL read_in_reading_mode(const ModeCalls& calls, LentMode& lent, void* console, wchar_t* units,
                          DWORD room, DWORD* got) {
    const DWORD error = ::GetLastError();  // what the caller set for the read to leave or change
    DWORD found = 0;
    calls.hold();
    if (calls.get(console, &found) && reading_mode(found) != found &&
        calls.set(console, reading_mode(found))) {
        lent.console = console;
        lent.found = found;
        lent.lent.store(true, std::memory_order_release);
    }
    calls.release();
    ::SetLastError(error);
    BOOL ok = calls.read(console, units, room, got);
    const DWORD read_error = ::GetLastError();
    calls.hold();
    give_back_mode(calls.set, lent);
    calls.release();
    ::SetLastError(read_error);
    return ok;
}

void give_back_mode(BOOL (*set)(void* console, DWORD mode), LentMode& lent) {
    if (lent.lent.exchange(false, std::memory_order_acq_rel)) set(lent.console, lent.found);
}

void give_back_console_mode() { give_back_mode(set_console_mode, lent_mode); }

// ---- Shown text

bool write_shown(WriteConsoleStep write, void* context, const char* bytes, std::size_t count,
                 std::size_t* written) {
    wchar_t units[kConsoleWriteUnits];
    std::size_t done = 0;
    while (done != count) {
        std::size_t used = 0;
        std::size_t chunk =
            convert_for_showing(bytes + done, count - done, units, kConsoleWriteUnits, &used);
        DWORD put = 0;
        BOOL ok = write(context, units, static_cast<DWORD>(chunk), &put);
        done += put >= chunk ? used : bytes_shown_by(bytes + done, used, put);
        if (ok && put == 0) ::SetLastError(ERROR_WRITE_FAULT);  // taking nothing
        if (!ok || put == 0) break;
    }
    if (written != nullptr) *written = done;
    return done == count;
}

bool write_console(HANDLE console, const char* bytes, std::size_t count, std::size_t* written) {
    return write_shown(write_console_units, console, bytes, count, written);
}

// ---- A failure's pause

// A console made without a window (CREATE_NO_WINDOW, as build tools and services start
// programs) shows nobody anything; a window made hidden (Start-Process -WindowStyle Hidden, a
// script's Run with 0) is a window all the same, so GetConsoleWindow is not null there, and
// only how the process was started tells. Session 0 has no desktop a user sees. A standard
// input that is not the console could not be answered there.
bool pause_can_be_answered_by(const PauseCalls& calls) {
    if (calls.console_processes() != 1 || !calls.has_window() || !calls.input_is_console())
        return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    calls.startup(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE)
        return false;
    DWORD session = 0;
    return calls.session(&session) && session != 0;
}

bool console_is_ours_alone() {
    return pause_can_be_answered_by(
        {console_process_count, console_has_window, input_is_console, startup_info_of, session_of});
}
