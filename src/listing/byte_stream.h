// Raw bytes in and out, the lowest layer of a listing: an open file, or any other place that
// hands out or takes bytes through a function (tests keep theirs in memory). Each source and
// sink keeps the system's reason for its own latest failure, for whoever reports it later.
#pragma once

#include <cstddef>
#include <cstdint>

// How much a writer gives per system call.
inline constexpr std::size_t kDefaultBlock = std::size_t{256} * 1024;

// How much a reader of a listing takes per system call. Where a thread reads ahead, the reader
// keeps two buffers of about this size; small enough that they stay in the processor's cache
// beside the lines being worked on.
inline constexpr std::size_t kReadBlock = std::size_t{64} * 1024;

struct ByteSource {
    int fd = -1;  // read with the system's read when >= 0; otherwise through `read`
    // Places up to `capacity` bytes in `into` and returns how many, 0 at the end, -1 on an error.
    std::ptrdiff_t (*read)(void* context, char* into, std::size_t capacity) = nullptr;
    void* context = nullptr;
    int failure = 0;  // the system's code for why the latest failed read of `fd` failed; 0 while
                      // none has, and for a source read through `read`
    // Every read ends soon, whatever anyone else does: a disk file's, or memory's. A pipe's or
    // a terminal's may wait for ever for its writer.
    bool reads_end_soon = false;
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
    int failure = 0;  // the system's code for why the latest failed write to `fd` failed, kept
                      // apart from any cut after it, which may fail for its own reason
};

// Returns a source that reads the open file `fd`.
ByteSource file_source(int fd);

inline ByteSink file_sink(int fd) {
    ByteSink sink;
    sink.fd = fd;
    return sink;
}

// Returns the number of bytes placed in `into`, 0 at the end of the source, -1 on a read error
// (for a file, with the reason in `source.failure`).
std::ptrdiff_t read_bytes(ByteSource& source, char* into, std::size_t capacity);

// Returns false when not every byte could be written (for a file, with the reason in
// `sink.failure`), and sets `*written` to the number that were. Safe in an exit action.
bool write_bytes(ByteSink& sink, const char* bytes, std::size_t count, std::size_t* written);

// Cuts what the sink holds to its first `size` bytes; false when that fails. Safe in an exit
// action.
bool cut_bytes(ByteSink& sink, std::uint64_t size);
