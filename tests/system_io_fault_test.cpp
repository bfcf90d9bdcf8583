// The system layer when the system answers as real files seldom do: its calls to write are
// routed, by the linker's --wrap, through a stand-in that can answer otherwise on demand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "system_io.h"

namespace {

// What the next calls to write answer, front first: a count to take at most, 0 to take
// nothing, -1 to fail with EIO; the real write once the list is empty.
std::deque<long> next_writes;

}  // namespace

// The names the linker's --wrap gives the real call and its stand-in.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
    if (next_writes.empty()) return __real_write(fd, bytes, count);
    long answer = next_writes.front();
    next_writes.pop_front();
    if (answer < 0) {
        errno = EIO;
        return -1;
    }
    if (answer == 0) return 0;
    return __real_write(fd, bytes, std::min(count, static_cast<size_t>(answer)));
}

namespace {

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    std::string drain(std::size_t count) {
        std::string bytes(count, '\0');
        EXPECT_EQ(::read(ends[0], bytes.data(), count), static_cast<ssize_t>(count));
        return bytes;
    }
};

// Each row: what the system's writes answer, then whether write_to reports success and how
// many bytes it says the file took. A write that takes nothing must end the loop as a
// failure: retrying it could go on for ever.
struct WriteCase {
    const char* why;
    std::deque<long> answers;
    bool complete;
    std::size_t written;
};

TEST(SystemIoFaults, WriteReportsWhatTheFileTook) {
    const WriteCase cases[] = {
        {"a write that takes nothing is a failure", {0}, false, 0},
        {"taking nothing after a part counts the part", {3, 0}, false, 3},
        {"an error after parts counts the parts", {2, 2, -1}, false, 4},
        {"parts that add up to all are success", {1, 2, 3}, true, 10},
    };
    for (const WriteCase& c : cases) {
        Pipe pipe;
        next_writes = c.answers;
        std::size_t written = 99;
        EXPECT_EQ(write_to(pipe.ends[1], "0123456789", 10, &written), c.complete) << c.why;
        next_writes.clear();
        EXPECT_EQ(written, c.written) << c.why;
        if (written != 0) {
            EXPECT_EQ(pipe.drain(written), std::string("0123456789", written)) << c.why;
        }
    }
}

}  // namespace
