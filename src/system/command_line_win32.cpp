#include "command_line_win32.h"

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Returns where the words after the program's name start.
std::size_t after_program_name(std::wstring_view line) {
    std::size_t at = 0;
    if (!line.empty() && line[0] == L'"') {
        std::size_t closing = line.find(L'"', 1);
        at = closing == std::wstring_view::npos ? line.size() : closing + 1;
    } else {
        while (at < line.size() && !is_blank(line[at])) ++at;
    }
    return at;
}

}  // namespace

std::vector<std::wstring> split_command_line(std::wstring_view line) {
    std::vector<std::wstring> words;
    std::size_t at = after_program_name(line);
    for (;;) {
        while (at < line.size() && is_blank(line[at])) ++at;
        if (at == line.size()) return words;
        std::wstring word;
        bool quoted = false;
        while (at < line.size() && (quoted || !is_blank(line[at]))) {
            if (line[at] == L'\\') {
                std::size_t backslashes = 0;
                for (; at < line.size() && line[at] == L'\\'; ++at) ++backslashes;
                bool before_quote = at < line.size() && line[at] == L'"';
                word.append(before_quote ? backslashes / 2 : backslashes, L'\\');
                if (before_quote && backslashes % 2 == 1) {
                    word.push_back(L'"');  // escaped: a quote in the word
                    ++at;
                }
            } else if (line[at] == L'"') {
                if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
                    word.push_back(L'"');  // "" inside quotes: a quote, and the quoting ends
                    ++at;
                    quoted = false;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                word.push_back(line[at++]);
            }
        }
        words.push_back(std::move(word));
    }
}
