// UTF-16 listings, as Windows editors and shells save them (starting FF FE or FE FF): a source
// hands out their text as WTF-8, which the reader takes like any listing, and a sink writes the
// text it is given back as UTF-16 of the same byte order.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteSource;
struct ByteSink;

// How a file's bytes hold its text.
enum class TextEncoding : unsigned char {
    Bytes,    // the bytes are the text (UTF-8, or any bytes at all)
    Sniff,    // a listing's first reading: its first two bytes tell, a UTF-16 mark or not
    Utf16LE,  // UTF-16, low byte first (the mark is FF FE)
    Utf16BE,  // UTF-16, high byte first (the mark is FE FF)
};

// The text a UTF-16 file reads as, mark included: each unit, or each pair of surrogates, as
// its UTF-8 (the mark as EF BB BF, the reader's own byte order mark); an unpaired surrogate as
// its three bytes (ED A0 80 to ED BF BF); an odd last byte b as the two bytes F8 + b / 64,
// 80 + b % 64, which UTF-8 never holds and which hold no blank, TAB, CR, LF or Ctrl-Z. Two
// files read as the same text only when they hold the same bytes.
//
// A UTF-16 sink writes text back the other way: every character's UTF-8 (an unpaired
// surrogate's too) as its unit or pair; an odd byte's two bytes as that one byte, after the LF
// that follows it, so every line stays whole UTF-16 and the file ends in that byte as the
// listing did; any other byte as the unit of its value.

// Where a source stands in turning UTF-16 into text. Reset by read_as.
struct Utf16Reading {
    TextEncoding encoding = TextEncoding::Bytes;
    bool sniffed = false;        // Sniff: the first bytes were read, and were no UTF-16 mark
    bool ended = false;          // the file has no more bytes
    unsigned char held = 0;      // bytes of a character not yet whole, in `hold`: half a
    unsigned char hold[3] = {};  // unit, or a high surrogate and what came of the next unit
    unsigned char next = 0;      // text made but not yet handed out: text[next, ready)
    unsigned char ready = 0;
    unsigned char text[24] = {};
};

// Where a sink stands in writing text as UTF-16. Reset by write_as.
struct Utf16Writing {
    TextEncoding encoding = TextEncoding::Bytes;
    std::uint64_t text_held = 0;  // text bytes whose UTF-16 the file holds
    std::uint64_t file_held = 0;  // the file's bytes for them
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

// Makes `source`, about to be read from its start, read as `encoding` says: Sniff for the first
// reading of a listing, then what that found.
void read_as(ByteSource& source, TextEncoding encoding);

// Returns how `source` reads: after its first read, a Sniff has become Bytes, Utf16LE or Utf16BE.
TextEncoding encoding_read(const ByteSource& source);

// Makes `sink`, which holds nothing yet, write the text it is given as `encoding` (Bytes,
// Utf16LE or Utf16BE).
void write_as(ByteSink& sink, TextEncoding encoding);

// read_text for a source that reads other than Bytes: returns the bytes of text placed in
// `into`, 0 at the end, -1 on a read error.
std::ptrdiff_t read_utf16(ByteSource& source, char* into, std::size_t capacity);

// write_text for a UTF-16 sink, in text bytes: every write it hands the system ends at a line
// end (or at the end of the text), unless a line's UTF-16 does not fit the room it has. Returns
// true when all of them were written, else
// false with `*written` set to the text whose whole UTF-16 the file took (the file then holds
// exactly that). Allocates nothing and takes no lock, so an exit action may call it.
bool write_utf16(ByteSink& sink, const char* bytes, std::size_t count, std::size_t* written);

// cut_text for a UTF-16 sink: keeps the UTF-16 of the first `size` text bytes, where `size` is
// all the text written, or the end of the last line the latest write put in the file whole, or
// where that write started; false for any other size, or when the cut fails. Safe in an exit
// action.
bool cut_utf16(ByteSink& sink, std::uint64_t size);
