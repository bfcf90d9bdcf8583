#include "byte_stream.h"

#include <algorithm>
#include <cstring>

#include "system_io.h"

std::ptrdiff_t read_some(ByteSource& source, char* into, std::size_t capacity) {
    if (source.fd >= 0) return read_from(source.fd, into, capacity);
    std::size_t count = std::min({capacity, source.memory.size(), source.most_per_read});
    if (count != 0) std::memcpy(into, source.memory.data(), count);
    source.memory.remove_prefix(count);
    return static_cast<std::ptrdiff_t>(count);
}

bool write_all(ByteSink& sink, const char* bytes, std::size_t count, std::size_t* written) {
    if (sink.fd >= 0) return write_to(sink.fd, bytes, count, written);
    std::size_t taken = 0;
    if (!sink.refuse_writes && sink.memory != nullptr) {
        taken = std::min(count, sink.room - std::min(sink.room, sink.memory->size()));
        sink.memory->append(bytes, taken);
    }
    if (written != nullptr) *written = taken;
    return taken == count;
}

bool cut_sink(ByteSink& sink, std::uint64_t size) {
    if (sink.fd >= 0) return truncate_file(sink.fd, size);
    if (sink.memory != nullptr && size < sink.memory->size()) sink.memory->resize(size);
    return true;
}
