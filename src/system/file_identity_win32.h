// A file's identity and kind on Windows: whether two open handles reach the one same file,
// whatever name reached each, and whether one is a file on a disk. The decisions are made from
// the facts the system tells alone, so that a test can give them what no drive under wine
// tells.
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
};

// What the facts tell of two open files: two of other types (a disk file, a pipe, a device)
// are two; the ids, or one final path (compared exactly), show one; ids apart show two; other
// paths tell nothing, since a server makes a path of each name that reached one file.
Sameness facts_sameness(const FileFacts& a, const FileFacts& b);

// True when the two open files must be taken for one: the facts show one, or, for two disk
// files they leave untold, the locks (locks_sameness) do not show two. A pipe or a device is
// never a disk file, and two of them are one only where the facts show it.
bool counts_as_one_file(const FileFacts& a, const FileFacts& b,
                        Sameness by_locks = Sameness::Unknown);

// What the file system's own locks tell of two open disk files: with one byte far past any
// end locked through `a`, the same byte is refused to `b` on the one same file and granted on
// another; nothing where either lock fails otherwise. Leaves no lock behind.
Sameness locks_sameness(HANDLE a, HANDLE b);

// Returns the path the system reached the file open at `handle` by (GetFinalPathNameByHandleW,
// normalised, links resolved; or as opened where the normalised one fails); empty when it has
// none (a console, a pipe), or when it changed between asking its size and reading it.
std::wstring final_path(HANDLE handle);

// Returns what the system tells of the file open at `handle`: its type, its newer ids
// (GetFileInformationByHandleEx with FileIdInfo), its older ids (GetFileInformationByHandle)
// and its final path. What it does not tell is not known (no ids, no path), whatever a failed
// call left behind.
FileFacts file_facts(HANDLE handle);

// True when both handles are open on one file, or on two disk files neither the system's
// facts nor its locks tell apart (counts_as_one_file).
bool same_file_handles(HANDLE a, HANDLE b);

// True when a handle of `type` (GetFileType) whose attributes are `attributes`, where
// `has_attributes` says the system told them, is a file on a disk: not a console, pipe or
// device, nor a folder or a volume. A disk file whose attributes the system does not tell (a
// network share) is one.
bool is_disk_file(DWORD type, BOOL has_attributes, DWORD attributes);
