#include "batch_sharing.h"

#include <new>

#include "speed_tricks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Looks this many times before sleeping (some microseconds): long enough for the other thread
// to end most of its work on a batch without a system call on either side, short enough that
// on a busy machine a waiting thread soon leaves its processor to one that has work, perhaps
// the other thread.
constexpr int kLooksBeforeSleep = 256;

void pause_briefly() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

constexpr int kPass = 0;
constexpr int kHelper = 1;

// Tells the other thread that something moved, waking it if it sleeps or is about to: once a
// sleep, by whoever clears that sleep's mark. A waker clears the mark it saw and no other: held
// up between seeing a mark and clearing it, it could otherwise clear the mark of the sleeper's
// next sleep and wake it before it slept, leaving it asleep with no mark for the next move to
// see. That next sleep began after this move, so it needs no waking for it.
void announce(SharedBatches& shared) {
    shared.events.fetch_add(1);
    for (std::atomic<std::uint32_t>& sleeps : shared.sleeping) {
        std::uint32_t mark = sleeps.load();
        if (mark != 0 && sleeps.compare_exchange_strong(mark, 0)) wake_word(shared.events);
    }
}

// Waits until `events` moves from `seen`: looks for a while, then sleeps (on the pass's
// thread, after `before_sleep`).
void wait_for_event(SharedBatches& shared, std::uint32_t seen, int side) {
    for (int looks = 0; looks < kLooksBeforeSleep; ++looks) {
        if (shared.events.load(std::memory_order_acquire) != seen) return;
        pause_briefly();
    }
    if (side == kPass && shared.before_wait != nullptr)
        shared.before_wait(shared.before_wait_context);
    // Marked before the last look: whoever moves `events` after that look sees the mark and
    // wakes this thread; a move before it is seen by the look. Each sleep's mark is its own.
    std::uint32_t mark = ++shared.sleeps[side];
    if (mark == 0) mark = ++shared.sleeps[side];  // 0 is no mark
    shared.sleeping[side].store(mark);
    if (shared.events.load() == seen) wait_on_word(shared.events, seen);
    shared.sleeping[side].store(0);
}

// Reads the next batch, unless another thread reads, or the input has ended, or, on the pass's
// thread, some batch read is not taken yet, or, on the helper, no room is left for one. Returns
// whether it read. The pass's thread calls `before_wait` before each read of the source, which
// may wait; the helper never does.
bool read_a_batch(SharedBatches& shared, int side) {
    const bool only_if_empty = side == kPass;
    if (shared.input_ended.load(std::memory_order_relaxed) || shared.reading.exchange(true))
        return false;
    std::uint32_t index = shared.filled.load(std::memory_order_relaxed);
    std::uint32_t waiting = index - shared.released.load(std::memory_order_acquire);
    bool read = !shared.input_ended.load(std::memory_order_relaxed) &&
                (only_if_empty ? waiting == 0 : waiting < kBatchesInFlight);
    if (read) {
        LineBatch& batch = shared.batches[index % kBatchesInFlight];
        batch.first_line = shared.reader->check.digest.nonempty_lines;
        shared.reader->hooks.before_read = side == kPass ? shared.before_wait : nullptr;
        shared.reader->hooks.before_read_context = shared.before_wait_context;
        // A read that runs out of memory leaves the reader half way through a refill (its
        // buffer perhaps not made): `reading` stays set, so that neither thread reads it again
        // and the pass ends as memory running out.
        batch.count = read_lines(*shared.reader, batch.lines, kLineBatch);
        if (batch.count == 0) shared.input_ended.store(true, std::memory_order_relaxed);
        shared.filled.store(index + 1, std::memory_order_release);
    }
    shared.reading.store(false);
    if (read) announce(shared);
    return read;
}

// Takes the next batch read and not yet claimed, if any, and works on it.
bool work_on_a_batch(SharedBatches& shared, bool helper) {
    std::uint32_t index = shared.claimed.load();
    do {
        if (index == shared.filled.load(std::memory_order_acquire)) return false;
    } while (!shared.claimed.compare_exchange_weak(index, index + 1));
    std::size_t slot = index % kBatchesInFlight;
    shared.work(shared.work_context, shared.batches[slot], slot, helper);
    shared.worked[slot].store(index + 1, std::memory_order_release);
    announce(shared);
    return true;
}

// The helper: reads while there is room, works on batches otherwise, until the input has
// ended and every batch is claimed, or the pass stops it.
void help(void* argument) {
    SharedBatches& shared = *static_cast<SharedBatches*>(argument);
    try {
        for (;;) {
            std::uint32_t seen = shared.events.load();
            if (shared.stop.load()) return;
            if (read_a_batch(shared, kHelper)) continue;
            if (work_on_a_batch(shared, true)) continue;
            if (shared.input_ended.load()) return;  // the pass works on whatever is left
            wait_for_event(shared, seen, kHelper);
        }
    } catch (const std::bad_alloc&) {
        shared.out_of_memory.store(true);
        announce(shared);
    }
}

// The reader's wait, on the helper, before it writes over the lines of its first `calls`
// calls (one a batch): until the pass has taken those batches, or wants nothing more.
void wait_for_release(void* argument, std::uint64_t calls) {
    SharedBatches& shared = *static_cast<SharedBatches*>(argument);
    for (;;) {
        std::uint32_t seen = shared.events.load();
        if (shared.stop.load() || static_cast<std::int32_t>(shared.released.load() -
                                                            static_cast<std::uint32_t>(calls)) >= 0)
            return;
        wait_for_event(shared, seen, kHelper);
    }
}

}  // namespace

void start_sharing(SharedBatches& shared, LineReader& reader, BatchWork work, void* context,
                   void (*before_wait)(void*), void* wait_context) {
    shared.reader = &reader;
    shared.work = work;
    shared.work_context = context;
    shared.before_wait = before_wait;
    shared.before_wait_context = wait_context;
    if (kSharing && reader.source.bytes.reads_end_soon) {
        reader.hooks.release_lines = wait_for_release;
        reader.hooks.release_lines_context = &shared;
        shared.on_thread = start_thread(shared.thread, help, &shared);
    }
    if (!shared.on_thread) reader.hooks.release_lines = nullptr;
}

const LineBatch& next_worked_batch(SharedBatches& shared, std::size_t& slot) {
    if (shared.taken != 0) {
        shared.released.store(shared.taken, std::memory_order_release);
        if (shared.on_thread) announce(shared);
    }
    const std::uint32_t index = shared.taken;
    slot = index % kBatchesInFlight;
    for (;;) {
        std::uint32_t seen = shared.events.load();
        if (shared.worked[slot].load(std::memory_order_acquire) == index + 1) break;
        if (work_on_a_batch(shared, false)) continue;
        // Only when every batch read is taken: no line the reader might wait for is still out.
        if (read_a_batch(shared, kPass)) continue;
        if (shared.out_of_memory.load()) throw std::bad_alloc();
        wait_for_event(shared, seen, kPass);
    }
    ++shared.taken;
    return shared.batches[slot];
}

void end_sharing(SharedBatches& shared) {
    if (shared.reader == nullptr) return;
    if (shared.on_thread) {
        shared.stop.store(true);
        announce(shared);
        join_thread(shared.thread);
        shared.on_thread = false;
    }
    shared.reader->hooks.release_lines = nullptr;
    shared.reader->hooks.before_read = nullptr;
    shared.reader = nullptr;
}

SharedBatches::~SharedBatches() { end_sharing(*this); }
