#include "code_pages_win32.h"

#include <algorithm>

#include "console_win32.h"
#include "descriptors_win32.h"
#include "system_calls_win32.h"
#include "whole_characters.h"
#include "wide_text_win32.h"

namespace {

// The ANSI code page of the system's locale (what older programs and editors write). Not
// GetACP, which the manifest's UTF-8 code page answers for this process.
UINT ansi_code_page() {
    DWORD ansi = 0;
    int got = system_calls.get_locale_info(
        LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
        reinterpret_cast<LPWSTR>(&ansi), sizeof ansi / sizeof(wchar_t));
    return got != 0 && ansi != 0 ? ansi : ::GetACP();
}

// The console's code page `console` (0 without a console) where a person may have typed in it
// or chosen it, on a console with a window; `otherwise` elsewhere.
UINT chosen_code_page(UINT console, UINT otherwise) {
    return console != 0 && system_calls.get_console_window() != nullptr ? console : otherwise;
}

// The bytes a UTF-16 text takes in a code page, written at `into` (room for `room` bytes; none
// to count only): a character the code page lacks as `?`, never a look-alike (best fit would
// show another name). A code page that takes no such flags (the stateful ones, GB18030) is
// converted as it converts; 0 when it cannot be.
int in_code_page(UINT code_page, const wchar_t* units, int count, char* into, int room) {
    int bytes = ::WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, units, count, into, room,
                                      "?", nullptr);
    if (bytes == 0)
        bytes = ::WideCharToMultiByte(code_page, 0, units, count, into, room, nullptr, nullptr);
    return bytes;
}

// How many of `units` (whole characters) take no more than `bytes` bytes in a code page.
std::size_t units_within(UINT code_page, const wchar_t* units, std::size_t count, DWORD bytes) {
    std::size_t done = 0;
    DWORD taken = 0;
    while (done != count) {
        int step = is_high_surrogate(units[done]) && done + 1 != count ? 2 : 1;
        taken += static_cast<DWORD>(in_code_page(code_page, units + done, step, nullptr, 0));
        if (taken > bytes) break;
        done += static_cast<std::size_t>(step);
    }
    return done;
}

}  // namespace

UINT input_code_page() {
    return chosen_code_page(system_calls.get_console_input_code_page(), ansi_code_page());
}

// The console's output code page is the one `type` shows a file in and PowerShell decodes a
// program's output in. On a console without a window, the ANSI code page that piped names are
// read in: whoever started relabel there reads its messages as it wrote the names. UTF-8,
// which loses nothing, where there is no console.
UINT messages_code_page() {
    UINT console = system_calls.get_console_output_code_page();
    return console == 0 ? CP_UTF8 : chosen_code_page(console, ansi_code_page());
}

bool write_in_code_page(HANDLE file, UINT code_page, const char* bytes, std::size_t count,
                        std::size_t* written) {
    if (code_page == CP_UTF8 || std::all_of(bytes, bytes + count, [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        }))
        return write_through(file, bytes, count, written);
    wchar_t units[kConsoleWriteUnits];
    char converted[kConsoleWriteUnits * 4];  // four bytes a unit: more than any code page takes
    std::size_t done = 0;
    while (done != count) {
        std::size_t used = 0;
        std::size_t chunk =
            convert_for_showing(bytes + done, count - done, units, kConsoleWriteUnits, &used);
        int length = in_code_page(code_page, units, static_cast<int>(chunk), converted,
                                  static_cast<int>(sizeof converted));
        std::size_t put = 0;
        if (length == 0) {  // no conversion to this code page: UTF-8 rather than nothing
            bool all = write_through(file, bytes + done, used, &put);
            done += all ? used : whole_characters(bytes + done, used, put);
            if (!all) break;
            continue;
        }
        bool all = write_through(file, converted, static_cast<std::size_t>(length), &put);
        if (!all) {
            done += bytes_shown_by(bytes + done, used,
                                   units_within(code_page, units, chunk, static_cast<DWORD>(put)));
            break;
        }
        done += used;
    }
    if (written != nullptr) *written = done;
    return done == count;
}
