// The rewriting pass when the output writer cannot grow: the allocation that would make its
// buffer larger fails, as at the end of memory, while the rest of the run allocates as usual.
// A batch the writer cannot take at once goes a line at a time; no line is lost or written
// twice, and memory runs out, if it does, at the line that needs more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include "failing_allocations.h"
#include "memory_streams.h"
#include "relabel_listing.h"

namespace {

// The output writer's block, the buffer open_writer gives it, and what it asks for when a
// batch does not fit in that: twice as much, more than the rewriting pass allocates for
// anything else before the long line below, so that failing the allocations of at least that
// size fails the writer's growth first.
constexpr std::size_t kWriterBlock = std::size_t{64} * 1024;
constexpr std::size_t kWriterBuffer = kWriterBlock + kWriterBlock / 4;
constexpr std::size_t kWriterGrowth = 2 * kWriterBuffer;

// Lines of about 900 bytes, so that the first batch's output lines (a batch holds 128) take
// more than the writer's buffer but less than its growth, and, at line kLongLine, one line
// longer than the buffer, which the writer can take only by growing.
constexpr int kLines = 300;
constexpr int kLongLine = 200;

std::string long_lines() {
    std::string listing;
    for (int i = 0; i < kLines; ++i) {
        std::size_t operation = i == kLongLine ? kWriterBuffer + 1000 : 900;
        listing.append("P")
            .append(std::to_string(i))
            .append(" ")
            .append(operation, static_cast<char>('a' + i % 26))
            .append(" P")
            .append(std::to_string((i * 7 + 3) % kLines))
            .append("\n");
    }
    return listing;
}

enum class Failing { Never, Once, FromThenOn };

// How a run in memory ended, and what the output held after its complete lines were flushed.
struct FailingRun {
    bool out_of_memory = false;  // std::bad_alloc reached the caller
    RunEnd end = RunEnd::Done;   // when it did not
    std::string written;
    std::size_t failures = 0;           // allocations that failed
    std::size_t first_failed_size = 0;  // what the first of them asked for
};

struct Listing {
    std::string_view text;
    MemoryBytes reads;
    Failing failing;
    int opened = 0;
};

// Opens the listing again, read as from a pipe, so that the pass's own thread reads, composes
// and writes every batch, in one order; arms the failure as the third pass opens it.
bool reopen(void* context, ByteSource& source) {
    auto& listing = *static_cast<Listing*>(context);
    listing.reads = {.bytes = listing.text, .reads_end_soon = false};
    source = memory_source(listing.reads);
    if (++listing.opened == 2 && listing.failing != Failing::Never)
        fail_allocations_from(kWriterGrowth, listing.failing == Failing::Once);
    return true;
}

FailingRun run_failing(std::string_view text, Failing failing) {
    Listing listing{
        .text = text, .reads = {.bytes = text, .reads_end_soon = false}, .failing = failing};
    ListingInput input;
    input.first = memory_source(listing.reads);
    input.reopen = reopen;
    input.context = &listing;
    LabelTable table;
    MemoryFile file;
    file.bytes.reserve(2 * text.size());  // the sink itself never needs more memory
    OutputWriter output;
    open_writer(output, memory_sink(file), kWriterBlock);
    FailingRun run;
    try {
        run.end = relabel_listing(input, table, output);
    } catch (const std::bad_alloc&) {
        run.out_of_memory = true;
    }
    stop_failing_allocations();
    flush_writer(output);  // as the program does: every complete line is kept
    run.written = std::move(file.bytes);
    if (failing != Failing::Never) {
        run.failures = failed_allocations();
        run.first_failed_size = first_failed_size();
    }
    return run;
}

// The first `count` lines of `output`, each ending in CR LF.
std::string first_lines(const std::string& output, int count) {
    std::size_t end = 0;
    for (int i = 0; i < count; ++i) end = output.find("\r\n", end) + 2;
    return output.substr(0, end);
}

class RewritingOutOfMemory : public testing::Test {
  protected:
    void SetUp() override {
        FailingRun normal = run_failing(listing, Failing::Never);
        ASSERT_FALSE(normal.out_of_memory);
        ASSERT_EQ(normal.end, RunEnd::Done);
        ASSERT_EQ(std::count(normal.written.begin(), normal.written.end(), '\n'), kLines);
        relabelled = std::move(normal.written);
    }
    const std::string listing = long_lines();
    std::string relabelled;  // the output of a run where no allocation fails
};

// The writer's growth for the first batch fails once: that batch's lines go one at a time
// into the buffer the writer has, and the run ends as done with every line written once.
TEST_F(RewritingOutOfMemory, BatchTheWriterCannotTakeGoesLineByLine) {
    FailingRun run = run_failing(listing, Failing::Once);
    ASSERT_EQ(run.failures, 1u);
    EXPECT_EQ(run.first_failed_size, kWriterGrowth) << "the writer's growth failed, nothing else";
    EXPECT_FALSE(run.out_of_memory);
    EXPECT_EQ(run.end, RunEnd::Done);
    EXPECT_EQ(run.written.size(), relabelled.size());
    EXPECT_TRUE(run.written == relabelled);
}

// The writer never grows again: every batch goes line by line, until the long line, which does
// not fit; the failure reaches the caller, and the output holds every line before it, whole.
TEST_F(RewritingOutOfMemory, RunEndsOutOfMemoryAtTheLineThatNeedsMore) {
    FailingRun run = run_failing(listing, Failing::FromThenOn);
    EXPECT_GE(run.failures, 2u);
    EXPECT_EQ(run.first_failed_size, kWriterGrowth) << "the writer's growth failed first";
    EXPECT_TRUE(run.out_of_memory);
    std::string before_long_line = first_lines(relabelled, kLongLine);
    EXPECT_EQ(run.written.size(), before_long_line.size());
    EXPECT_TRUE(run.written == before_long_line);
}

}  // namespace
