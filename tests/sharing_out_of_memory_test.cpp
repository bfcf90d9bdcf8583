// A pass shared with the helper thread when the helper's read runs out of memory: the reader
// it left half way through a refill must never be read again, by either thread. The pass ends
// as memory running out, never by reading a buffer that was not made.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "batch_sharing.h"
#include "failing_allocations.h"
#include "line_reader.h"
#include "listing_digest.h"
#include "memory_streams.h"
#include "speed_tricks.h"

namespace {

void count_lines(void* context, const LineBatch& batch, std::size_t, bool) {
    *static_cast<std::size_t*>(context) += batch.count;
}

// The helper reads first, before the pass asks for a batch: its first refill asks for the
// reader's buffer, two blocks, and that allocation fails. Only then does the pass ask.
TEST(SharingOutOfMemory, ReaderTheHelperLeftIsNeverReadAgain) {
    if (!kSharing) GTEST_SKIP() << "built without the helper thread";
    const std::string listing = "0100 JMP 0104\n0102 NOP\n0104 RET\n";
    MemoryBytes memory{listing};
    const DigestKey key = draw_digest_key();
    LineReader reader;
    open_reader(reader, memory_source(memory), key, nullptr, kReadBlock);
    std::size_t lines = 0;
    SharedBatches shared;
    fail_allocations_from(2 * kReadBlock, true);
    start_sharing(shared, reader, count_lines, &lines);
    if (!shared.on_thread) {
        stop_failing_allocations();
        GTEST_SKIP() << "the system gave no thread";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!shared.out_of_memory.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop_failing_allocations();
    ASSERT_TRUE(shared.out_of_memory.load()) << "the helper's read did not run out of memory";
    ASSERT_EQ(failed_allocations(), 1u);

    std::size_t slot = 0;
    EXPECT_THROW(next_worked_batch(shared, slot), std::bad_alloc);
    EXPECT_EQ(lines, 0u);
}

}  // namespace
