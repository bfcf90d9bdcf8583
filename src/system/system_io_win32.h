// The Windows system layer's own parts beneath system_io.h, open to its tests: the console's
// text in fixed buffers and its input mode around each read, the write loop, messages in the
// console's code page, the long form of names, piped names in a code page, who can see a
// failure's pause, a file's identity and the first half of a console event, each with the
// system call it makes or the setting it reads passed in, so a test can stand in for it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

// The descriptors of files this layer opens: from kFirstFile on, kMostOpenFiles at a time
// (relabel keeps two or three open), never a standard stream's number.
inline constexpr int kFirstFile = 3;
inline constexpr int kMostOpenFiles = 64;
// The longest path Windows takes, in UTF-16 units.
inline constexpr DWORD kLongestPath = 32767;
// UTF-16 units asked for per console read: the longest path and the CR LF that ends the line,
// so that a typed name is never cut by the console's buffer.
inline constexpr DWORD kConsoleReadUnits = kLongestPath + 2;
// The fewest units a console read is retried with when the console lacks memory for more.
inline constexpr DWORD kSmallestConsoleRead = 1024;
// UTF-16 units per console write: small enough for any console's buffer.
inline constexpr std::size_t kConsoleWriteUnits = 4096;
// Bytes per file read or write: a count the system calls' 32-bit counts hold.
inline constexpr DWORD kLargestTransfer = DWORD{1} << 30;
// How long a console read that Ctrl-C or Ctrl-Break ended waits before reading again: the
// console event's handler, on a thread of its own, ends the process meanwhile.
inline constexpr DWORD kInterruptedReadPause = 100;  // milliseconds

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
// A console write of `count` units, the count taken in `*put`; FALSE on failure.
using WriteConsoleStep = BOOL (*)(void* context, const wchar_t* units, DWORD count, DWORD* put);
// A file write of `count` bytes, the count taken in `*put` (also on failure); FALSE on failure.
using WriteFileStep = BOOL (*)(void* context, const char* bytes, DWORD count, DWORD* put);

// A file read of up to `room` bytes into `into`, the count in `*got`; FALSE on failure.
using ReadFileStep = BOOL (*)(void* context, char* into, DWORD room, DWORD* got);
// True when the file read is a pipe whose other end is still open (PeekNamedPipe succeeds).
using PipeOpenStep = bool (*)(void* context);

// Hands out up to `capacity` bytes of typed text as UTF-8: 0 at the end of the input, -1 on a
// failure. A read that Ctrl-C or Ctrl-Break ended is no end: it is read again after a pause. A
// surrogate pair cut by a read's end is kept whole.
std::ptrdiff_t read_typed(TypedText& typed, ReadConsoleStep read, void* context, char* into,
                          std::size_t capacity);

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

// Shows UTF-8 bytes at a console in chunks that never cut a character; `*written` is set to
// the bytes of the characters the console took. True when all were taken.
bool write_shown(WriteConsoleStep write, void* context, const char* bytes, std::size_t count,
                 std::size_t* written);

// Writes bytes on through partial writes; `*written` counts every byte taken, those of a write
// that failed after taking part included. A write that takes nothing is a failure, with
// ERROR_DISK_FULL as the system's last error.
bool write_through(WriteFileStep write, void* context, const char* bytes, std::size_t count,
                   std::size_t* written);

// What a file read gives the layer above: the bytes read, 0 at the end, -1 on a failure. A
// message-mode pipe's longer message (ERROR_MORE_DATA) is data; a closed pipe is the end.
std::ptrdiff_t file_read_result(BOOL ok, DWORD got, DWORD error);

// Reads up to `capacity` bytes of a file: the bytes read, 0 at the end, -1 on a failure, as
// file_read_result says. Only its other end closing it ends a pipe: a read there that succeeds
// with nothing (an empty message, or a write of nothing) while the pipe is still open is read
// again.
std::ptrdiff_t read_file_bytes(ReadFileStep read, PipeOpenStep still_open, void* context,
                               char* into, std::size_t capacity);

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

// GetFullPathNameW: the full path of `name` into `into`, which holds `size` units; returns
// its length, or the size it needs when that is more, or 0 on a failure.
using FullPathStep = DWORD (*)(const wchar_t* name, DWORD size, wchar_t* into);

// Returns the form of the UTF-16 name `wide` to hand the system: as it is while its full path
// is shorter than MAX_PATH, else that full path in its long form (long_path_form); as it is
// when the full path cannot be had.
std::wstring name_for_system(const std::wstring& wide, FullPathStep full_path);

// Returns the form of the full path `full` to hand the system: as it is while shorter than
// MAX_PATH, else with the \\?\ prefix (\\?\UNC\ for a share), which takes any length on any
// Windows. A path in a prefixed form already stays as it is.
std::wstring long_path_form(std::wstring full);

// Returns a name's bytes as UTF-8: as they are when they are UTF-8 already, else read as text
// in `code_page` (a Windows code page: 1252, 850, 932...); as they are when they are no text
// there either, so that they name no file rather than another one.
std::string name_in_code_page(std::string bytes, UINT code_page);

// Returns a typed or piped name without the one pair of double quotes around the whole of it,
// which Explorer's "Copy as path" and a file dragged onto the console put there: no Windows
// name can hold a quote, so they are never part of it. Any other name is returned as it is.
std::string name_without_quotes(std::string name);

// What a file system tells of an open file's identity: the newer 128-bit id with a 64-bit
// volume serial, and the older 64-bit index with a 32-bit serial, each where it gives it.
struct FileIds {
    BOOL has_new = FALSE;
    FILE_ID_INFO new_id{};
    BOOL has_old = FALSE;
    BY_HANDLE_FILE_INFORMATION old_id{};
};

// Returns what the file system tells of the identity of the file open at `handle`.
FileIds file_ids(HANDLE handle);

// What two sets of ids tell of two open files: one file, two files, or nothing.
enum class Sameness { One, Two, Unknown };

// The ids' answer: by the newer ids where both files have them, else by the older ones. An id
// of zero is none; two ids that differ are two files, while equal ids are one file only on
// one volume, which a serial of zero (a handle wine made of a Linux file) does not show.
Sameness ids_sameness(const FileIds& a, const FileIds& b);

// Returns the path the system reached the file open at `handle` by, links resolved; empty
// when it has none (a console, a pipe).
std::wstring final_path(HANDLE handle);

// All the system tells of an open file for telling it from another.
struct FileFacts {
    DWORD type = FILE_TYPE_UNKNOWN;  // GetFileType: a disk file, a pipe, a character device
    FileIds ids;
    std::wstring path;  // final_path; empty when there is none
    DWORD links = 0;    // the names the file has; 0 when not told
};

// Returns what the system tells of the file open at `handle`.
FileFacts file_facts(HANDLE handle);

// True when the two open files must be taken for one: the ids or the final paths (compared
// exactly) show one file, or, for two disk files, neither shows two; a pipe or a device is
// never a disk file, and two of them are one only where the ids or paths show it.
bool counts_as_one_file(const FileFacts& a, const FileFacts& b);

// True when a handle of `type` (GetFileType) whose attributes are `attributes`, where
// `has_attributes` says the system told them, is a file on a disk: not a console, pipe or
// device, nor a folder or a volume. A disk file whose attributes the system does not tell (a
// network share) is one.
bool is_disk_file(DWORD type, BOOL has_attributes, DWORD attributes);

// Returns the length of the system's words for a failure, [words, words + length) as
// FormatMessageW gives them, without the line end and blanks they end in.
DWORD without_line_end(const wchar_t* words, DWORD length);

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

// The calls that tell which code page text between relabel and a file or a pipe is in: the
// console's code page (GetConsoleCP for names read, GetConsoleOutputCP for messages written; 0
// without a console), whether the console has a window (GetConsoleWindow is not null), and
// the code page to use otherwise.
struct CodePageCalls {
    UINT (*console)();
    bool (*has_window)();
    UINT (*otherwise)();
};

// Returns the console's code page where a person may have typed in it or chosen it (chcp):
// on a console with a window; `otherwise` without a console, or on one made without a window
// (CREATE_NO_WINDOW), whose code page nobody chose.
UINT console_code_page_by(const CodePageCalls& calls);

// Writes UTF-8 text on through `write` as text in `code_page`, for `type` and PowerShell to
// read back as written: text that is all ASCII, and any text where the code page is UTF-8,
// as it is; a character the code page lacks as `?`, which no Windows name holds, never as a
// look-alike; in a code page that cannot be converted to in that way (a stateful one), as
// UTF-8. A byte that is no UTF-8 is the character of its number. `*written` counts the bytes
// of the characters the file took whole. Allocates nothing.
bool write_in_code_page(WriteFileStep write, void* context, UINT code_page, const char* bytes,
                        std::size_t count, std::size_t* written);

// True for the console events that end the run: Ctrl-C, Ctrl-Break, the console closed,
// logoff and shutdown.
bool ends_the_run(DWORD event);

// The console event's first half: takes the lock the flushes hold, then the exit action and
// its argument as one, clearing them, and calls the action. Returns with the lock held.
void act_on_exit_event();
