#include "byte_stream.h"

#include "system_io.h"

ByteSource file_source(int fd) {
    ByteSource source;
    source.fd = fd;
    source.reads_end_soon = is_regular_file(fd);
    return source;
}

std::ptrdiff_t read_bytes(ByteSource& source, char* into, std::size_t capacity) {
    if (source.fd < 0) return source.read(source.context, into, capacity);
    std::ptrdiff_t got = read_from(source.fd, into, capacity);
    if (got < 0) source.failure = last_failure();
    return got;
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
