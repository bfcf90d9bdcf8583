// Threads on Windows: a helper thread from CreateThread, and sleeping on a word until another
// thread changes it (WaitOnAddress), without the C++ library's threads, which this toolchain
// may lack.
#include "system_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// A small stack, as reserved address space: the work of a thread here goes a few calls deep,
// and its data is on the heap. Only the pages used are ever committed.
constexpr SIZE_T kThreadStack = SIZE_T{256} << 10;

DWORD WINAPI run_thread(LPVOID thread) {
    const SystemThread& started = *static_cast<const SystemThread*>(thread);
    started.work(started.argument);
    return 0;
}

}  // namespace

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
