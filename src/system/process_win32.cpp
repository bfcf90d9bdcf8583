// The process on Windows: made ready at its start (standard handles that reach nothing given
// the null device, console events watched), and hinted about memory.
#include "system_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <initializer_list>

#include "exit_events_win32.h"

namespace {

// True when `handle` is a standard handle that reaches nothing: none given, or a number left
// from a handle its parent closed, which a file this process opens could take.
bool reaches_nothing(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    ::SetLastError(ERROR_SUCCESS);
    return ::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS;
}

}  // namespace

bool prepare_process() {
    // A standard stream that reaches nothing gets the null device, read-only, as on POSIX: a
    // read ends at once, a write fails, and no file opened later can take its number.
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        if (!reaches_nothing(::GetStdHandle(which))) continue;
        HANDLE null_device = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (null_device == INVALID_HANDLE_VALUE || !::SetStdHandle(which, null_device))
            return false;
    }
    // From the first prompt on, Ctrl-C ends the run by the handler; an inherited choice to
    // ignore Ctrl-C is kept by the system, which then calls no handler for it.
    watch_console_events();
    return true;
}

// Large pages need a privilege that ordinary users lack; the hint is not taken here.
void advise_huge_pages(void*, std::size_t) {}
