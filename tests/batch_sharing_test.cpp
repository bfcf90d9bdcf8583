// A pass shared with the helper thread where each side must sleep and be woken by the other: the
// pass waiting for a batch the helper is slow to work on, and the helper, its batches all
// read and worked, waiting for the pass to take them. A wake-up lost leaves a side asleep for
// ever; a watchdog turns that hang into a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "batch_sharing.h"
#include "line_reader.h"
#include "listing_digest.h"
#include "memory_streams.h"
#include "speed_tricks.h"

namespace {

struct Slowness {
    std::chrono::milliseconds work{0};       // each batch either thread works on
    std::chrono::milliseconds pass_take{0};  // each batch the pass takes
};

struct Counted {
    Slowness slowness;
    std::atomic<std::size_t> lines{0};
};

void count_slowly(void* context, const LineBatch& batch, std::size_t, bool) {
    auto& counted = *static_cast<Counted*>(context);
    std::this_thread::sleep_for(counted.slowness.work);
    counted.lines += batch.count;
}

// Runs a shared pass over `line_count` lines and returns the lines the pass took, in file
// order; aborts the test program when the pass does not end within a minute, as it never
// would with one side asleep and unwoken.
std::size_t run_shared_pass(std::size_t line_count, Slowness slowness, bool& had_helper) {
    std::string listing;
    for (std::size_t i = 0; i < line_count; ++i) listing += "L" + std::to_string(i) + " OP X\n";
    MemoryBytes memory{listing};
    const DigestKey key = draw_digest_key();
    LineReader reader;
    open_reader(reader, memory_source(memory), key, nullptr, 4096);
    Counted counted{slowness};
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fputs("a shared pass did not end: a side asleep was never woken\n", stderr);
                std::abort();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::size_t taken = 0;
    {
        SharedBatches shared;
        start_sharing(shared, reader, count_slowly, &counted);
        had_helper = shared.on_thread;
        std::size_t slot = 0;
        std::uint64_t next_line = 0;
        for (const LineBatch* batch; (batch = &next_worked_batch(shared, slot))->count != 0;) {
            EXPECT_EQ(batch->first_line, next_line);
            next_line += batch->count;
            taken += batch->count;
            std::this_thread::sleep_for(slowness.pass_take);
        }
    }  // ends the sharing: the helper, asleep or not, must be woken to stop
    done.store(true);
    watchdog.join();
    EXPECT_EQ(counted.lines.load(), line_count);
    return taken;
}

// Both threads work slowly, so the pass, out of batches to work on, sleeps while the helper
// works on the one it needs next; each batch the helper finishes must wake it.
TEST(BatchSharing, PassAsleepIsWokenByTheHelpersWork) {
    if (!kSharing) GTEST_SKIP() << "built without the helper thread";
    bool had_helper = false;
    EXPECT_EQ(run_shared_pass(40 * kLineBatch, {std::chrono::milliseconds(2), {}}, had_helper),
              40 * kLineBatch);
    if (!had_helper) GTEST_SKIP() << "the system gave no thread";
}

// The helper reads and works on every batch there is room for, then sleeps until the slow pass
// takes some; each batch taken must wake it, and so must the end of the pass.
TEST(BatchSharing, HelperAsleepIsWokenByThePass) {
    if (!kSharing) GTEST_SKIP() << "built without the helper thread";
    bool had_helper = false;
    const std::size_t lines = std::size_t{3} * kBatchesInFlight * kLineBatch;
    EXPECT_EQ(run_shared_pass(lines, {{}, std::chrono::milliseconds(2)}, had_helper), lines);
    if (!had_helper) GTEST_SKIP() << "the system gave no thread";
}

}  // namespace
