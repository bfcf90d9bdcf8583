#include "console.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "system_io.h"

namespace {

// Notes the first failed write to standard output, and why it failed. A failed write to
// standard error, which only ever carries the reason for another failure, has nowhere left
// to be told.
void note_write_failure(Console& console, int fd) {
    if (fd != kStandardOutput) return;
    if (!console.output_failed) console.output_failure = last_failure();
    console.output_failed = true;
}

void write_text(Console& console, int fd, std::string_view text) {
    while (!text.empty()) {
        const void* lf = std::memchr(text.data(), '\n', text.size());
        std::size_t plain =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
        if (!write_to(fd, text.data(), plain)) note_write_failure(console, fd);
        if (lf == nullptr) return;
        if (!write_to(fd, "\r\n", 2)) note_write_failure(console, fd);
        text.remove_prefix(plain + 1);
    }
}

int descriptor_of(ConsoleStream stream) {
    return stream == ConsoleStream::Error ? kStandardError : kStandardOutput;
}

// Returns the next character of standard input, CR skipped, or -1 at the end. An error ends
// it too, and is kept to say why no name came.
int read_character(Console& console) {
    while (!console.input_ended) {
        char byte;
        std::ptrdiff_t got = read_from(kStandardInput, &byte, 1);
        if (got < 0) console.input_failure = last_failure();
        // The rest of the line typed with a Ctrl-Z goes with it: a console can be read again
        // afterwards (a failure's pause), and it must wait for a line typed then.
        if (got == 1 && byte == '\x1a' && is_terminal(kStandardInput))
            for (char rest; read_from(kStandardInput, &rest, 1) == 1 && rest != '\n';) {
            }
        if (got != 1 || byte == '\x1a') {
            console.input_ended = true;
        } else if (byte != '\r') {
            return static_cast<unsigned char>(byte);
        }
    }
    return -1;
}

}  // namespace

void say_text(Console& console, std::string_view text, ConsoleStream stream) {
    write_text(console, descriptor_of(stream), text);
}

void say_line(Console& console, std::string_view text, std::string_view name,
              ConsoleStream stream) {
    int fd = descriptor_of(stream);
    write_text(console, fd, text);
    write_text(console, fd, name);
    write_text(console, fd, "\n");
}

std::string read_name(Console& console) {
    std::string name;
    for (int c; (c = read_character(console)) != -1 && c != '\n';)
        name.push_back(static_cast<char>(c));
    return name_from_input(std::move(name));
}

void wait_for_enter(Console& console) {
    if (input_out_of_reach()) return;
    if (!is_terminal(kStandardInput)) {
        read_character(console);
        return;
    }
    for (int c; (c = read_character(console)) != -1 && c != '\n';) {
    }
}
