#include "names_win32.h"

#include <climits>
#include <initializer_list>
#include <utility>

#include "system_calls_win32.h"
#include "wide_text_win32.h"

std::wstring system_name(const std::string& name) {
    std::wstring wide;
    if (name.empty() || !utf8_to_wide(name, wide)) return {};
    return name_for_system(wide);
}

DWORD unnamed_failure(const std::string& name) {
    return name.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_NAME;
}

std::wstring name_for_system(const std::wstring& wide) {
    DWORD size = system_calls.get_full_path_name(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    DWORD length = system_calls.get_full_path_name(wide.c_str(), size, full.data(), nullptr);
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
    const std::size_t first = name.find('"');
    if (first == std::string::npos) return name;
    const std::size_t last = name.rfind('"');
    // Blanks before the first quote and after the last are outside every quote; a name that
    // starts or ends with a blank inside the quotes keeps it.
    const bool blank_before = name.find_first_not_of(" \t") == first;
    const bool blank_after = name.find_last_not_of(" \t") == last;
    std::string kept;
    for (std::size_t at = blank_before ? first : 0; at != (blank_after ? last + 1 : name.size());
         ++at)
        if (name[at] != '"') kept.push_back(name[at]);
    return kept;
}
