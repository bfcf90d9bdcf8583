// A file's identity on Windows: whether two open handles, or an open handle and a name, reach
// the one same file, whatever name reached it. What the system tells of a file is gathered by
// calls passed in, and the decision is made from the facts alone, so that a test can give it
// what no drive under wine tells.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

// What a file system tells of an open file's identity: the newer 128-bit id with a 64-bit
// volume serial, and the older 64-bit index with a 32-bit serial, each where it gives it.
struct FileIds {
    BOOL has_new = FALSE;
    FILE_ID_INFO new_id{};
    BOOL has_old = FALSE;
    BY_HANDLE_FILE_INFORMATION old_id{};
};

// What two sets of ids tell of two open files: one file, two files, or nothing.
enum class Sameness { One, Two, Unknown };

// The ids' answer: by the newer ids where both files have them, else by the older ones. An id
// of zero is none; two ids that differ are two files, while equal ids are one file only on
// one volume, which a serial of zero (a handle wine made of a Linux file) does not show.
Sameness ids_sameness(const FileIds& a, const FileIds& b);

// All the system tells of an open file for telling it from another.
struct FileFacts {
    DWORD type = FILE_TYPE_UNKNOWN;  // GetFileType: a disk file, a pipe, a character device
    FileIds ids;
    std::wstring path;  // the final path; empty when there is none
    DWORD links = 0;    // the names the file has; 0 when not told
};

// True when the two open files must be taken for one: the ids or the final paths (compared
// exactly) show one file, or, for two disk files, neither shows two; a pipe or a device is
// never a disk file, and two of them are one only where the ids or paths show it.
bool counts_as_one_file(const FileFacts& a, const FileFacts& b);

// The calls that tell of an open file: its type (GetFileType), its newer ids
// (GetFileInformationByHandleEx with FileIdInfo), its older ids (GetFileInformationByHandle),
// its count of names (GetFileInformationByHandleEx with FileStandardInfo), each FALSE when not
// told, and its final path (GetFinalPathNameByHandleW, normalised, links resolved: its length
// into `into`, which holds `size` units; the size it needs when that is more; 0 on a failure).
struct IdentityCalls {
    DWORD (*type)(void* handle);
    BOOL (*new_ids)(void* handle, FILE_ID_INFO* into);
    BOOL (*old_ids)(void* handle, BY_HANDLE_FILE_INFORMATION* into);
    BOOL (*names)(void* handle, FILE_STANDARD_INFO* into);
    DWORD (*final_path)(void* handle, wchar_t* into, DWORD size);
};

// Returns the path the system reached the file open at `handle` by; empty when it has none (a
// console, a pipe), or when it changed between asking its size and reading it.
std::wstring final_path_by(const IdentityCalls& calls, void* handle);

// Returns what the system tells of the file open at `handle`; what it does not tell is not
// known (no ids, no path, no count of names), whatever a failed call left behind.
FileFacts file_facts_by(const IdentityCalls& calls, void* handle);

// final_path_by, file_facts_by, and the ids of file_facts_by, with the system's calls.
std::wstring final_path(HANDLE handle);
FileFacts file_facts(HANDLE handle);
FileIds file_ids(HANDLE handle);
