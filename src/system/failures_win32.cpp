// Failures on Windows: the code of the latest call of the layer that failed, and
// FormatMessageW's words for a code, in the user's language, from fixed buffers.
#include "failures_win32.h"

#include <atomic>
#include <cstring>
#include <cwchar>

#include "system_io.h"
#include "whole_characters.h"
#include "wide_text_win32.h"

namespace {

// Written by the main thread and by a console event's action: atomic, and never a lock.
std::atomic<DWORD> recorded_failure{ERROR_SUCCESS};

// UTF-16 units kept of the system's words for a failure: more than any message takes.
constexpr DWORD kFailureWordsUnits = 512;

}  // namespace

void note_failure(DWORD code) { recorded_failure.store(code, std::memory_order_relaxed); }

DWORD without_line_end(const wchar_t* words, DWORD length) {
    while (length != 0 &&
           (words[length - 1] == L'\n' || words[length - 1] == L'\r' || words[length - 1] == L' '))
        --length;
    return length;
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
