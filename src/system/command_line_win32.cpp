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

// Takes the run of backslashes at `at` into `word`: before a quote, 2n of them are n
// backslashes and 2n+1 are n and the quote itself; elsewhere each is itself.
void take_backslashes(std::wstring_view line, std::size_t& at, std::wstring& word) {
    std::size_t backslashes = 0;
    for (; at < line.size() && line[at] == L'\\'; ++at) ++backslashes;
    bool before_quote = at < line.size() && line[at] == L'"';
    word.append(before_quote ? backslashes / 2 : backslashes, L'\\');
    if (before_quote && backslashes % 2 == 1) {
        word.push_back(L'"');  // escaped: a quote in the word
        ++at;
    }
}

// Takes the quote at `at`: it opens or closes quoting, except that "" inside quotes is a quote
// in the word, and the quoting ends.
void take_quote(std::wstring_view line, std::size_t& at, std::wstring& word, bool& quoted) {
    if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
        word.push_back(L'"');
        ++at;
        quoted = false;
    } else {
        quoted = !quoted;
    }
    ++at;
}

// Returns the word that starts at `at`, which is no blank, and moves `at` past it.
std::wstring take_word(std::wstring_view line, std::size_t& at) {
    std::wstring word;
    bool quoted = false;
    while (at < line.size() && (quoted || !is_blank(line[at]))) {
        if (line[at] == L'\\')
            take_backslashes(line, at, word);
        else if (line[at] == L'"')
            take_quote(line, at, word, quoted);
        else
            word.push_back(line[at++]);
    }
    return word;
}

}  // namespace

std::vector<std::wstring> split_command_line(std::wstring_view line) {
    std::vector<std::wstring> words;
    std::size_t at = after_program_name(line);
    for (;;) {
        while (at < line.size() && is_blank(line[at])) ++at;
        if (at == line.size()) return words;
        words.push_back(take_word(line, at));
    }
}
