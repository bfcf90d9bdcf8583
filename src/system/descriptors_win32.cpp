#include "descriptors_win32.h"

#include <algorithm>
#include <atomic>

#include "system_calls_win32.h"

namespace {

// Files this layer opened, from kFirstFile on. The table is this layer's own, so a file never
// takes a standard stream's number, and reading it takes no lock (a console event's handler
// writes through it).
std::atomic<HANDLE> open_files[kMostOpenFiles];

// The latest failure of each thread lies in a TLS slot of its own, taken before main starts,
// so that the helper's failed read and the main thread's failed write never swap reasons. A
// slot below TLS_MINIMUM_AVAILABLE lies in the thread's own block, so that TlsGetValue and
// TlsSetValue allocate nothing and take no lock, even on a console event's thread, which has
// never used it before; a thread's slot starts as 0, ERROR_SUCCESS. (The compiler's
// thread_local would allocate on a thread's first use.) Not `taken` when no such slot was to
// be had, and before it is taken: then one value serves the whole process.
struct FailureSlot {
    DWORD index;
    bool taken;
};

FailureSlot take_failure_slot() {
    DWORD index = ::TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES) return {0, false};
    if (index >= TLS_MINIMUM_AVAILABLE) {  // the expansion slots are allocated on first use
        ::TlsFree(index);
        return {0, false};
    }
    return {index, true};
}
const FailureSlot failure_slot = take_failure_slot();

// Without a slot: written by every thread and by a console event's action, atomic, never a
// lock.
std::atomic<DWORD> recorded_failure{ERROR_SUCCESS};

}  // namespace

HANDLE handle_of(int fd) {
    static constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                                                 STD_ERROR_HANDLE};
    if (fd >= 0 && fd < kFirstFile) return system_calls.get_std_handle(kStandardHandles[fd]);
    if (fd < kFirstFile || fd >= kFirstFile + kMostOpenFiles) return INVALID_HANDLE_VALUE;
    HANDLE handle = open_files[fd - kFirstFile].load(std::memory_order_acquire);
    return handle != nullptr ? handle : INVALID_HANDLE_VALUE;
}

int add_descriptor(HANDLE file) {
    for (int i = 0; i < kMostOpenFiles; ++i) {
        HANDLE empty = nullptr;
        if (open_files[i].compare_exchange_strong(empty, file, std::memory_order_acq_rel))
            return kFirstFile + i;
    }
    ::CloseHandle(file);
    return failed_with(ERROR_TOO_MANY_OPEN_FILES, -1);
}

HANDLE remove_descriptor(int fd) {
    HANDLE file = nullptr;
    if (fd >= kFirstFile && fd < kFirstFile + kMostOpenFiles)
        file = open_files[fd - kFirstFile].exchange(nullptr, std::memory_order_acq_rel);
    return file != nullptr ? file : failed_with(ERROR_INVALID_HANDLE, HANDLE{nullptr});
}

bool write_through(HANDLE file, const char* bytes, std::size_t count, std::size_t* written) {
    std::size_t done = 0;
    while (done != count) {
        DWORD most = static_cast<DWORD>(std::min<std::size_t>(count - done, kLongestTransfer));
        DWORD put = 0;
        BOOL ok = system_calls.write_file(file, bytes + done, most, &put, nullptr);
        done += std::min(put, most);  // a write that failed may have taken a part first
        if (ok && put == 0) ::SetLastError(ERROR_DISK_FULL);  // taking nothing: no room left
        if (!ok || put == 0) break;
    }
    if (written != nullptr) *written = done;
    return done == count;
}

void note_failure(DWORD code) {
    if (failure_slot.taken)
        ::TlsSetValue(failure_slot.index, reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(code)));
    else
        recorded_failure.store(code, std::memory_order_relaxed);
}

DWORD noted_failure() {
    if (!failure_slot.taken) return recorded_failure.load(std::memory_order_relaxed);
    return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(::TlsGetValue(failure_slot.index)));
}
