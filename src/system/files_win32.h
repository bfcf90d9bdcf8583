// Files on Windows: handles behind small descriptor numbers, read and written in binary, and
// what kind of file a descriptor is open on. The read and write loops take the system call
// they make passed in, so that a test can stand in for a disk or a pipe.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>

// The descriptors of files this layer opens: from kFirstFile on, kMostOpenFiles at a time
// (relabel keeps two or three open), never a standard stream's number.
inline constexpr int kFirstFile = 3;
inline constexpr int kMostOpenFiles = 64;
// Bytes per file read or write: a count the system calls' 32-bit counts hold.
inline constexpr DWORD kLongestTransfer = DWORD{1} << 30;

// Returns the handle open at `fd`: a standard handle for 0, 1 and 2, a file this layer opened
// from kFirstFile on; INVALID_HANDLE_VALUE for any other number. Takes no lock.
HANDLE handle_of(int fd);

// A file write of `count` bytes, the count taken in `*put` (also on failure); FALSE on failure.
using WriteFileStep = BOOL (*)(void* context, const char* bytes, DWORD count, DWORD* put);
// A file read of up to `room` bytes into `into`, the count in `*got`; FALSE on failure.
using ReadFileStep = BOOL (*)(void* context, char* into, DWORD room, DWORD* got);
// True when the file read is a pipe whose other end is still open (PeekNamedPipe succeeds).
using PipeOpenStep = bool (*)(void* context);

// WriteFile on the handle `file`, as a WriteFileStep.
BOOL write_file_bytes(void* file, const char* bytes, DWORD count, DWORD* put);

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

// True when a handle of `type` (GetFileType) whose attributes are `attributes`, where
// `has_attributes` says the system told them, is a file on a disk: not a console, pipe or
// device, nor a folder or a volume. A disk file whose attributes the system does not tell (a
// network share) is one.
bool is_disk_file(DWORD type, BOOL has_attributes, DWORD attributes);
