#include "read_ahead.h"

#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Looks this many times before sleeping: about as long as a read of a block from the page
// cache takes, so that a side waits for the other's work without a system call, and sleeps
// only when the other waits for the system.
constexpr int kLooksBeforeSleep = 4096;

void pause_briefly() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// True when `count` has reached `target`, counting modulo 2^32.
bool reached(std::uint32_t count, std::uint32_t target) {
    return static_cast<std::int32_t>(count - target) >= 0;
}

// Returns once `count` has reached `target`. Sleeps, after looking for a while, with `sleeps`
// set, so that the other side knows to wake it; `before_sleep` runs first when given.
void wait_until(const std::atomic<std::uint32_t>& count, std::uint32_t target,
                std::atomic<std::uint32_t>& sleeps, void (*before_sleep)(void*) = nullptr,
                void* context = nullptr) {
    for (int looks = 0; !reached(count.load(std::memory_order_acquire), target); ++looks) {
        if (looks < kLooksBeforeSleep) {
            pause_briefly();
            continue;
        }
        if (before_sleep != nullptr) before_sleep(context);
        // Set before the last look: the other side either sees it and wakes this one, or
        // stored its count before that look, which then sees it.
        sleeps.store(1);
        std::uint32_t now = count.load();
        if (!reached(now, target)) wait_on_word(count, now);
        sleeps.store(0, std::memory_order_relaxed);
    }
}

// Stores `value` in `count` and wakes the other side if it sleeps on it.
void publish(std::atomic<std::uint32_t>& count, std::uint32_t value,
             std::atomic<std::uint32_t>& sleeps) {
    count.store(value);
    if (sleeps.load() != 0) wake_word(count);
}

// What the reading thread does: fills each batch once the pass has released it, until the
// input ends or the pass stops it.
void read_batches(void* argument) {
    ReadAhead& ahead = *static_cast<ReadAhead*>(argument);
    for (std::uint32_t n = 0;; ++n) {
        wait_until(ahead.released, n + 1 - kBatchesAhead, ahead.reader_sleeps);
        if (ahead.stop.load(std::memory_order_relaxed)) return;
        LineBatch& batch = ahead.batches[n % kBatchesAhead];
        try {
            batch.count = read_lines(*ahead.reader, batch.lines, kLineBatch);
        } catch (const std::bad_alloc&) {
            batch.count = 0;
            ahead.out_of_memory = true;
        }
        publish(ahead.filled, n + 1, ahead.pass_sleeps);
        if (batch.count == 0) return;
    }
}

// The reader's wait before it writes over the lines of its first `calls` calls: one call a batch.
void release_lines(void* argument, std::uint64_t calls) {
    ReadAhead& ahead = *static_cast<ReadAhead*>(argument);
    wait_until(ahead.released, static_cast<std::uint32_t>(calls), ahead.reader_sleeps);
}

}  // namespace

void start_read_ahead(ReadAhead& ahead, LineReader& reader, void (*before_wait)(void*),
                      void* context) {
    ahead.reader = &reader;
    ahead.before_wait = before_wait;
    ahead.before_wait_context = context;
    if (reader.source.bytes.reads_end_soon) {
        reader.release_lines = release_lines;
        reader.release_lines_context = &ahead;
        ahead.on_thread = start_thread(ahead.thread, read_batches, &ahead);
    }
    if (!ahead.on_thread) {
        reader.release_lines = nullptr;
        reader.before_read = before_wait;
        reader.before_read_context = context;
    }
}

const LineBatch& next_batch(ReadAhead& ahead) {
    if (!ahead.on_thread) {
        LineBatch& batch = ahead.batches[0];
        batch.count = read_lines(*ahead.reader, batch.lines, kLineBatch);
        return batch;
    }
    if (ahead.taken != 0) publish(ahead.released, ahead.taken, ahead.reader_sleeps);
    wait_until(ahead.filled, ahead.taken + 1, ahead.pass_sleeps, ahead.before_wait,
               ahead.before_wait_context);
    const LineBatch& batch = ahead.batches[ahead.taken++ % kBatchesAhead];
    if (batch.count == 0 && ahead.out_of_memory) throw std::bad_alloc();
    return batch;
}

void end_read_ahead(ReadAhead& ahead) {
    if (ahead.reader == nullptr) return;
    if (ahead.on_thread) {
        ahead.stop.store(true, std::memory_order_relaxed);
        // Every batch counts as released, so that a wait of the thread's ends at once.
        publish(ahead.released, ahead.taken + (1u << 30), ahead.reader_sleeps);
        join_thread(ahead.thread);
        ahead.on_thread = false;
    }
    ahead.reader->release_lines = nullptr;
    ahead.reader->before_read = nullptr;
    ahead.reader = nullptr;
}

ReadAhead::~ReadAhead() { end_read_ahead(*this); }
