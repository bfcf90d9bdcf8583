#include "byte_stream.h"

#include "system_io.h"

std::ptrdiff_t read_text(ByteSource& source, char* into, std::size_t capacity) {
    if (source.utf16.encoding != TextEncoding::Bytes) return read_utf16(source, into, capacity);
    return read_bytes(source, into, capacity);
}

bool write_text(ByteSink& sink, const char* bytes, std::size_t count, std::size_t* written) {
    std::size_t taken = 0;
    bool all = sink.utf16.encoding == TextEncoding::Bytes ? write_bytes(sink, bytes, count, &taken)
                                                          : write_utf16(sink, bytes, count, &taken);
    if (written != nullptr) *written = taken;
    return all;
}

bool cut_text(ByteSink& sink, std::uint64_t size) {
    if (sink.utf16.encoding != TextEncoding::Bytes) return cut_utf16(sink, size);
    return cut_bytes(sink, size);
}

std::ptrdiff_t read_bytes(ByteSource& source, char* into, std::size_t capacity) {
    if (source.fd >= 0) return read_from(source.fd, into, capacity);
    return source.read(source.context, into, capacity);
}

bool write_bytes(ByteSink& sink, const char* bytes, std::size_t count, std::size_t* written) {
    if (sink.fd < 0) return sink.write(sink.context, bytes, count, written);
    if (write_to(sink.fd, bytes, count, written)) return true;
    sink.failure = last_failure();
    return false;
}

bool cut_bytes(ByteSink& sink, std::uint64_t size) {
    if (sink.fd >= 0) return truncate_file(sink.fd, size);
    return sink.cut(sink.context, size);
}
