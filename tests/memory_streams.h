// Byte sources and sinks in memory, for tests and the fuzzers: a listing handed out in reads
// of any size, so that block boundaries fall anywhere, and an output that can fill up.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_stream.h"

inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

// Bytes not yet read, handed out front first, at most `most_per_read` a read, or `first_read`
// when given while none was handed out yet; once `fail_after` bytes were handed out, every
// read fails, as a read of a disk or a pipe can in the middle of a file.
struct MemoryBytes {
    std::string_view bytes;
    std::size_t most_per_read = kUnlimited;
    std::optional<std::size_t> first_read = std::nullopt;
    std::size_t fail_after = kUnlimited;
    std::size_t taken = 0;  // bytes handed out so far
    // Reads never wait, so a pass may read ahead on a thread of its own, as from a disk file;
    // false reads as from a pipe, on the pass's thread, only when the pass needs more.
    bool reads_end_soon = true;
};

// A source that reads `memory`, which must outlive it.
ByteSource memory_source(MemoryBytes& memory);

// What a sink received, and how much it takes in all before it is full (a full disk).
struct MemoryFile {
    std::string bytes;
    std::size_t room = kUnlimited;
    std::vector<std::size_t> write_ends;  // the file's size after each write it was handed
};

// A sink that appends to `file`, which must outlive it.
ByteSink memory_sink(MemoryFile& file);
