// The text of a listing over its bytes: UTF-8 (or any bytes) as they are, or UTF-16 (a file
// that starts FF FE or FE FF, as Windows editors and shells save text) converted, so that the
// line reader and the output writer above see the same kind of text either way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_stream.h"
#include "utf16_text.h"

// How a file's bytes hold its text.
enum class TextEncoding : unsigned char {
    Bytes,    // the bytes are the text (UTF-8, or any bytes at all)
    Sniff,    // a listing's first reading: its first two bytes tell, a UTF-16 mark or not
    Utf16LE,  // UTF-16, low byte first (the mark is FF FE)
    Utf16BE,  // UTF-16, high byte first (the mark is FE FF)
};

struct TextSource {
    ByteSource bytes;
    TextEncoding encoding = TextEncoding::Bytes;  // Sniff until the first read has told
    // Sniff: the first bytes, read to look for a UTF-16 mark and found to be none, go out
    // before the rest: head[head_next, head_size) is still to hand out once `head_read`.
    bool head_read = false;
    unsigned char head_next = 0;
    unsigned char head_size = 0;
    unsigned char head[2] = {};
    Utf16Reading utf16;  // Utf16LE, Utf16BE: where the conversion stands
};

struct TextSink {
    ByteSink bytes;
    TextEncoding encoding = TextEncoding::Bytes;  // Bytes, Utf16LE or Utf16BE
    Utf16Writing utf16;                           // Utf16LE, Utf16BE: where the conversion stands
};

// Returns a source that reads `bytes`, about to be read from its start, as `encoding` says:
// Sniff for the first reading of a listing, then what that found.
TextSource text_source(ByteSource bytes, TextEncoding encoding);

// Returns how `source` reads: after its first read, a Sniff has become Bytes, Utf16LE or
// Utf16BE.
TextEncoding encoding_read(const TextSource& source);

// Returns a sink that writes the text it is given to `bytes`, which hold nothing yet, as
// `encoding` (Bytes, Utf16LE or Utf16BE).
TextSink text_sink(ByteSink bytes, TextEncoding encoding);

// Returns the number of bytes of text placed in `into`, 0 at the end of the source, -1 on a
// read error (for a file, with the reason in `source.bytes.failure`).
std::ptrdiff_t read_text(TextSource& source, char* into, std::size_t capacity);

// Returns false when not every byte of text could be written (for a file, with the reason in
// `sink.bytes.failure`); sets `*written`, when given, to the number of text bytes that were,
// and the file then holds their bytes exactly. Safe in an exit action.
bool write_text(TextSink& sink, const char* bytes, std::size_t count,
                std::size_t* written = nullptr);

// Cuts what the sink holds to its first `size` bytes of text; false when that fails. For
// UTF-16, `size` must be all the text written, the end of the last line the latest write put
// in the file whole, or where that write started. Safe in an exit action.
bool cut_text(TextSink& sink, std::uint64_t size);
