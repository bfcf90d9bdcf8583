/*
 * Hands out ByteSource and ByteSink callbacks over a MemoryBytes or MemoryFile held by the caller.
 * Reads copy from the front of the view and advance `taken`; writes append up to `room` and log
 * each write's end; cuts only shrink.
 */
#include "memory_streams.h"

#include <algorithm>
#include <cstring>

namespace {

std::ptrdiff_t read_memory(void* context, char* into, std::size_t capacity) {
    auto& memory = *static_cast<MemoryBytes*>(context);
    // The check above keeps `fail_after - taken` below from wrapping.
    if (memory.taken >= memory.fail_after) return -1;
    std::size_t most = memory.most_per_read;
    if (memory.taken == 0 && memory.first_read) most = *memory.first_read;
    std::size_t count =
        std::min({capacity, memory.bytes.size(), most, memory.fail_after - memory.taken});
    if (count != 0) std::memcpy(into, memory.bytes.data(), count);
    memory.bytes.remove_prefix(count);
    memory.taken += count;
    return static_cast<std::ptrdiff_t>(count);
}

bool write_memory(void* context, const char* bytes, std::size_t count, std::size_t* written) {
    auto& file = *static_cast<MemoryFile*>(context);
    // Room left, never below zero: room 12, size 9, count 9 appends 3 and reports failure.
    std::size_t taken = std::min(count, file.room - std::min(file.room, file.bytes.size()));
    file.bytes.append(bytes, taken);
    file.write_ends.push_back(file.bytes.size());
    *written = taken;
    return taken == count;
}

bool cut_memory(void* context, std::uint64_t size) {
    auto& file = *static_cast<MemoryFile*>(context);
    // A cut past the end leaves the file as it is.
    if (size < file.bytes.size()) file.bytes.resize(size);
    return true;
}

}  // namespace

ByteSource memory_source(MemoryBytes& memory) {
    ByteSource source;
    source.read = read_memory;
    source.context = &memory;
    source.reads_end_soon = memory.reads_end_soon;
    return source;
}

ByteSink memory_sink(MemoryFile& file) {
    ByteSink sink;
    sink.write = write_memory;
    sink.cut = cut_memory;
    sink.context = &file;
    return sink;
}
