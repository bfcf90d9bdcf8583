// The system layer on Windows: system_io.h kept with the Win32 API alone, files and consoles
// as handles behind small descriptor numbers, text as UTF-16 at every system call.
#include "system_io.h"

#include "system_io_win32.h"
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <utility>

#include "command_line_win32.h"
#include "whole_characters.h"
#include "wide_text_win32.h"

// The C runtime would otherwise expand wildcards in its own copy of the arguments before main;
// relabel takes its arguments from the wide command line, as written.
extern "C" {
int _dowildcard = 0;
}

namespace {

// ---- Failures: the system's code for the latest call here that failed, for last_failure.
// Written by the main thread and by a console event's action: atomic, and never a lock.

std::atomic<DWORD> recorded_failure{ERROR_SUCCESS};

// ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory.", which
// MinGW's headers lack.
constexpr DWORD kNotForAFolder = 336;

// Notes `code` as why the call that just failed did, and returns `result` for it to pass on.
template <typename Result>
Result failed_with(DWORD code, Result result) {
    recorded_failure.store(code, std::memory_order_relaxed);
    return result;
}

// The code for a failed CreateFileW of `wide`: a folder is named as such, which Windows
// reports only as access denied.
DWORD open_failure(const std::wstring& wide) {
    DWORD error = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return kNotForAFolder;
    return error;
}

// ---- Descriptors: the standard handles as 0, 1 and 2, files this layer opened from 3 on. The
// table is this layer's own, so a file never takes a standard stream's number, and reading it
// takes no lock (a console event's handler writes through it).

std::atomic<HANDLE> open_files[kMostOpenFiles];

HANDLE handle_of(int fd) {
    switch (fd) {
        case kStandardInput:
            return ::GetStdHandle(STD_INPUT_HANDLE);
        case kStandardOutput:
            return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case kStandardError:
            return ::GetStdHandle(STD_ERROR_HANDLE);
        default:
            break;
    }
    if (fd < kFirstFile || fd >= kFirstFile + kMostOpenFiles) return INVALID_HANDLE_VALUE;
    HANDLE handle = open_files[fd - kFirstFile].load(std::memory_order_acquire);
    return handle != nullptr ? handle : INVALID_HANDLE_VALUE;
}

// Returns a descriptor for an open handle, or -1 (and closes it) when there is none to give.
int descriptor_of(HANDLE handle) {
    for (int i = 0; i < kMostOpenFiles; ++i) {
        HANDLE empty = nullptr;
        if (open_files[i].compare_exchange_strong(empty, handle, std::memory_order_acq_rel))
            return kFirstFile + i;
    }
    ::CloseHandle(handle);
    return failed_with(ERROR_TOO_MANY_OPEN_FILES, -1);
}

DWORD file_type_of(void* handle) { return ::GetFileType(static_cast<HANDLE>(handle)); }

BOOL console_mode_of(void* handle, DWORD* mode) {
    return ::GetConsoleMode(static_cast<HANDLE>(handle), mode);
}

BOOL write_console_units(void* console, const wchar_t* units, DWORD count, DWORD* put) {
    return ::WriteConsoleW(static_cast<HANDLE>(console), units, count, put, nullptr);
}

bool is_console(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           is_console_by({file_type_of, console_mode_of, write_console_units}, handle);
}

// True when `handle` is a standard handle that reaches nothing: none given, or a number left
// from a handle its parent closed, which a file this process opens could take.
bool reaches_nothing(HANDLE handle) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return true;
    ::SetLastError(ERROR_SUCCESS);
    return ::GetFileType(handle) == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS;
}

// ---- Names: UTF-8 inside relabel, UTF-16 to the system; a full path of MAX_PATH or more
// goes in its \\?\ form, so long names work without the system-wide long-path setting.

// The code for a name that gives the system nothing to open: empty, or not UTF-8.
DWORD unnamed_failure(const std::string& name) {
    return name.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME;
}

DWORD full_path_of(const wchar_t* name, DWORD size, wchar_t* into) {
    return ::GetFullPathNameW(name, size, into, nullptr);
}

// Returns the name to hand the system, or an empty one when `name` is empty or not UTF-8.
std::wstring system_name(const std::string& name) {
    std::wstring wide;
    if (name.empty() || !utf8_to_wide(name, wide)) return {};
    return name_for_system(wide, full_path_of);
}

// The ANSI code page of the system's locale (what older programs and editors write). Not
// GetACP, which the manifest's UTF-8 code page answers for this process.
UINT ansi_code_page() {
    DWORD ansi = 0;
    int got =
        ::GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                         reinterpret_cast<LPWSTR>(&ansi), sizeof ansi / sizeof(wchar_t));
    return got != 0 && ansi != 0 ? ansi : ::GetACP();
}

UINT console_input_code_page() { return ::GetConsoleCP(); }

UINT console_output_code_page() { return ::GetConsoleOutputCP(); }

UINT utf8_code_page() { return CP_UTF8; }

bool console_has_window() { return ::GetConsoleWindow() != nullptr; }

// The code page that bytes typed into a pipe or a file are in, when they are not UTF-8.
UINT input_code_page() {
    return console_code_page_by({console_input_code_page, console_has_window, ansi_code_page});
}

// The code page messages to a file or a pipe are in: the console's output code page, which
// `type` shows a file in and PowerShell decodes a program's output in; UTF-8, which loses
// nothing, where no console shows them.
UINT messages_code_page() {
    return console_code_page_by({console_output_code_page, console_has_window, utf8_code_page});
}

// ---- Identity: the same file whatever name reached it.

bool has_id(const FILE_ID_INFO& info) {
    for (unsigned char byte : info.FileId.Identifier)
        if (byte != 0) return true;
    return false;
}

bool has_id(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.nFileIndexHigh | info.nFileIndexLow) != 0;
}

// The ids' answer for one kind of id: ids apart are two files; equal ids are one file where
// both serials show one volume, and tell nothing where a serial is zero.
Sameness ids_answer(bool ids_equal, std::uint64_t serial_a, std::uint64_t serial_b) {
    if (!ids_equal) return Sameness::Two;
    if (serial_a == 0 || serial_b == 0) return Sameness::Unknown;
    return serial_a == serial_b ? Sameness::One : Sameness::Two;
}

// The final paths' answer: one path is one file. Two paths that differ only in letter case
// are one file in a folder that ignores case and two in one that does not, which the paths do
// not tell. Other paths are two files unless they are two links to one: a file with one name,
// or two files with different counts of names, is not.
Sameness paths_answer(const FileFacts& a, const FileFacts& b) {
    if (a.path.empty() || b.path.empty()) return Sameness::Unknown;
    if (a.path == b.path) return Sameness::One;
    if (::CompareStringOrdinal(a.path.data(), static_cast<int>(a.path.size()), b.path.data(),
                               static_cast<int>(b.path.size()), TRUE) == CSTR_EQUAL)
        return Sameness::Unknown;
    if (a.links == 0 || b.links == 0) return Sameness::Unknown;
    return a.links == 1 || a.links != b.links ? Sameness::Two : Sameness::Unknown;
}

// True when both handles are open on one file, or on two disk files the system cannot tell
// apart.
bool same_file_handles(HANDLE a, HANDLE b) {
    return counts_as_one_file(file_facts(a), file_facts(b));
}

// ---- The system calls behind the seams of system_io_win32.h.

BOOL read_console_units(void* console, wchar_t* units, DWORD room, DWORD* got) {
    return ::ReadConsoleW(static_cast<HANDLE>(console), units, room, got, nullptr);
}

BOOL set_console_mode(void* console, DWORD mode) {
    return ::SetConsoleMode(static_cast<HANDLE>(console), mode);
}

// The input mode of the console standard input reads, while a read has it in reading_mode.
LentMode lent_mode;

// A console read in the mode relabel's reads need, whatever mode the console was left in.
BOOL read_console_lines(void* console, wchar_t* units, DWORD room, DWORD* got) {
    return read_in_reading_mode({console_mode_of, set_console_mode, read_console_units,
                                 hold_exit_events, release_exit_events},
                                lent_mode, console, units, room, got);
}

BOOL write_file_bytes(void* file, const char* bytes, DWORD count, DWORD* put) {
    return ::WriteFile(static_cast<HANDLE>(file), bytes, count, put, nullptr);
}

BOOL read_file_step(void* file, char* into, DWORD room, DWORD* got) {
    return ::ReadFile(static_cast<HANDLE>(file), into, room, got, nullptr);
}

// A pipe whose other end has closed fails to be peeked at; so does a Linux pipe that wine
// hands out, whose reads at the end succeed with nothing.
bool is_open_pipe(void* handle) {
    return file_type_of(handle) == FILE_TYPE_PIPE &&
           ::PeekNamedPipe(static_cast<HANDLE>(handle), nullptr, 0, nullptr, nullptr, nullptr);
}

// The bytes a UTF-16 text takes in a code page, written at `into` (room for `room` bytes; none
// to count only): a character the code page lacks as `?`, never a look-alike (best fit would
// show another name). A code page that takes no such flags (the stateful ones, GB18030) is
// converted as it converts; 0 when it cannot be.
int in_code_page(UINT code_page, const wchar_t* units, int count, char* into, int room) {
    int bytes = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, units, count, into, room,
                                      "?", nullptr);
    if (bytes == 0)
        bytes = ::WideCharToMultiByte(code_page, 0, units, count, into, room, nullptr, nullptr);
    return bytes;
}

// How many of `units` (whole characters) take no more than `bytes` bytes in a code page.
std::size_t units_within(UINT code_page, const wchar_t* units, std::size_t count, DWORD bytes) {
    std::size_t done = 0;
    DWORD taken = 0;
    while (done != count) {
        int step = is_high_surrogate(units[done]) && done + 1 != count ? 2 : 1;
        taken += static_cast<DWORD>(in_code_page(code_page, units + done, step, nullptr, 0));
        if (taken > bytes) break;
        done += static_cast<std::size_t>(step);
    }
    return done;
}

// UTF-16 units kept of the system's words for a failure: more than any message takes.
constexpr DWORD kFailureWordsUnits = 512;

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

// ---- Console events: Ctrl-C, Ctrl-Break, the console closed, logoff and shutdown arrive on a
// thread of their own. One lock, held by every flush and every move of the output buffer
// (hold_exit_events), guards the action and its argument, and the handler holds it to the end.

struct ExitLock {
    CRITICAL_SECTION section;
    ExitLock() { ::InitializeCriticalSection(&section); }
};
ExitLock exit_lock;
ExitAction exit_action = nullptr;  // with exit_argument, read and written under exit_lock only
void* exit_argument = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (!ends_the_run(event)) return FALSE;
    act_on_exit_event();
    // A read that the event ends never gets to give the console its mode back.
    give_back_mode(set_console_mode, lent_mode);
    // Ends as the system ends a console program on these events, with STATUS_CONTROL_C_EXIT,
    // whether or not an action was set. Not by ExitProcess, which the system's own handling
    // calls: it would run the libraries' detach code on this thread while the main thread,
    // stopped anywhere, may hold a lock that code needs (the heap's, the C runtime's), and
    // hang. The lines the action wrote are with the system already; the lock stays held.
    ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

// ---- The seams (system_io_win32.h).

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

bool write_through(WriteFileStep write, void* context, const char* bytes, std::size_t count,
                   std::size_t* written) {
    std::size_t done = 0;
    while (done != count) {
        DWORD most = static_cast<DWORD>(std::min<std::size_t>(count - done, kLargestTransfer));
        DWORD put = 0;
        BOOL ok = write(context, bytes + done, most, &put);
        done += std::min(put, most);  // a write that failed may have taken a part first
        if (ok && put == 0) ::SetLastError(ERROR_DISK_FULL);  // taking nothing: no room left
        if (!ok || put == 0) break;
    }
    if (written != nullptr) *written = done;
    return done == count;
}

bool write_in_code_page(WriteFileStep write, void* context, UINT code_page, const char* bytes,
                        std::size_t count, std::size_t* written) {
    if (code_page == CP_UTF8 || std::all_of(bytes, bytes + count, [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        }))
        return write_through(write, context, bytes, count, written);
    wchar_t units[kConsoleWriteUnits];
    char converted[kConsoleWriteUnits * 4];  // four bytes a unit: more than any code page takes
    std::size_t done = 0;
    while (done != count) {
        std::size_t used = 0;
        std::size_t chunk =
            convert_for_showing(bytes + done, count - done, units, kConsoleWriteUnits, &used);
        int length = in_code_page(code_page, units, static_cast<int>(chunk), converted,
                                  static_cast<int>(sizeof converted));
        std::size_t put = 0;
        if (length == 0) {  // no conversion to this code page: UTF-8 rather than nothing
            bool all = write_through(write, context, bytes + done, used, &put);
            done += all ? used : whole_characters(bytes + done, used, put);
            if (!all) break;
            continue;
        }
        bool all = write_through(write, context, converted, static_cast<std::size_t>(length), &put);
        if (!all) {
            done += bytes_shown_by(bytes + done, used,
                                   units_within(code_page, units, chunk, static_cast<DWORD>(put)));
            break;
        }
        done += used;
    }
    if (written != nullptr) *written = done;
    return done == count;
}

std::ptrdiff_t file_read_result(BOOL ok, DWORD got, DWORD error) {
    if (ok || error == ERROR_MORE_DATA) return static_cast<std::ptrdiff_t>(got);
    // The writer of a pipe closing it is the end of the input, not an error.
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

std::ptrdiff_t read_file_bytes(ReadFileStep read, PipeOpenStep still_open, void* context,
                               char* into, std::size_t capacity) {
    const DWORD most = static_cast<DWORD>(std::min<std::size_t>(capacity, kLargestTransfer));
    for (;;) {
        DWORD got = 0;
        BOOL ok = read(context, into, most, &got);
        DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        if (ok && got == 0 && most != 0 && still_open(context)) continue;
        return file_read_result(ok, got, error);
    }
}

bool is_console_by(const ConsoleCalls& calls, void* handle) {
    if (calls.type(handle) != FILE_TYPE_CHAR) return false;
    DWORD mode = 0;
    DWORD put = 0;
    return calls.mode(handle, &mode) || calls.write(handle, L"", 0, &put);
}

std::wstring name_for_system(const std::wstring& wide, FullPathStep full_path) {
    DWORD size = full_path(wide.c_str(), 0, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    DWORD length = full_path(wide.c_str(), size, full.data());
    if (length == 0 || length >= size) return wide;
    full.resize(length);
    return full.size() < MAX_PATH ? wide : long_path_form(std::move(full));
}

std::wstring long_path_form(std::wstring full) {
    for (const wchar_t* prefixed : {L"\\\\?\\", L"\\\\.\\", L"\\??\\"})
        if (full.starts_with(prefixed)) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string name_in_code_page(std::string bytes, UINT code_page) {
    std::wstring wide;
    if (utf8_to_wide(bytes, wide) || bytes.size() > static_cast<std::size_t>(INT_MAX)) return bytes;
    // Bytes that are no character of the code page fail the conversion rather than become '?'
    // or U+FFFD, which could name another file.
    const int count = static_cast<int>(bytes.size());
    int units =
        ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    if (units <= 0) return bytes;
    wide.resize(static_cast<std::size_t>(units));
    if (::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), count, wide.data(),
                              units) != units)
        return bytes;
    return wide_to_utf8(wide);
}

FileIds file_ids(HANDLE handle) {
    FileIds ids;
    ids.has_new =
        ::GetFileInformationByHandleEx(handle, FileIdInfo, &ids.new_id, sizeof ids.new_id);
    ids.has_old = ::GetFileInformationByHandle(handle, &ids.old_id);
    return ids;
}

Sameness ids_sameness(const FileIds& a, const FileIds& b) {
    // The 128-bit id and 64-bit volume serial, unique on every file system that gives them.
    if (a.has_new && b.has_new && has_id(a.new_id) && has_id(b.new_id)) {
        return ids_answer(
            std::memcmp(&a.new_id.FileId, &b.new_id.FileId, sizeof a.new_id.FileId) == 0,
            a.new_id.VolumeSerialNumber, b.new_id.VolumeSerialNumber);
    }
    // Where that is missing (older systems, some file systems): the serial and the 64-bit
    // index, which is not unique on ReFS.
    if (a.has_old && b.has_old && has_id(a.old_id) && has_id(b.old_id)) {
        return ids_answer(a.old_id.nFileIndexHigh == b.old_id.nFileIndexHigh &&
                              a.old_id.nFileIndexLow == b.old_id.nFileIndexLow,
                          a.old_id.dwVolumeSerialNumber, b.old_id.dwVolumeSerialNumber);
    }
    return Sameness::Unknown;
}

std::wstring final_path(HANDLE handle) {
    DWORD size = ::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    std::wstring path(size, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), size, FILE_NAME_NORMALIZED);
    path.resize(length < size ? length : 0);  // none, or a path grown meanwhile: no answer
    return path;
}

FileFacts file_facts(HANDLE handle) {
    FileFacts facts;
    facts.type = ::GetFileType(handle);
    facts.ids = file_ids(handle);
    facts.path = final_path(handle);
    FILE_STANDARD_INFO standard{};
    if (::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        facts.links = standard.NumberOfLinks;
    return facts;
}

bool counts_as_one_file(const FileFacts& a, const FileFacts& b) {
    if (a.type != b.type) return false;  // a disk file, a pipe and a device are never one
    Sameness by_ids = ids_sameness(a.ids, b.ids);
    Sameness by_paths = paths_answer(a, b);
    // Two handles reached by one final path are one file whatever their ids say: some file
    // systems change ids between openings.
    if (by_ids == Sameness::One || by_paths == Sameness::One) return true;
    if (by_ids == Sameness::Two || by_paths == Sameness::Two) return false;
    // Neither tells: a disk file counts as the other, so that nothing is cut or overwritten
    // on a guess. A pipe or a device opened by name is always another than one already open.
    return a.type == FILE_TYPE_DISK;
}

bool is_disk_file(DWORD type, BOOL has_attributes, DWORD attributes) {
    return type == FILE_TYPE_DISK &&
           (!has_attributes ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0);
}

DWORD without_line_end(const wchar_t* words, DWORD length) {
    while (length != 0 &&
           (words[length - 1] == L'\n' || words[length - 1] == L'\r' || words[length - 1] == L' '))
        --length;
    return length;
}

// A console started for relabel alone (a double-click in Explorer) lists one process: relabel.
// From cmd.exe or PowerShell the shell is listed too, and with more processes than the list
// holds the count is the room needed; with no console at all it is 0. A console made without a
// window (CREATE_NO_WINDOW, as build tools and services start programs) shows nobody anything;
// a window made hidden (Start-Process -WindowStyle Hidden, a script's Run with 0) is a window
// all the same, so GetConsoleWindow is not null there, and only how the process was started
// tells. Session 0 has no desktop a user sees. A standard input that is not the console could
// not be answered there.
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

UINT console_code_page_by(const CodePageCalls& calls) {
    UINT console = calls.console();
    return console != 0 && calls.has_window() ? console : calls.otherwise();
}

bool ends_the_run(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return true;
        default:
            return false;
    }
}

void act_on_exit_event() {
    ::EnterCriticalSection(&exit_lock.section);
    ExitAction action = std::exchange(exit_action, nullptr);
    void* argument = std::exchange(exit_argument, nullptr);
    if (action != nullptr) action(argument);
}

// ---- The contract (system_io.h).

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
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
    return true;
}

std::vector<std::string> command_line_arguments(int, char**) {
    std::vector<std::string> arguments;
    for (const std::wstring& word : split_command_line(::GetCommandLineW()))
        arguments.push_back(wide_to_utf8(word));
    return arguments;
}

int open_for_reading(const std::string& name) {
    std::wstring wide = system_name(name);
    if (wide.empty()) return failed_with(unnamed_failure(name), -1);
    // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: it is no input.
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed_with(open_failure(wide), -1);
    return descriptor_of(file);
}

int open_for_writing(const std::string& name) {
    std::wstring wide = system_name(name);
    if (wide.empty()) return failed_with(unnamed_failure(name), -1);
    // OPEN_ALWAYS: an existing file is opened as it is, hidden or system ones too (which
    // CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL refuses), and keeps its attributes; the
    // attributes given apply only to a file created here.
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed_with(open_failure(wide), -1);
    return descriptor_of(file);
}

bool close_file(int fd) {
    if (fd < kFirstFile || fd >= kFirstFile + kMostOpenFiles)
        return failed_with(ERROR_INVALID_HANDLE, false);
    HANDLE handle = open_files[fd - kFirstFile].exchange(nullptr, std::memory_order_acq_rel);
    if (handle == nullptr) return failed_with(ERROR_INVALID_HANDLE, false);
    return ::CloseHandle(handle) || failed_with(::GetLastError(), false);
}

bool names_same_file(int fd, const std::string& name) {
    std::wstring wide = system_name(name);
    if (wide.empty()) return false;
    HANDLE named =
        ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    bool same = same_file_handles(handle_of(fd), named);
    ::CloseHandle(named);
    return same;
}

bool same_file(int fd, int other) { return same_file_handles(handle_of(fd), handle_of(other)); }

bool is_pipe(int fd) { return ::GetFileType(handle_of(fd)) == FILE_TYPE_PIPE; }

bool is_regular_file(int fd) {
    HANDLE handle = handle_of(fd);
    DWORD type = ::GetFileType(handle);
    FILE_BASIC_INFO basic{};
    BOOL has_attributes =
        type == FILE_TYPE_DISK &&
        ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
    return is_disk_file(type, has_attributes, basic.FileAttributes);
}

namespace {

DWORD console_process_count() {
    DWORD processes[2];
    return ::GetConsoleProcessList(processes, 2);
}

bool input_is_console() { return is_console(handle_of(kStandardInput)); }

void startup_info_of(STARTUPINFOW* info) { ::GetStartupInfoW(info); }

BOOL session_of(DWORD* session) { return ::ProcessIdToSessionId(::GetCurrentProcessId(), session); }

}  // namespace

bool console_is_ours_alone() {
    return pause_can_be_answered_by(
        {console_process_count, console_has_window, input_is_console, startup_info_of, session_of});
}

bool is_terminal(int fd) { return is_console(handle_of(fd)); }

std::string name_without_quotes(std::string name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}

std::string name_from_input(std::string bytes) {
    // A console hands out what was typed as UTF-8 already (read_typed).
    if (is_console(handle_of(kStandardInput))) return name_without_quotes(std::move(bytes));
    return name_without_quotes(name_in_code_page(std::move(bytes), input_code_page()));
}

std::ptrdiff_t read_from(int fd, char* into, std::size_t capacity) {
    HANDLE handle = handle_of(fd);
    std::ptrdiff_t got = 0;
    if (is_console(handle)) {
        got = read_typed(typed_text, read_console_lines, handle, into, capacity);
    } else {
        got = read_file_bytes(read_file_step, is_open_pipe, handle, into, capacity);
    }
    return got >= 0 ? got : failed_with(::GetLastError(), got);
}

bool write_to(int fd, const char* bytes, std::size_t count, std::size_t* written) {
    HANDLE handle = handle_of(fd);
    bool all = false;
    if (is_console(handle)) {
        all = write_shown(write_console_units, handle, bytes, count, written);
    } else if (fd == kStandardOutput || fd == kStandardError) {
        // Messages, in the code page whoever reads them back at the console expects; a
        // listing's bytes are its own and go as they are.
        all = write_in_code_page(write_file_bytes, handle, messages_code_page(), bytes, count,
                                 written);
    } else {
        all = write_through(write_file_bytes, handle, bytes, count, written);
    }
    return all || failed_with(::GetLastError(), false);
}

bool truncate_file(int fd, std::uint64_t size) {
    // Sets the end without moving the file position, with no allocation and no lock.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &end, sizeof end) ||
           failed_with(::GetLastError(), false);
}

int last_failure() { return static_cast<int>(recorded_failure.load(std::memory_order_relaxed)); }

std::size_t describe_failure(int failure, char* into, std::size_t capacity) {
    wchar_t words[kFailureWordsUnits];
    DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(failure), 0, words, kFailureWordsUnits, nullptr);
    length = without_line_end(words, length);
    if (length == 0) {  // no words for it: its number
        std::swprintf(words, kFailureWordsUnits, L"Windows error %d", failure);
        length = static_cast<DWORD>(std::wcslen(words));
    }
    char text[kFailureWordsUnits * kUtf8BytesPerUnit];
    std::size_t bytes = whole_characters(text, convert_wide(words, length, text), capacity);
    std::memcpy(into, text, bytes);
    return bytes;
}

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

// Large pages need a privilege that ordinary users lack; the hint is not taken here.
void advise_huge_pages(void*, std::size_t) {}

void on_exit_event(ExitAction action, void* argument) {
    ::EnterCriticalSection(&exit_lock.section);
    exit_action = action;
    exit_argument = argument;
    ::LeaveCriticalSection(&exit_lock.section);
}

void hold_exit_events() { ::EnterCriticalSection(&exit_lock.section); }

void release_exit_events() { ::LeaveCriticalSection(&exit_lock.section); }
