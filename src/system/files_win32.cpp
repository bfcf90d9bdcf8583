// Files on Windows: CreateFileW handles kept in the layer's own table of descriptors, read with
// ReadFile and written with WriteFile in binary, cut without moving the file position, and
// told apart by kind; standard output and error go by the console or by the code pages.
#include "files_win32.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "code_pages_win32.h"
#include "console_win32.h"
#include "failures_win32.h"
#include "names_win32.h"
#include "system_io.h"

namespace {

// The standard handles are 0, 1 and 2, files this layer opened from 3 on. The table is this
// layer's own, so a file never takes a standard stream's number, and reading it takes no lock
// (a console event's handler writes through it).
std::atomic<HANDLE> open_files[kMostOpenFiles];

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

BOOL read_file_step(void* file, char* into, DWORD room, DWORD* got) {
    return ::ReadFile(static_cast<HANDLE>(file), into, room, got, nullptr);
}

// A pipe whose other end has closed fails to be peeked at; so does a Linux pipe that wine
// hands out, whose reads at the end succeed with nothing.
bool is_open_pipe(void* handle) {
    return ::GetFileType(static_cast<HANDLE>(handle)) == FILE_TYPE_PIPE &&
           ::PeekNamedPipe(static_cast<HANDLE>(handle), nullptr, 0, nullptr, nullptr, nullptr);
}

}  // namespace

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

BOOL write_file_bytes(void* file, const char* bytes, DWORD count, DWORD* put) {
    return ::WriteFile(static_cast<HANDLE>(file), bytes, count, put, nullptr);
}

bool write_through(WriteFileStep write, void* context, const char* bytes, std::size_t count,
                   std::size_t* written) {
    std::size_t done = 0;
    while (done != count) {
        DWORD most = static_cast<DWORD>(std::min<std::size_t>(count - done, kLongestTransfer));
        DWORD put = 0;
        BOOL ok = write(context, bytes + done, most, &put);
        done += std::min(put, most);  // a write that failed may have taken a part first
        if (ok && put == 0) ::SetLastError(ERROR_DISK_FULL);  // taking nothing: no room left
        if (!ok || put == 0) break;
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
    const DWORD most = static_cast<DWORD>(std::min<std::size_t>(capacity, kLongestTransfer));
    for (;;) {
        DWORD got = 0;
        BOOL ok = read(context, into, most, &got);
        DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
        if (ok && got == 0 && most != 0 && still_open(context)) continue;
        return file_read_result(ok, got, error);
    }
}

bool is_disk_file(DWORD type, BOOL has_attributes, DWORD attributes) {
    return type == FILE_TYPE_DISK &&
           (!has_attributes ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0);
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

bool is_pipe(int fd) { return ::GetFileType(handle_of(fd)) == FILE_TYPE_PIPE; }

// A disk, a volume and a file on either all answer FILE_TYPE_DISK.
bool is_storage(int fd) { return ::GetFileType(handle_of(fd)) == FILE_TYPE_DISK; }

bool is_regular_file(int fd) {
    HANDLE handle = handle_of(fd);
    DWORD type = ::GetFileType(handle);
    FILE_BASIC_INFO basic{};
    BOOL has_attributes =
        type == FILE_TYPE_DISK &&
        ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
    return is_disk_file(type, has_attributes, basic.FileAttributes);
}

std::ptrdiff_t read_from(int fd, char* into, std::size_t capacity) {
    HANDLE handle = handle_of(fd);
    std::ptrdiff_t got = 0;
    if (is_console(handle)) {
        got = read_console(handle, into, capacity);
    } else {
        got = read_file_bytes(read_file_step, is_open_pipe, handle, into, capacity);
    }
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
