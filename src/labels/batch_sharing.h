// Shares a pass over a listing between the thread that runs it and a helper thread: the lines
// are read in batches, whichever of the two is free works on the next batch read, and the pass
// takes each worked batch in file order, on its own thread. The helper reads ahead while there
// is room; the pass reads only when nothing read is left, so that it goes on at the speed of
// one thread when the helper gets no processor (a busy machine). Where the reads may wait for
// ever (a pipe, a terminal) or the system gives no thread, the pass's thread does it all, one
// batch at a time, reading only when it needs the next.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "line_reader.h"
#include "system_io.h"

inline constexpr std::size_t kLineBatch = 128;         // lines a batch holds at most
inline constexpr std::uint32_t kBatchesInFlight = 16;  // batches read and not yet taken, at most
// Batch i lies in slot i % kBatchesInFlight, and the batch counters wrap at 2^32: only a
// power of two divides 2^32, so that batch 2^32 - 1 and batch 0, one after the other, still
// lie in slots one apart.
static_assert(std::has_single_bit(kBatchesInFlight));

struct LineBatch {
    std::string_view lines[kLineBatch];  // the first `count` are the batch's lines
    std::size_t count = 0;               // 0 only for the last batch: the input has no more lines
    std::uint64_t first_line = 0;        // the nonempty lines of the listing before the batch's
};

// Works on one batch, on either thread: `slot` (below kBatchesInFlight) names the batch's place
// for results until the pass takes it; `helper` tells which thread runs it, for state of its
// own. Must not throw but std::bad_alloc.
using BatchWork = void (*)(void* context, const LineBatch& batch, std::size_t slot, bool helper);

// What the two threads share. Batches are counted from 0, modulo 2^32; batch i lies in
// batches[i % kBatchesInFlight] from when it is read until the pass has taken it.
struct SharedBatches {
    LineReader* reader = nullptr;
    BatchWork work = nullptr;
    void* work_context = nullptr;
    LineBatch batches[kBatchesInFlight];
    std::atomic<std::uint32_t> worked[kBatchesInFlight] = {};  // i + 1 once batch i is worked on
    std::atomic<std::uint32_t> filled{0};                      // batches read
    std::atomic<std::uint32_t> claimed{0};   // batches a thread has set out to work on
    std::atomic<std::uint32_t> released{0};  // batches the pass has taken; only it writes it
    std::atomic<std::uint32_t> events{0};    // moves whenever one of the above does
    // The pass's [0] and the helper's [1]: while asleep on `events`, or about to be, the
    // number of that sleep, until woken; else 0.
    std::atomic<std::uint32_t> sleeping[2] = {};
    std::uint32_t sleeps[2] = {};   // each side's own count of its sleeps, which tells them apart
    std::atomic<bool> stop{false};  // the pass wants nothing more
    std::atomic<bool> out_of_memory{false};  // the helper ran out of memory and stopped
    // A thread reads: the reader and `filled` are its. Set for good once a read ran out of
    // memory, which leaves the reader fit for nothing more.
    std::atomic<bool> reading{false};
    std::atomic<bool> input_ended{false};  // the last batch has been read
    std::uint32_t taken = 0;               // batches the pass has taken; only the pass uses it
    bool on_thread = false;                // a helper thread reads and works
    SystemThread thread;
    // Called by the pass before it sleeps waiting for a batch, with `before_wait_context`; and
    // before each read when it reads itself: the reads may wait.
    void (*before_wait)(void* context) = nullptr;
    void* before_wait_context = nullptr;

    SharedBatches() = default;
    SharedBatches(const SharedBatches&) = delete;
    SharedBatches& operator=(const SharedBatches&) = delete;
    ~SharedBatches();  // ends the sharing, even when the pass ends by an exception
};

// Starts the sharing of `reader`'s lines: `work(context, ...)` is called once on every batch,
// the last (empty) one included. The helper thread is started when the source's reads end
// soon and the system gives one.
void start_sharing(SharedBatches& shared, LineReader& reader, BatchWork work, void* context,
                   void (*before_wait)(void* context) = nullptr, void* wait_context = nullptr);

// Gives back the batch returned before, and returns the next one in file order once it has
// been worked on, setting `slot` to its place; its count is 0 at the end of the input. Throws
// std::bad_alloc when reading or working ran out of memory.
const LineBatch& next_worked_batch(SharedBatches& shared, std::size_t& slot);

// Stops the helper, if any, and waits for it to end; the reader is then the caller's alone.
// Later calls do nothing.
void end_sharing(SharedBatches& shared);
