// The conversions between UTF-16 and the text a UTF-16 listing reads as, on buffers alone: no
// file, and nothing kept between calls but what the caller hands back in.
//
// The text of UTF-16, mark included: each unit, or each pair of surrogates, as its UTF-8 (the
// mark as EF BB BF, the reader's own byte order mark); an unpaired surrogate as its three bytes
// (ED A0 80 to ED BF BF); an odd last byte b as the two bytes F8 + b / 64, 80 + b % 64, which
// UTF-8 never holds and which hold no blank, TAB, CR, LF or Ctrl-Z. Two files read as the same
// text only when they hold the same bytes.
//
// Text goes back the other way: every character's UTF-8 (an unpaired surrogate's too) as its
// unit or pair; an odd byte's two bytes as that one byte, after the LF that follows it, so
// every line stays whole UTF-16 and the file ends in that byte as the listing did; any other
// byte as the unit of its value.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes the whole characters at the start of [in, in + size) into text at `out` and returns
// its end; `*used` is set to the bytes decoded. What is left is the start of a character: half
// a unit, or a high surrogate (and half a unit) whose next unit has not come yet. The text
// takes at most 3 bytes for every 2 decoded, and each character is read before its text is
// written, so `in` may lie ahead of `out` in one buffer.
unsigned char* decode_utf16(bool big_endian, const unsigned char* in, std::size_t size,
                            unsigned char* out, std::size_t* used);

// Writes the text of the `count` (at most 3) bytes a file left unfinished at its end: a high
// surrogate alone, and an odd last byte as its two bytes (F8..FB, 80..BF). Returns the end.
unsigned char* decode_utf16_end(bool big_endian, const unsigned char* unfinished, std::size_t count,
                                unsigned char* out);

// An encoding's odd byte when none waits to be written.
inline constexpr int kNoOddByte = -1;

// Bytes an encoding leaves free at the end of its output: room for one more step and the odd
// byte.
inline constexpr std::size_t kEncodeSlack = 40;

// Encodes text from `*in` on into [out, out + size), which holds more than kEncodeSlack bytes,
// until fewer than kEncodeSlack of them are left or the text ends at `end`, moving `*in` on;
// returns the bytes made. `*odd` is an odd byte still to write after the next LF, or
// kNoOddByte; at the end of the text one still waiting is written too. A character cut off by
// `end` is bytes that start none.
std::size_t encode_utf16(bool big_endian, const unsigned char** in, const unsigned char* end,
                         unsigned char* out, std::size_t size, int* odd);

// What the first bytes of the UTF-16 of a text hold whole.
struct Utf16Reach {
    std::size_t text = 0;       // the text whose whole UTF-16 lies within them
    std::uint64_t file = 0;     // its UTF-16 bytes
    std::size_t line_text = 0;  // the same up to the last LF among them
    std::uint64_t line_file = 0;
};

// Walks the UTF-16 of [in, in + count), as encode_utf16 makes it in one go, without writing it,
// to find what its first `file_bytes` bytes hold whole. A character followed by an odd byte's
// place is whole only once that byte is written.
Utf16Reach utf16_reach(bool big_endian, const unsigned char* in, std::size_t count,
                       std::uint64_t file_bytes);
