// Failures on Windows: the code of the latest call of the layer that failed on each thread, and
// FormatMessageW's words for a code, in the user's language, from fixed buffers.
#include "failures_win32.h"

#include <atomic>
#include <cstring>
#include <cwchar>

#include "system_io.h"
#include "whole_characters.h"
#include "wide_text_win32.h"

namespace {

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

// UTF-16 units kept of the system's words for a failure: more than any message takes.
constexpr DWORD kFailureWordsUnits = 512;

}  // namespace

void note_failure(DWORD code) {
    if (failure_slot.taken)
        ::TlsSetValue(failure_slot.index, reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(code)));
    else
        recorded_failure.store(code, std::memory_order_relaxed);
}

DWORD without_line_end(const wchar_t* words, DWORD length) {
    while (length != 0 &&
           (words[length - 1] == L'\n' || words[length - 1] == L'\r' || words[length - 1] == L' '))
        --length;
    return length;
}

int last_failure() {
    if (!failure_slot.taken)
        return static_cast<int>(recorded_failure.load(std::memory_order_relaxed));
    return static_cast<int>(reinterpret_cast<ULONG_PTR>(::TlsGetValue(failure_slot.index)));
}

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
