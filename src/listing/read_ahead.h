// Reads a listing's lines in batches, a few batches ahead of the pass that takes them, on a
// thread of its own where the reads never wait long: reading, the digest and finding the
// lines then run beside the pass's own work, on another processor.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "line_reader.h"
#include "system_io.h"

inline constexpr std::size_t kLineBatch = 128;     // lines a batch holds at most
inline constexpr std::uint32_t kBatchesAhead = 8;  // batches the reading thread may fill ahead

struct LineBatch {
    std::string_view lines[kLineBatch];  // the first `count` are the batch's lines
    std::size_t count = 0;               // 0: the input has no more lines
};

// The two sides share the batches; each writes only its own counter, and a batch belongs to
// the reading thread from the moment the pass releases it until the thread counts it filled.
struct ReadAhead {
    LineReader* reader = nullptr;
    LineBatch batches[kBatchesAhead];  // the i-th batch filled is batches[i % kBatchesAhead]
    std::atomic<std::uint32_t> filled{0};    // batches filled, counting from 0 (wraps)
    std::atomic<std::uint32_t> released{0};  // batches the pass is done with; filled - released
                                             // <= kBatchesAhead
    std::atomic<std::uint32_t> pass_sleeps{0};    // the pass sleeps on `filled`, or is about to
    std::atomic<std::uint32_t> reader_sleeps{0};  // the thread sleeps on `released`, or is about to
    std::atomic<bool> stop{false};                // the pass wants no more batches
    bool out_of_memory = false;  // a line did not fit in memory: the last batch is empty
    std::uint32_t taken = 0;     // batches handed to the pass; only the pass uses it
    bool on_thread = false;      // a thread reads; otherwise the pass itself, when it asks
    SystemThread thread;
    // Called by the pass before it waits for lines that may be long in coming (a read that
    // waits), with `before_wait_context`.
    void (*before_wait)(void* context) = nullptr;
    void* before_wait_context = nullptr;

    ReadAhead() = default;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead();  // stops the thread, even when the pass ends by an exception
};

// Starts reading `reader`, on a thread when its source's reads end soon and the system gives
// one; `before_wait(context)`, when given, is called whenever the pass may wait for
// the input (before each read when it reads itself). The reader must stay as it is, but for
// what the reading does, until end_read_ahead.
void start_read_ahead(ReadAhead& ahead, LineReader& reader,
                      void (*before_wait)(void* context) = nullptr, void* context = nullptr);

// Gives the lines of the batch returned before back, and returns the next batch: the next
// nonempty lines, as read_lines hands them out; a count of 0 at the end of the input. Throws
// std::bad_alloc when a line did not fit in memory.
const LineBatch& next_batch(ReadAhead& ahead);

// Stops the reading and waits for the thread to end; the reader's state is then the caller's
// to look at. Done once; later calls do nothing.
void end_read_ahead(ReadAhead& ahead);
