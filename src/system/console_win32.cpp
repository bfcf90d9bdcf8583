#include "console_win32.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "exit_events_win32.h"
#include "system_calls_win32.h"
#include "wide_text_win32.h"

namespace {

// Standard input at a console; only the main thread reads it.
TypedText typed_text;

// Reads the next typed text into `typed`: 1 when there is some, 0 at the end, -1 on failure.
int read_more_typed(TypedText& typed, HANDLE console) {
    for (;;) {
        std::size_t kept = typed.carried != 0 ? 1 : 0;
        typed.units[0] = typed.carried;
        DWORD got = 0;
        ::SetLastError(ERROR_SUCCESS);  // a read that Ctrl-C ended succeeds, with this set
        BOOL ok = read_in_reading_mode(console, typed.units + kept, typed.read_units, &got);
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

}  // namespace

bool is_console(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        system_calls.get_file_type(handle) != FILE_TYPE_CHAR)
        return false;
    DWORD mode = 0;
    DWORD put = 0;
    return system_calls.get_console_mode(handle, &mode) ||
           system_calls.write_console(handle, L"", 0, &put, nullptr);
}

std::ptrdiff_t read_typed(TypedText& typed, HANDLE console, char* into, std::size_t capacity) {
    if (typed.start == typed.end) {
        int more = read_more_typed(typed, console);
        if (more <= 0) return more;
    }
    std::size_t count = std::min(capacity, typed.end - typed.start);
    std::memcpy(into, typed.bytes + typed.start, count);
    typed.start += count;
    return static_cast<std::ptrdiff_t>(count);
}

std::ptrdiff_t read_console(HANDLE console, char* into, std::size_t capacity) {
    return read_typed(typed_text, console, into, capacity);
}

DWORD reading_mode(DWORD found) {
    return (found | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT) &
           ~DWORD{ENABLE_VIRTUAL_TERMINAL_INPUT};
}

BOOL read_in_reading_mode(HANDLE console, wchar_t* units, DWORD room, DWORD* got) {
    const DWORD error = ::GetLastError();  // what the caller set for the read to leave or change
    DWORD found = 0;
    HANDLE opened = INVALID_HANDLE_VALUE;  // the console's input, opened to take the mode
    lock_exit_events();
    if (system_calls.get_console_mode(console, &found) && reading_mode(found) != found) {
        if (system_calls.set_console_mode(console, reading_mode(found))) {
            lend_console_mode(console, found);
        } else {
            // Setting a mode needs write access, which an input opened for reading only lacks:
            // the console's input buffer, opened anew, takes it for the same console.
            opened = system_calls.create_file(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, 0, nullptr);
            if (opened != INVALID_HANDLE_VALUE &&
                system_calls.set_console_mode(opened, reading_mode(found)))
                lend_console_mode(opened, found);
        }
    }
    unlock_exit_events();
    ::SetLastError(error);
    BOOL ok = system_calls.read_console(console, units, room, got, nullptr);
    const DWORD read_error = ::GetLastError();
    lock_exit_events();
    give_back_console_mode();
    unlock_exit_events();
    if (opened != INVALID_HANDLE_VALUE) system_calls.close_handle(opened);
    ::SetLastError(read_error);
    return ok;
}

bool write_console(HANDLE console, const char* bytes, std::size_t count, std::size_t* written) {
    wchar_t units[kConsoleWriteUnits];
    std::size_t done = 0;
    while (done != count) {
        std::size_t used = 0;
        std::size_t chunk =
            convert_for_showing(bytes + done, count - done, units, kConsoleWriteUnits, &used);
        DWORD put = 0;
        BOOL ok =
            system_calls.write_console(console, units, static_cast<DWORD>(chunk), &put, nullptr);
        done += put >= chunk ? used : bytes_shown_by(bytes + done, used, put);
        if (ok && put == 0) ::SetLastError(ERROR_WRITE_FAULT);  // taking nothing
        if (!ok || put == 0) break;
    }
    if (written != nullptr) *written = done;
    return done == count;
}

namespace {

// True when nobody can see this process's console or reach it. A console made without a window
// (CREATE_NO_WINDOW, as build tools and services start programs) shows nobody anything; a window
// made hidden (Start-Process -WindowStyle Hidden, a script's Run with 0) is a window all the same,
// so GetConsoleWindow is not null there, and only how the process was started tells. Session 0 has
// no desktop a user sees.
bool console_unseen() {
    if (system_calls.get_console_window() == nullptr) return true;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    system_calls.get_startup_info(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE)
        return true;
    DWORD session = 0;
    return !system_calls.process_id_to_session_id(::GetCurrentProcessId(), &session) ||
           session == 0;
}

}  // namespace

bool console_out_of_reach(HANDLE input) { return is_console(input) && console_unseen(); }

// A console started for relabel alone (a double-click in Explorer) lists one process: relabel.
// From cmd.exe or PowerShell the shell is listed too, and with more processes than the list
// holds the count is the room needed; with no console at all it is 0. A standard input that
// is not the console could not be answered there.
bool pause_can_be_answered(HANDLE input) {
    DWORD processes[2];
    return system_calls.get_console_process_list(processes,
                                                 static_cast<DWORD>(std::size(processes))) == 1 &&
           is_console(input) && !console_unseen();
}
