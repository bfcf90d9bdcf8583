// The byte layer on real files: each source and sink keeps the system's reason for its own
// failure, whatever fails after it, and nothing that did not fail leaves one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "byte_stream.h"

namespace {

TEST(ByteStream, EachFileKeepsTheReasonForItsOwnFailure) {
    int directory = ::open(".", O_RDONLY | O_DIRECTORY);  // opens; every read fails
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "ab", 2), 2);
    ::close(ends[1]);
    int full = ::open("/dev/full", O_WRONLY);  // every write fails, and so does every cut
    ASSERT_GE(directory, 0);
    ASSERT_GE(full, 0);

    ByteSource failing = file_source(directory);
    char bytes[8];
    EXPECT_EQ(read_bytes(failing, bytes, sizeof bytes), -1);
    EXPECT_EQ(failing.failure, EISDIR);

    // Read to its end after that failure: a source that never failed has no reason.
    ByteSource pipe = file_source(ends[0]);
    EXPECT_EQ(read_bytes(pipe, bytes, sizeof bytes), 2);
    EXPECT_EQ(read_bytes(pipe, bytes, sizeof bytes), 0);
    EXPECT_EQ(pipe.failure, 0);

    ByteSink sink = file_sink(full);
    std::size_t written = 99;
    EXPECT_FALSE(write_bytes(sink, "line\r\n", 6, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(sink.failure, ENOSPC);
    EXPECT_FALSE(cut_bytes(sink, 0));
    EXPECT_EQ(sink.failure, ENOSPC) << "a failed cut keeps the write's reason";
    EXPECT_EQ(failing.failure, EISDIR) << "and the source keeps its own";

    ::close(directory);
    ::close(ends[0]);
    ::close(full);
}

}  // namespace
