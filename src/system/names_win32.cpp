// Names on Windows: the command line's words, names handed to the system in UTF-16 (a full
// path of MAX_PATH or more in its \\?\ form, so long names work without the system-wide
// long-path setting), and names read from standard input made UTF-8.
#include "names_win32.h"

#include <climits>
#include <initializer_list>
#include <utility>
#include <vector>

#include "code_pages_win32.h"
#include "command_line_win32.h"
#include "console_win32.h"
#include "files_win32.h"
#include "system_io.h"
#include "wide_text_win32.h"

// The C runtime would otherwise expand wildcards in its own copy of the arguments before main;
// relabel takes its arguments from the wide command line, as written.
extern "C" {
int _dowildcard = 0;
}

namespace {

DWORD full_path_of(const wchar_t* name, DWORD size, wchar_t* into) {
    return ::GetFullPathNameW(name, size, into, nullptr);
}

}  // namespace

std::vector<std::string> command_line_arguments(int, char**) {
    std::vector<std::string> arguments;
    for (const std::wstring& word : split_command_line(::GetCommandLineW()))
        arguments.push_back(wide_to_utf8(word));
    return arguments;
}

std::wstring system_name(const std::string& name) {
    std::wstring wide;
    if (name.empty() || !utf8_to_wide(name, wide)) return {};
    return name_for_system(wide, full_path_of);
}

DWORD unnamed_failure(const std::string& name) {
    return name.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME;
}

std::wstring name_for_system(const std::wstring& wide, FullPathStep full_path) {
    DWORD size = full_path(wide.c_str(), 0, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    DWORD length = full_path(wide.c_str(), size, full.data());
    if (length == 0 || length >= size) return wide;
    full.resize(length);
    return full.size() < MAX_PATH ? wide : long_path_form(std::move(full));
}

std::wstring long_path_form(std::wstring full) {
    for (const wchar_t* prefixed : {L"\\\\?\\", L"\\\\.\\", L"\\??\\"})
        if (full.starts_with(prefixed)) return full;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string name_in_code_page(std::string bytes, UINT code_page) {
    std::wstring wide;
    if (utf8_to_wide(bytes, wide) || bytes.size() > static_cast<std::size_t>(INT_MAX)) return bytes;
    // Bytes that are no character of the code page fail the conversion rather than become '?'
    // or U+FFFD, which could name another file.
    const int count = static_cast<int>(bytes.size());
    int units =
        ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    if (units <= 0) return bytes;
    wide.resize(static_cast<std::size_t>(units));
    if (::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), count, wide.data(),
                              units) != units)
        return bytes;
    return wide_to_utf8(wide);
}

std::string name_without_quotes(std::string name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}

std::string name_from_input(std::string bytes) {
    // A console hands out what was typed as UTF-8 already (read_typed).
    if (is_console(handle_of(kStandardInput))) return name_without_quotes(std::move(bytes));
    return name_without_quotes(name_in_code_page(std::move(bytes), input_code_page()));
}
