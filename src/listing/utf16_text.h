// UTF-16 files as text, over the byte layer: a byte source's UTF-16 handed out as the text
// utf16_conversion.h describes, and text written to a byte sink as UTF-16, each keeping where it
// stands between calls in a state of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"

// Where the reading of a UTF-16 file stands between reads.
struct Utf16Reading {
    bool big_endian = false;
    bool ended = false;  // the file has no more bytes
    // Bytes read but not yet decoded, [0, unread_size): the start of a character not yet
    // whole (half a unit, or a high surrogate and what came of the next unit), or a mark read
    // to tell the encoding; at most 3.
    unsigned char unread_size = 0;
    unsigned char unread[3] = {};
    unsigned char next = 0;  // text made but not yet handed out: text[next, ready)
    unsigned char ready = 0;
    unsigned char text[24] = {};
};

// Where the writing of text as UTF-16 stands between writes.
struct Utf16Writing {
    bool big_endian = false;
    std::uint64_t text_in_file = 0;  // text bytes whose UTF-16 the file holds
    std::uint64_t file_size = 0;     // the file's bytes for them
    // The end of the last line the latest write put in the file whole (text bytes, file bytes),
    // or where that write started: the other place a cut may go.
    std::uint64_t line_end_text = 0;
    std::uint64_t line_end_file = 0;
    // Where a write's UTF-16 is made, kept by the sink's owner: with utf16_room_for(n) bytes,
    // n bytes of text go to the system in one write. Without it, or for more text, the text
    // goes in pieces made on the stack, each ending at a line end where the piece holds one.
    unsigned char* room = nullptr;
    std::size_t room_size = 0;
};

// Bytes of room in which the UTF-16 of `text_bytes` bytes of text is always made at once: a
// byte of text never takes more than two.
constexpr std::size_t utf16_room_for(std::size_t text_bytes) { return 2 * text_bytes + 64; }

// Returns the state of a reading from the file's start, where `count` (at most 2) bytes
// `read_already` were read (a mark, to tell the encoding) and are decoded first.
Utf16Reading start_utf16_reading(bool big_endian, const unsigned char* read_already = nullptr,
                                 std::size_t count = 0);

// Returns the bytes of text placed in `into`, 0 at the end, -1 on a read error. Allocates
// nothing.
std::ptrdiff_t read_utf16(ByteSource& source, Utf16Reading& state, char* into,
                          std::size_t capacity);

// Writes [bytes, bytes + count) of text as UTF-16: every write it hands the sink ends at a line
// end (or at the end of the text), unless a line's UTF-16 does not fit the room it has. Returns
// true when all of them were written, else false with `*written` set to the text whose whole
// UTF-16 the file took (the file then holds exactly that). Allocates nothing and takes no lock,
// so an exit action may call it.
bool write_utf16(ByteSink& sink, Utf16Writing& state, const char* bytes, std::size_t count,
                 std::size_t* written);

// Keeps the UTF-16 of the first `size` text bytes, where `size` is all the text written, or
// the end of the last line the latest write put in the file whole, or where that write
// started; false for any other size, or when the cut fails. Safe in an exit action.
bool cut_utf16(ByteSink& sink, Utf16Writing& state, std::uint64_t size);
