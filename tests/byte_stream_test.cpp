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

namespace {

// Only a disk file's reads end soon whatever anyone else does, so only a disk file may be read
// ahead by a helper thread: a pipe's or a device's read may wait for ever, and a helper stuck
// there could never be joined.
TEST(ByteStream, OnlyADiskFileIsReadAhead) {
    char name[] = "/tmp/relabel-byte-stream-XXXXXX";
    int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    ::unlink(name);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    int device = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(device, 0);
    struct Row {
        const char* what;
        int fd;
        bool ends_soon;
    };
    for (Row row : {Row{"a disk file", file, true}, Row{"a pipe", ends[0], false},
                    Row{"a device", device, false}})
        EXPECT_EQ(file_source(row.fd).reads_end_soon, row.ends_soon) << row.what;
    for (int fd : {file, ends[0], ends[1], device}) ::close(fd);
}

}  // namespace
