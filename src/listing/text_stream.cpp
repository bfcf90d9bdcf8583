#include "text_stream.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_utf16(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
}

// The first reading of a listing: reads its first two bytes (in as many reads as it takes) and
// decides how it reads, UTF-16 after a mark, else as it is, those bytes first.
[[gnu::noinline]] std::ptrdiff_t read_first_text(TextSource& source, char* into,
                                                 std::size_t capacity) {
    if (!source.head_read) {
        std::size_t got = 0;
        while (got < sizeof source.head) {
            std::ptrdiff_t more = read_bytes(
                source.bytes, reinterpret_cast<char*>(source.head) + got, sizeof source.head - got);
            if (more < 0) return -1;
            if (more == 0) break;
            got += static_cast<std::size_t>(more);
        }
        const bool mark_le = got == 2 && source.head[0] == 0xFF && source.head[1] == 0xFE;
        const bool mark_be = got == 2 && source.head[0] == 0xFE && source.head[1] == 0xFF;
        if (mark_le || mark_be) {
            // The mark is the text's first character, as the reader's byte order mark.
            source.encoding = mark_le ? TextEncoding::Utf16LE : TextEncoding::Utf16BE;
            source.utf16 = start_utf16_reading(mark_be, source.head, got);
            return read_utf16(source.bytes, source.utf16, into, capacity);
        }
        source.head_read = true;
        source.head_size = static_cast<unsigned char>(got);
    }
    std::size_t count = std::min<std::size_t>(source.head_size - source.head_next, capacity);
    if (count != 0) std::memcpy(into, source.head + source.head_next, count);
    source.head_next = static_cast<unsigned char>(source.head_next + count);
    if (source.head_next == source.head_size) source.encoding = TextEncoding::Bytes;
    return static_cast<std::ptrdiff_t>(count);
}

}  // namespace

TextSource text_source(ByteSource bytes, TextEncoding encoding) {
    TextSource source;
    source.bytes = bytes;
    source.encoding = encoding;
    if (is_utf16(encoding)) source.utf16 = start_utf16_reading(encoding == TextEncoding::Utf16BE);
    return source;
}

TextEncoding encoding_read(const TextSource& source) {
    return source.encoding == TextEncoding::Sniff ? TextEncoding::Bytes : source.encoding;
}

TextSink text_sink(ByteSink bytes, TextEncoding encoding) {
    TextSink sink;
    sink.bytes = bytes;
    sink.encoding = encoding;
    sink.utf16.big_endian = encoding == TextEncoding::Utf16BE;
    return sink;
}

std::ptrdiff_t read_text(TextSource& source, char* into, std::size_t capacity) {
    switch (source.encoding) {
        case TextEncoding::Bytes:
            return read_bytes(source.bytes, into, capacity);
        case TextEncoding::Sniff:
            return read_first_text(source, into, capacity);
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            break;
    }
    return read_utf16(source.bytes, source.utf16, into, capacity);
}

bool write_text(TextSink& sink, const char* bytes, std::size_t count, std::size_t* written) {
    std::size_t taken = 0;
    bool all = sink.encoding == TextEncoding::Bytes
                   ? write_bytes(sink.bytes, bytes, count, &taken)
                   : write_utf16(sink.bytes, sink.utf16, bytes, count, &taken);
    if (written != nullptr) *written = taken;
    return all;
}

bool cut_text(TextSink& sink, std::uint64_t size) {
    if (sink.encoding == TextEncoding::Bytes) return cut_bytes(sink.bytes, size);
    return cut_utf16(sink.bytes, sink.utf16, size);
}
