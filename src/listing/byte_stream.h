// Where a line reader takes its bytes and an output writer puts them: an open file, or any
// other place that hands out or takes bytes through a function (tests keep theirs in memory).
#pragma once

#include <cstddef>
#include <cstdint>

#include "utf16_text.h"

// How much a reader takes and a writer gives per system call.
inline constexpr std::size_t kDefaultBlock = std::size_t{256} * 1024;

struct ByteSource {
    int fd = -1;  // read with the system's read when >= 0; otherwise through `read`
    // Places up to `capacity` bytes in `into` and returns how many, 0 at the end, -1 on an error.
    std::ptrdiff_t (*read)(void* context, char* into, std::size_t capacity) = nullptr;
    void* context = nullptr;
    Utf16Reading utf16;  // how its bytes become text: as they are, unless read_as said otherwise
};

struct ByteSink {
    // Written with the system's write when >= 0, and then reachable from an exit action, which
    // may run in a signal handler and so writes to the descriptor directly; otherwise through
    // `write` and `cut`.
    int fd = -1;
    // Writes as much of [bytes, bytes + count) as fits, sets `*written` to that count, and
    // returns whether it was all.
    bool (*write)(void* context, const char* bytes, std::size_t count,
                  std::size_t* written) = nullptr;
    bool (*cut)(void* context, std::uint64_t size) = nullptr;  // keeps the first `size` bytes
    void* context = nullptr;
    Utf16Writing utf16;  // how text becomes its bytes: as it is, unless write_as said otherwise
    int failure = 0;     // the system's code for why the latest failed write to `fd` failed,
                         // kept apart from any cut after it, which may fail for its own reason
};

inline ByteSource file_source(int fd) {
    ByteSource source;
    source.fd = fd;
    return source;
}

inline ByteSink file_sink(int fd) {
    ByteSink sink;
    sink.fd = fd;
    return sink;
}

// Returns the number of bytes of text placed in `into`, 0 at the end of the source, -1 on a
// read error.
std::ptrdiff_t read_text(ByteSource& source, char* into, std::size_t capacity);

// Returns false when not every byte of text could be written; sets `*written`, when given, to
// the number that were.
bool write_text(ByteSink& sink, const char* bytes, std::size_t count,
                std::size_t* written = nullptr);

// Cuts what the sink holds to its first `size` bytes of text; false when that fails.
bool cut_text(ByteSink& sink, std::uint64_t size);

// The same for the file's own bytes, whatever its text encoding.
std::ptrdiff_t read_bytes(ByteSource& source, char* into, std::size_t capacity);
bool write_bytes(ByteSink& sink, const char* bytes, std::size_t count, std::size_t* written);
bool cut_bytes(ByteSink& sink, std::uint64_t size);
