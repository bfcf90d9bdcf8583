// The system layer when the system answers as real files and random sources seldom do: its
// calls to write and getrandom are routed, by the linker's --wrap, through stand-ins that can
// answer otherwise on demand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "system_io.h"

namespace {

// What the next calls to write answer, front first: a count to take at most, 0 to take
// nothing, -1 to fail with EIO; the real write once the list is empty.
std::deque<long> next_writes;

// What the next calls to getrandom answer, front first: a count of bytes to fill at most, 0
// to fill none, or a failure (its errno, negated); the real getrandom once the list is empty.
// Each call fills with a letter of its own, the first with 'a', so that where each call's
// bytes went shows.
std::deque<long> next_randoms;
char next_random_letter = 'a';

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

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __real_getrandom(void* into, size_t count, unsigned flags);

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" ssize_t __wrap_getrandom(void* into, size_t count, unsigned flags) {
    if (next_randoms.empty()) return __real_getrandom(into, count, flags);
    long answer = next_randoms.front();
    next_randoms.pop_front();
    if (answer < 0) {
        errno = static_cast<int>(-answer);
        return -1;
    }
    size_t filled = std::min(count, static_cast<size_t>(answer));
    std::memset(into, next_random_letter++, filled);
    return static_cast<ssize_t>(filled);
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

// A random source that fails says so: the secret is then made without it, never from bytes the
// source did not give. A call cut short by a signal is made again, and a part given is kept,
// the rest asked for after it; a call that gives nothing ends the loop as a failure.
TEST(SystemIoFaults, FillRandomReportsWhatTheSourceGave) {
    struct Row {
        const char* why;
        std::deque<long> answers;
        bool filled;
        std::string bytes;  // of the room, 10 bytes that start as '-'
    };
    const Row rows[] = {
        {"no random source", {-ENOSYS}, false, "----------"},
        {"a source that gives nothing", {0}, false, "----------"},
        {"an interrupted call is made again", {-EINTR, 10}, true, "aaaaaaaaaa"},
        {"parts are kept in order", {3, 6, 10}, true, "aaabbbbbbc"},
        {"a failure after a part", {4, -EIO}, false, "aaaa------"},
    };
    for (const Row& row : rows) {
        next_randoms = row.answers;
        next_random_letter = 'a';
        std::string room(10, '-');
        EXPECT_EQ(fill_random(room.data(), room.size()), row.filled) << row.why;
        EXPECT_EQ(room, row.bytes) << row.why;
        EXPECT_TRUE(next_randoms.empty()) << row.why << ": every answer was asked for";
        next_randoms.clear();
    }
}

}  // namespace
