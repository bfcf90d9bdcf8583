#include "system_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <io.h>
#include <shellapi.h>

#include <fcntl.h>
#include <atomic>
#include <cstdint>

// The C runtime would otherwise expand wildcards in the arguments before main; relabel takes
// its arguments as written, and reads them from the wide command line anyway.
extern "C" {
int _dowildcard = 0;
}

namespace {

// Names inside relabel are UTF-8; the system takes them as UTF-16. An empty result with a
// nonempty input means the bytes were not valid UTF-8.
std::wstring to_wide(std::string_view text) {
    if (text.empty()) return {};
    int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                     static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          wide.data(), size);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                          nullptr, nullptr);
    return text;
}

HANDLE handle_of(int fd) {
    switch (fd) {
        case kStandardInput:
            return ::GetStdHandle(STD_INPUT_HANDLE);
        case kStandardOutput:
            return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case kStandardError:
            return ::GetStdHandle(STD_ERROR_HANDLE);
        default:
            return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    }
}

bool is_console(HANDLE handle) {
    DWORD mode;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// A descriptor for a handle, so that the layer above sees numbers as on every system; the C
// runtime only keeps the pair, and binary mode means it never touches the bytes.
int descriptor_of(HANDLE handle, int flags) {
    if (handle == INVALID_HANDLE_VALUE) return -1;
    int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) ::CloseHandle(handle);
    return fd;
}

// Text typed at the console arrives as UTF-16 lines; it is handed out as UTF-8 bytes.
std::string console_pending;
std::size_t console_taken = 0;

std::ptrdiff_t read_console(HANDLE handle, char* into, std::size_t capacity) {
    while (console_taken == console_pending.size()) {
        wchar_t typed[1024];
        DWORD got = 0;
        if (!::ReadConsoleW(handle, typed, 1024, &got, nullptr)) return -1;
        if (got == 0) return 0;
        console_pending = to_utf8(std::wstring_view(typed, got));
        console_taken = 0;
    }
    std::size_t count = std::min(capacity, console_pending.size() - console_taken);
    console_pending.copy(into, count, console_taken);
    console_taken += count;
    return static_cast<std::ptrdiff_t>(count);
}

bool write_console(HANDLE handle, const char* bytes, std::size_t count) {
    std::wstring wide = to_wide(std::string_view(bytes, count));
    if (wide.empty()) {  // not valid UTF-8: each byte shown as the character of that number
        for (std::size_t i = 0; i < count; ++i)
            wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i])));
    }
    for (std::size_t at = 0; at < wide.size();) {
        DWORD put = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 16384));
        if (!::WriteConsoleW(handle, wide.data() + at, chunk, &put, nullptr) || put == 0)
            return false;
        at += put;
    }
    return true;
}

// Held by every flush of the output and by the handler of a console event, which runs on a
// thread of its own: the handler never sees a half-written buffer, nor writes lines twice.
struct ExitLock {
    CRITICAL_SECTION section;
    ExitLock() { ::InitializeCriticalSection(&section); }
};
ExitLock exit_lock;

std::atomic<ExitAction> exit_action{nullptr};
std::atomic<void*> exit_argument{nullptr};
bool handler_installed = false;

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    ExitAction action = exit_action.load();
    if (action == nullptr) return FALSE;  // the system's own handling: the process ends
    ::EnterCriticalSection(&exit_lock.section);
    action(exit_argument.load());
    // Ends as a console program ends on that event; the lock stays held, so the main thread
    // writes nothing more.
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

std::vector<std::string> command_line_arguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(to_utf8(words[i]));
    ::LocalFree(words);
    return arguments;
}

// New files never take the standard handles' places on this system: nothing to occupy.
bool prepare_process() { return true; }

int open_for_reading(const std::string& name) {
    std::wstring wide = to_wide(name);
    if (wide.empty()) return -1;
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return descriptor_of(file, _O_RDONLY);
}

int open_for_writing(const std::string& name) {
    std::wstring wide = to_wide(name);
    if (wide.empty()) return -1;
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return descriptor_of(file, _O_WRONLY);
}

bool close_file(int fd) { return ::_close(fd) == 0; }

bool names_same_file(int fd, const std::string& name) {
    std::wstring wide = to_wide(name);
    if (wide.empty()) return false;
    BY_HANDLE_FILE_INFORMATION open_file, named;
    if (!::GetFileInformationByHandle(handle_of(fd), &open_file)) return false;
    HANDLE other =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    bool known = ::GetFileInformationByHandle(other, &named);
    ::CloseHandle(other);
    return known && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open_file.nFileIndexHigh == named.nFileIndexHigh &&
           open_file.nFileIndexLow == named.nFileIndexLow;
}

bool same_file(int fd, int other) {
    BY_HANDLE_FILE_INFORMATION a, b;
    return ::GetFileInformationByHandle(handle_of(fd), &a) &&
           ::GetFileInformationByHandle(handle_of(other), &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

bool is_regular_file(int fd) { return ::GetFileType(handle_of(fd)) == FILE_TYPE_DISK; }

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

std::ptrdiff_t read_from(int fd, char* into, std::size_t capacity) {
    HANDLE handle = handle_of(fd);
    if (is_console(handle)) return read_console(handle, into, capacity);
    DWORD got = 0;
    DWORD most = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
    if (::ReadFile(handle, into, most, &got, nullptr)) return got;
    DWORD error = ::GetLastError();
    // The writer of a pipe closing it is the end of the input, not an error.
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

bool write_to(int fd, const char* bytes, std::size_t count, std::size_t* written) {
    HANDLE handle = handle_of(fd);
    std::size_t done = 0;
    if (is_console(handle)) {
        if (write_console(handle, bytes, count)) done = count;
    } else {
        while (done != count) {
            DWORD put = 0;
            DWORD most = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
            if (!::WriteFile(handle, bytes + done, most, &put, nullptr) || put == 0) break;
            done += put;
        }
    }
    if (written != nullptr) *written = done;
    return done == count;
}

bool truncate_file(int fd, std::uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    HANDLE handle = handle_of(fd);
    return ::SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
}

bool fill_random(void* into, std::size_t bytes) {
    return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, static_cast<PUCHAR>(into),
                                            static_cast<ULONG>(bytes),
                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// Large pages need a privilege that ordinary users lack; the hint is not taken here.
void advise_huge_pages(void*, std::size_t) {}

void on_exit_event(ExitAction action, void* argument) {
    ::EnterCriticalSection(&exit_lock.section);
    exit_argument.store(argument);
    exit_action.store(action);
    ::LeaveCriticalSection(&exit_lock.section);
    if (!handler_installed && action != nullptr)
        handler_installed = ::SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
}

void hold_exit_signals() { ::EnterCriticalSection(&exit_lock.section); }

void release_exit_signals() { ::LeaveCriticalSection(&exit_lock.section); }
