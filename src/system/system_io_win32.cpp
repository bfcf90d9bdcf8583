// The contract of system_io.h on Windows, on top of the layer's concepts: the process made
// ready, files opened by CreateFileW, read and written in binary, cut without moving the file
// position and told apart by kind; the console streams, names read from standard input, the
// exit events, the failures' words, random bytes and threads.
#include "system_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "code_pages_win32.h"
#include "command_line_win32.h"
#include "console_win32.h"
#include "descriptors_win32.h"
#include "exit_events_win32.h"
#include "file_identity_win32.h"
#include "names_win32.h"
#include "system_calls_win32.h"
#include "system_io_win32.h"
#include "whole_characters.h"
#include "wide_text_win32.h"

// The C runtime would otherwise expand wildcards in its own copy of the arguments before main;
// relabel takes its arguments from the wide command line, as written.
extern "C" {
int _dowildcard = 0;
}

namespace {

static_assert(kStandardInput == 0 && kStandardOutput == 1 && kStandardError == 2 &&
              kFirstFile == 3);

// UTF-16 units kept of the system's words for a failure: more than any message takes.
constexpr DWORD kFailureWordsUnits = 512;

// A small stack, as reserved address space: the work of a thread here goes a few calls deep,
// and its data is on the heap. Only the pages used are ever committed.
constexpr SIZE_T kThreadStack = SIZE_T{256} << 10;

DWORD WINAPI run_thread(LPVOID thread) {
    const SystemThread& started = *static_cast<const SystemThread*>(thread);
    started.work(started.argument);
    return 0;
}

// True when `handle` is a standard handle that reaches nothing: none given, or a number left
// from a handle its parent closed, which a file this process opens could take.
bool reaches_nothing(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    ::SetLastError(ERROR_SUCCESS);
    return ::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS;
}

// The code for a failed CreateFileW of `wide`: a folder is named as such, which Windows
// reports only as access denied.
DWORD open_failure(const std::wstring& wide) {
    DWORD error = ::GetLastError();
    DWORD attributes = system_calls.get_file_attributes(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return kNotForAFolder;
    return error;
}

// Opens `name` with CreateFileW for `access`, as `disposition` says, sharing `sharing`.
int open_named(const std::string& name, DWORD access, DWORD sharing, DWORD disposition) {
    std::wstring wide = system_name(name);
    if (wide.empty()) return failed_with(unnamed_failure(name), -1);
    HANDLE file = system_calls.create_file(wide.c_str(), access, sharing, nullptr, disposition,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed_with(open_failure(wide), -1);
    return add_descriptor(file);
}

}  // namespace

// ---- The process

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
    ::SetConsoleCtrlHandler(handle_console_event, TRUE);
    return true;
}

// Large pages need a privilege that ordinary users lack; the hint is not taken here.
void advise_huge_pages(void*, std::size_t) {}

std::vector<std::string> command_line_arguments(int, char**) {
    std::vector<std::string> arguments;
    for (const std::wstring& word : split_command_line(::GetCommandLineW()))
        arguments.push_back(wide_to_utf8(word));
    return arguments;
}

// ---- Files

std::ptrdiff_t file_read_result(BOOL ok, DWORD got, DWORD error) {
    if (ok || error == ERROR_MORE_DATA) return static_cast<std::ptrdiff_t>(got);
    // The writer of a pipe closing it is the end of the input, not an error.
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

// A pipe whose other end has closed fails to be peeked at; so does a Linux pipe that wine
// hands out, whose reads at the end succeed with nothing.
std::ptrdiff_t read_file_bytes(HANDLE file, char* into, std::size_t capacity) {
    const DWORD most = static_cast<DWORD>(std::min<std::size_t>(capacity, kLongestTransfer));
    for (;;) {
        DWORD got = 0;
        BOOL ok = system_calls.read_file(file, into, most, &got, nullptr);
        DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        if (ok && got == 0 && most != 0 && system_calls.get_file_type(file) == FILE_TYPE_PIPE &&
            system_calls.peek_named_pipe(file, nullptr, 0, nullptr, nullptr, nullptr))
            continue;
        return file_read_result(ok, got, error);
    }
}

int open_for_reading(const std::string& name) {
    // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: it is no input.
    return open_named(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      OPEN_EXISTING);
}

int open_for_writing(const std::string& name) {
    // OPEN_ALWAYS: an existing file is opened as it is, hidden or system ones too (which
    // CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL refuses), and keeps its attributes; the
    // attributes given apply only to a file created here.
    return open_named(name, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
}

// No name reaches standard input's pipe on Windows, so no input is ever one that must be
// copied to be read again: the copy's functions are never called here.
bool is_unnamed_pipe(int) { return false; }
std::string temporary_folder() { return {}; }
int open_unnamed_file(const std::string&) { return -1; }
bool rewind_file(int) { return false; }

bool close_file(int fd) {
    HANDLE file = remove_descriptor(fd);
    return file != nullptr && (::CloseHandle(file) || failed_with(::GetLastError(), false));
}

int open_for_identity(const std::string& name) {
    // No access asked: the file's ids and locks only. A folder opens with backup semantics.
    std::wstring wide = system_name(name);
    if (wide.empty()) return -1;
    HANDLE named = system_calls.create_file(
        wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return named == INVALID_HANDLE_VALUE ? -1 : add_descriptor(named);
}

bool same_file(int fd, int other) { return same_file_handles(handle_of(fd), handle_of(other)); }

bool is_pipe(int fd) { return system_calls.get_file_type(handle_of(fd)) == FILE_TYPE_PIPE; }

// A disk, a volume and a file on either all answer FILE_TYPE_DISK.
bool is_storage(int fd) { return system_calls.get_file_type(handle_of(fd)) == FILE_TYPE_DISK; }

bool is_regular_file(int fd) {
    HANDLE handle = handle_of(fd);
    DWORD type = system_calls.get_file_type(handle);
    FILE_BASIC_INFO basic{};
    BOOL has_attributes =
        type == FILE_TYPE_DISK &&
        system_calls.get_file_information_ex(handle, FileBasicInfo, &basic, sizeof basic);
    return is_disk_file(type, has_attributes, basic.FileAttributes);
}

std::ptrdiff_t read_from(int fd, char* into, std::size_t capacity) {
    HANDLE handle = handle_of(fd);
    std::ptrdiff_t got = is_console(handle) ? read_console(handle, into, capacity)
                                            : read_file_bytes(handle, into, capacity);
    return got >= 0 ? got : failed_with(::GetLastError(), got);
}

bool write_to(int fd, const char* bytes, std::size_t count, std::size_t* written) {
    HANDLE handle = handle_of(fd);
    bool all = false;
    if (is_console(handle)) {
        all = write_console(handle, bytes, count, written);
    } else if (fd == kStandardOutput || fd == kStandardError) {
        // Messages, in the code page whoever reads them back at the console expects; a
        // listing's bytes are its own and go as they are.
        all = write_in_code_page(handle, messages_code_page(), bytes, count, written);
    } else {
        all = write_through(handle, bytes, count, written);
    }
    return all || failed_with(::GetLastError(), false);
}

bool truncate_file(int fd, std::uint64_t size) {
    // Sets the end without moving the file position, with no allocation and no lock. A file
    // that ends there already is left alone: setting an end that is no shorter may write to
    // extend the file (wine writes a byte past it), which a full disk refuses.
    HANDLE file = handle_of(fd);
    FILE_STANDARD_INFO standard{};
    if (system_calls.get_file_information_ex(file, FileStandardInfo, &standard, sizeof standard) &&
        static_cast<std::uint64_t>(standard.EndOfFile.QuadPart) == size)
        return true;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) ||
           failed_with(::GetLastError(), false);
}

// ---- The console streams

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

bool console_is_ours_alone() { return pause_can_be_answered(handle_of(kStandardInput)); }

bool input_out_of_reach() { return console_out_of_reach(handle_of(kStandardInput)); }

std::string name_from_input(std::string bytes) {
    // A console hands out what was typed as UTF-8 already (read_typed).
    if (is_console(handle_of(kStandardInput))) return name_without_quotes(std::move(bytes));
    return name_without_quotes(name_in_code_page(std::move(bytes), input_code_page()));
}

// ---- The exit events

void on_exit_event(ExitAction action, void* argument) { set_exit_action(action, argument); }

void hold_exit_events() { lock_exit_events(); }

void release_exit_events() { unlock_exit_events(); }

// ---- Failures

int last_failure() { return static_cast<int>(noted_failure()); }

DWORD without_line_end(const wchar_t* words, DWORD length) {
    while (length != 0 &&
           (words[length - 1] == L'\n' || words[length - 1] == L'\r' || words[length - 1] == L' '))
        --length;
    return length;
}

std::size_t describe_failure(int failure, char* into, std::size_t capacity) {
    wchar_t words[kFailureWordsUnits];
    DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(failure), 0, words, kFailureWordsUnits, nullptr);
    length = without_line_end(words, length);
    if (length == 0 && static_cast<DWORD>(failure) == kNotForAFolder) {  // relabel's own code
        constexpr std::wstring_view kFolder = L"It is a folder, not a file.";
        length = static_cast<DWORD>(kFolder.copy(words, kFolder.size()));
    } else if (length == 0) {  // no words for it: its number
        std::swprintf(words, kFailureWordsUnits, L"Windows error %d", failure);
        length = static_cast<DWORD>(std::wcslen(words));
    }
    char text[kFailureWordsUnits * kUtf8BytesPerUnit];
    std::size_t bytes = whole_characters(text, convert_wide(words, length, text), capacity);
    std::memcpy(into, text, bytes);
    return bytes;
}

// ---- Random bytes and threads

bool fill_random(void* into, std::size_t bytes) {
    // One call takes at most a ULONG of bytes: a larger room is filled in pieces, never cut.
    auto* at = static_cast<PUCHAR>(into);
    while (bytes != 0) {
        ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes, ULONG{0x7FFFFFFF}));
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, at, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        at += piece;
        bytes -= piece;
    }
    return true;
}

bool start_thread(SystemThread& thread, void (*work)(void*), void* argument) {
    static_assert(sizeof(HANDLE) <= sizeof thread.handle);
    thread.work = work;
    thread.argument = argument;
    // Console events are handled on a thread the system makes for each, never on this one:
    // the new thread needs nothing held back.
    HANDLE handle = ::CreateThread(nullptr, kThreadStack, run_thread, &thread,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == nullptr) return false;
    thread.handle = reinterpret_cast<std::uintptr_t>(handle);
    return true;
}

void join_thread(SystemThread& thread) {
    auto* handle = reinterpret_cast<HANDLE>(thread.handle);
    ::WaitForSingleObject(handle, INFINITE);
    ::CloseHandle(handle);
    thread.handle = 0;
}

void wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t value) {
    static_assert(sizeof word == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
    // WaitOnAddress only reads the word, though its parameter is not const.
    auto* address = const_cast<std::atomic<std::uint32_t>*>(&word);
    ::WaitOnAddress(address, &value, sizeof value, INFINITE);
}

void wake_word(std::atomic<std::uint32_t>& word) { ::WakeByAddressAll(&word); }
