// What every part of the Windows layer stands on: the table of descriptors behind the small
// numbers system_io.h names files by, the write that goes on through partial writes, and the
// latest failure of each thread. None of it allocates or takes a lock: a console event's
// action writes, cuts and notes failures through it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>

// The descriptors of files this layer opens: from kFirstFile on, kMostOpenFiles at a time
// (relabel keeps two or three open), never a standard stream's number (0, 1 and 2).
inline constexpr int kFirstFile = 3;
inline constexpr int kMostOpenFiles = 64;
// Bytes per file read or write: a count the system calls' 32-bit counts hold.
inline constexpr DWORD kLongestTransfer = DWORD{1} << 30;
// ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory.", which
// MinGW's headers lack.
inline constexpr DWORD kNotForAFolder = 336;

// Returns the handle open at `fd`: the standard input, output and error handles for 0, 1 and
// 2, a file this layer opened from kFirstFile on; INVALID_HANDLE_VALUE for any other number.
HANDLE handle_of(int fd);

// Returns a descriptor for the open handle `file`; -1 when there is none to give, with the
// handle closed and the failure noted.
int add_descriptor(HANDLE file);

// Takes `fd` out of the table and returns its handle, now the caller's to close; null (with
// the failure noted) when `fd` is no file this layer opened.
HANDLE remove_descriptor(int fd);

// Writes [bytes, bytes + count) to `file` with WriteFile, on through partial writes; `*written`
// (when given) counts every byte taken, those of a write that failed after taking part
// included. A write that takes nothing is a failure, with ERROR_DISK_FULL as the last error.
bool write_through(HANDLE file, const char* bytes, std::size_t count, std::size_t* written);

// Notes `code` as why the call of this layer that just failed on this thread did.
void note_failure(DWORD code);

// Notes `code` as why the call that just failed did, and returns `result` for it to pass on.
template <typename Result>
Result failed_with(DWORD code, Result result) {
    note_failure(code);
    return result;
}

// The code last noted on this thread, 0 while none was.
DWORD noted_failure();
