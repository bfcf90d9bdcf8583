// The output writer: whole lines only, whatever the sink takes, and what an ending keeps.
#include <gtest/gtest.h>

#include <string>

#include "memory_streams.h"
#include "output_writer.h"

namespace {

struct MemoryWriter {
    MemoryFile file;
    OutputWriter writer;
    explicit MemoryWriter(std::size_t block, std::size_t room = kUnlimited) {
        file.room = room;
        open_writer(writer, memory_sink(file), block);
    }
};

TEST(OutputWriter, OnlyWholeLinesReachTheFile) {
    MemoryWriter out(6);
    put_bytes(out.writer, "abc");
    end_line(out.writer);
    EXPECT_EQ(out.file.bytes, "") << "a short line waits in the buffer";
    put_bytes(out.writer, "defgh");
    EXPECT_TRUE(flush_writer(out.writer));
    EXPECT_EQ(out.file.bytes, "abc\r\n") << "the unfinished line stays behind";
    end_line(out.writer);
    EXPECT_EQ(out.file.bytes, "abc\r\ndefgh\r\n") << "a full block goes out at the line's end";
}

TEST(OutputWriter, LineLongerThanTheBufferStaysWhole) {
    MemoryWriter out(4);
    std::string long_line(10'000, 'q');
    put_bytes(out.writer, long_line.substr(0, 5000));
    EXPECT_TRUE(flush_writer(out.writer));
    EXPECT_EQ(out.file.bytes, "");
    put_bytes(out.writer, long_line.substr(5000));
    end_line(out.writer);
    EXPECT_EQ(out.file.bytes, long_line + "\r\n");
}

TEST(OutputWriter, FailedWriteIsRememberedAndDropsLaterLines) {
    MemoryWriter out(16, 0);  // takes nothing, as a full disk
    OutputWriter& writer = out.writer;
    put_bytes(writer, "line");
    end_line(writer);
    EXPECT_FALSE(flush_writer(writer));
    EXPECT_TRUE(writer.failed);
    for (int i = 0; i < 1000; ++i) {
        put_bytes(writer, "more output");
        end_line(writer);
    }
    EXPECT_FALSE(flush_writer(writer));
    EXPECT_LT(writer.capacity, 1000u) << "a dead file must not make the buffer grow";
}

// A sink that fills up in the middle of a block, as a disk does: what it holds is cut back to
// the last whole line, wherever in a line or a block the room ends.
TEST(OutputWriter, FullSinkKeepsWholeLinesOnly) {
    for (std::size_t room : {0, 1, 8, 9, 10, 50, 63, 64, 65}) {
        MemoryWriter out(16, room);
        OutputWriter& writer = out.writer;
        const std::string& file = out.file.bytes;
        for (int i = 0; i < 20; ++i) {  // lines of 9 bytes: "line 10" and CR LF
            put_bytes(writer, "line " + std::to_string(10 + i));
            end_line(writer);
        }
        EXPECT_FALSE(flush_writer(writer)) << room;
        EXPECT_EQ(file.size(), room / 9 * 9) << room;
        EXPECT_TRUE(file.empty() || file.ends_with("\r\n")) << room;
    }
}

// A flush sends the whole lines and moves the line still being composed to the front of the
// buffer: every byte of it must arrive there, whatever its length against a word or a copy.
TEST(OutputWriter, FlushKeepsTheUnfinishedLineIntact) {
    for (std::size_t tail : {1, 2, 5, 16, 17, 100}) {
        MemoryWriter out(1 << 16);
        put_bytes(out.writer, "whole");
        end_line(out.writer);
        std::string unfinished;
        for (std::size_t i = 0; i < tail; ++i) unfinished += static_cast<char>('a' + i % 26);
        put_bytes(out.writer, unfinished);
        EXPECT_TRUE(flush_writer(out.writer));
        EXPECT_EQ(out.file.bytes, "whole\r\n") << tail;
        end_line(out.writer);
        EXPECT_TRUE(flush_writer(out.writer));
        EXPECT_EQ(out.file.bytes, "whole\r\n" + unfinished + "\r\n") << tail;
    }
}

// A writer opened again on another sink starts clean: nothing left over, no failure, and the
// bytes counted as written are the new sink's, so a cut there lands at a line's end.
TEST(OutputWriter, OpenedAgainStartsClean) {
    MemoryFile first;
    first.room = 12;
    OutputWriter writer;
    open_writer(writer, memory_sink(first), 1 << 16);
    for (int i = 0; i < 3; ++i) {  // lines of 9 bytes: the first fits, the second does not
        put_bytes(writer, "line 1" + std::to_string(i));
        end_line(writer);
    }
    EXPECT_FALSE(flush_writer(writer));
    EXPECT_EQ(first.bytes, "line 10\r\n");
    put_bytes(writer, "stale");
    end_line(writer);

    MemoryFile second;
    second.room = 13;
    open_writer(writer, memory_sink(second), 1 << 16);
    put_bytes(writer, "line 20");
    end_line(writer);
    put_bytes(writer, "line 21");
    end_line(writer);
    EXPECT_FALSE(flush_writer(writer));
    EXPECT_EQ(second.bytes, "line 20\r\n");
}

}  // namespace
