// The promises of system_io.h that a port most easily breaks, checked on real files through the
// contract alone: the same tests build and pass on every system the layer runs on.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_files.h"
#include "system_io.h"

namespace fs = std::filesystem;

namespace {

// Bytes that differ from their neighbours, so a block written or read twice, or out of place,
// shows.
std::string numbered_bytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 7 % 251);
    return bytes;
}

// The system's words for `failure`, whole.
std::string words_for(int failure) {
    char words[1024];
    return {words, describe_failure(failure, words, sizeof words)};
}

// True when `text` is whole UTF-8 characters, the last one ended too.
bool is_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead & 0xC0u) == 0x80u || lead >= 0xF8 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0u) != 0x80u) return false;
        at += length;
    }
    return true;
}

// ---- Opening

// Opening for writing creates a missing file and cuts nothing of an existing one: the driver
// checks that the output is not the input before anything is cut. Writing starts at the start.
TEST(Files, OpeningForWritingCutsNothingAndWritesFromTheStart) {
    struct Row {
        const char* why;
        const char* before;  // the file's bytes, or null when there is none
        const char* after;   // once "new" is written
    };
    const Row rows[] = {
        {"an existing file", "old bytes\n", "new bytes\n"},
        {"a missing file is created", nullptr, "new"},
        {"an empty file", "", "new"},
    };
    ScratchDirectory folder;
    for (const Row& row : rows) {
        const fs::path path = folder.path / "out.lst";
        fs::remove(path);
        if (row.before != nullptr) write_file(path, row.before);
        int fd = open_for_writing(folder.name("out.lst"));
        ASSERT_GE(fd, 0) << row.why;
        EXPECT_GT(fd, kStandardError) << "never a standard stream's number";
        EXPECT_EQ(read_file(path), row.before != nullptr ? row.before : "") << row.why;
        EXPECT_TRUE(write_to(fd, "new", 3)) << row.why;
        EXPECT_TRUE(close_file(fd)) << row.why;
        EXPECT_EQ(read_file(path), row.after) << row.why;
    }
}

// What is no file cannot be opened, for reading or writing, and the failure is told in the
// system's words: not empty, without a line end, and a folder is not said to be missing.
TEST(Files, OpeningFailsOnWhatIsNoFileAndSaysWhy) {
    ScratchDirectory folder;
    fs::create_directory(folder.path / "sub");
    using Open = int (*)(const std::string&);
    struct Row {
        const char* why;
        std::string name;
        bool for_writing_too;  // else writing creates it
    };
    const Row rows[] = {
        {"a missing file", folder.name("missing.lst"), false},
        {"a file in a missing folder", folder.name("none/in.lst"), true},
        {"a folder", folder.name("sub"), true},
        {"an empty name", "", true},
    };
    std::string said[std::size(rows)];  // for reading
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        for (Open open : {Open{open_for_reading}, Open{open_for_writing}}) {
            if (open == open_for_writing && !row.for_writing_too) continue;
            const char* how = open == open_for_reading ? " for reading" : " for writing";
            EXPECT_EQ(open(row.name), -1) << row.why << how;
            int failure = last_failure();
            EXPECT_NE(failure, 0) << row.why << how;
            const std::string words = words_for(failure);
            EXPECT_FALSE(words.empty()) << row.why << how;
            EXPECT_EQ(words.find_first_of("\r\n"), std::string::npos) << row.why << how;
            if (open == open_for_reading) said[i] = words;
        }
    }
    EXPECT_NE(said[0], said[2]) << "a folder is not said to be missing";
    EXPECT_FALSE(fs::exists(folder.path / "none")) << "a failed open creates nothing";
}

// ---- Writing and reading

// Every byte given is written, in order, however large the block, and reported as written; a
// write that fails says how much the file took (here: nothing) and why.
TEST(Files, WritingReportsEveryByteWritten) {
    ScratchDirectory folder;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{65'537}, std::size_t{9} << 20}) {
        const std::string bytes = numbered_bytes(size);
        fs::remove(folder.path / "out.lst");
        int fd = open_for_writing(folder.name("out.lst"));
        ASSERT_GE(fd, 0);
        std::size_t written = 12'345;
        EXPECT_TRUE(write_to(fd, bytes.data(), bytes.size(), &written)) << size;
        EXPECT_EQ(written, size);
        EXPECT_TRUE(close_file(fd));
        EXPECT_TRUE(read_file(folder.path / "out.lst") == bytes) << size;
    }
    int read_only = open_for_reading(folder.name("out.lst"));
    ASSERT_GE(read_only, 0);
    std::size_t written = 12'345;
    EXPECT_FALSE(write_to(read_only, "abc", 3, &written)) << "a file open for reading only";
    EXPECT_EQ(written, 0u);
    EXPECT_NE(last_failure(), 0);
    EXPECT_TRUE(close_file(read_only));
}

// Reads give every byte of the file once, in order, whatever the capacity; 0 comes only at the
// end, and again after it. A read that fails is -1, never 0.
TEST(Files, ReadingGivesEveryByteThenZeroAtTheEnd) {
    ScratchDirectory folder;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5'000}}) {
        const std::string bytes = numbered_bytes(size);
        write_file(folder.path / "in.lst", bytes);
        for (std::size_t capacity : {1, 7, 4'096, 5'000, 5'001, 1 << 20}) {
            int fd = open_for_reading(folder.name("in.lst"));
            ASSERT_GE(fd, 0);
            std::string block(capacity, '\0');
            std::string read;
            std::ptrdiff_t got = 0;
            while ((got = read_from(fd, block.data(), capacity)) > 0) {
                EXPECT_LE(static_cast<std::size_t>(got), capacity);
                read.append(block, 0, static_cast<std::size_t>(got));
            }
            EXPECT_EQ(got, 0) << size << " bytes, read " << capacity << " at a time";
            EXPECT_TRUE(read == bytes) << size << " bytes, read " << capacity << " at a time";
            EXPECT_EQ(read_from(fd, block.data(), capacity), 0) << "still the end";
            EXPECT_TRUE(close_file(fd));
        }
    }
    int write_only = open_for_writing(folder.name("in.lst"));
    ASSERT_GE(write_only, 0);
    char byte = 0;
    EXPECT_EQ(read_from(write_only, &byte, 1), -1) << "a file open for writing only";
    EXPECT_NE(last_failure(), 0);
    EXPECT_TRUE(close_file(write_only));
}

// A cut leaves the next write where it was: past a shorter end the gap reads as zeros, and a
// longer end keeps the write inside the file.
TEST(Files, ACutKeepsThePositionOfTheNextWrite) {
    struct Row {
        const char* why;
        std::uint64_t size;
        std::string after_cut;
        std::string after_write;  // of "X", the position being 10
    };
    const std::string zeros(10, '\0');
    const Row rows[] = {
        {"shorter", 3, "012", "012" + zeros.substr(0, 7) + "X"},
        {"to nothing", 0, "", zeros + "X"},
        {"at the position", 10, "0123456789", "0123456789X"},
        {"longer", 20, "0123456789" + zeros, "0123456789X" + zeros.substr(0, 9)},
    };
    ScratchDirectory folder;
    for (const Row& row : rows) {
        const fs::path path = folder.path / "out.lst";
        fs::remove(path);
        int fd = open_for_writing(folder.name("out.lst"));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(write_to(fd, "0123456789", 10));
        EXPECT_TRUE(truncate_file(fd, row.size)) << row.why;
        EXPECT_EQ(read_file(path), row.after_cut) << row.why;
        EXPECT_TRUE(write_to(fd, "X", 1)) << row.why;
        EXPECT_TRUE(close_file(fd));
        EXPECT_EQ(read_file(path), row.after_write) << row.why;
    }
}

// ---- The random source

// Every byte asked for is filled, at any size, and nothing past it; draws differ. A source that
// filled only part of the room, or gave the same bytes twice, would make the table's secret
// guessable. A byte left as it was keeps the pattern below in every draw, which a random byte
// does in eight draws with odds of 2^-64.
TEST(Random, FillsEveryByteAndDiffersBetweenDraws) {
    constexpr int kDraws = 8;
    for (std::size_t size :
         {std::size_t{1}, std::size_t{33}, std::size_t{1000}, std::size_t{1} << 20}) {
        std::vector<bool> always_untouched(size, true);
        std::string previous;
        for (int draw = 0; draw < kDraws; ++draw) {
            std::string room(size + 8, '\x5A');
            ASSERT_TRUE(fill_random(room.data(), size)) << size;
            EXPECT_EQ(room.substr(size), std::string(8, '\x5A'))
                << "filled past the room, " << size;
            for (std::size_t at = 0; at < size; ++at)
                if (room[at] != '\x5A') always_untouched[at] = false;
            if (size >= 8) {
                EXPECT_NE(room, previous) << size;
            }
            previous = room;
        }
        auto left = std::find(always_untouched.begin(), always_untouched.end(), true);
        EXPECT_EQ(left, always_untouched.end())
            << "byte " << (left - always_untouched.begin()) << " of " << size << " never filled";
    }
}

// ---- Threads

// Spins until `done()` or `seconds` have passed, and returns done(): a test of threads fails
// instead of hanging when the other thread never gets there. Only spins: sleeping here would
// go through the calls under test.
template <typename Done>
bool within(double seconds, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done())
        if (std::chrono::steady_clock::now() > until) return false;
    return true;
}

// Work for a thread that ends no sooner than 50 ms after it started, then tells its argument.
struct SlowWork {
    int argument = 0;
    std::atomic<int> seen{0};  // the argument, as the work saw it, once it has ended
};

void work_slowly(void* argument) {
    auto& work = *static_cast<SlowWork*>(argument);
    within(0.05, [] { return false; });
    work.seen.store(work.argument);
}

// Two threads at once each run their own work with their own argument, and join_thread
// returns only once the work has ended.
TEST(Threads, EachRunsItsWorkWithItsArgumentAndIsJoinedOnlyWhenItEnded) {
    SlowWork works[2];
    SystemThread threads[2];
    for (int i = 0; i < 2; ++i) {
        works[i].argument = 41 + i;
        ASSERT_TRUE(start_thread(threads[i], work_slowly, &works[i])) << i;
    }
    for (int i = 0; i < 2; ++i) {
        join_thread(threads[i]);
        EXPECT_EQ(works[i].seen.load(), 41 + i) << "thread " << i;
    }
}

// A thread asleep on a word until it holds something else; counts the returns of the wait
// while the word still held the value, which the contract allows but a sleep makes rare.
struct Sleeper {
    std::atomic<std::uint32_t>* word = nullptr;
    std::uint32_t value = 0;
    std::atomic<bool> waiting{false};  // about to wait for the first time
    std::atomic<bool> woke{false};     // saw the word hold something else
    std::atomic<int> needless{0};
};

void sleep_on_word(void* argument) {
    auto& sleeper = *static_cast<Sleeper*>(argument);
    sleeper.waiting.store(true);
    for (;;) {
        wait_on_word(*sleeper.word, sleeper.value);
        if (sleeper.word->load() != sleeper.value) break;
        sleeper.needless.fetch_add(1);
    }
    sleeper.woke.store(true);
}

// True when `flag` is set in each of the `count` sleepers.
bool every(const Sleeper* sleepers, int count, std::atomic<bool> Sleeper::*flag) {
    return std::all_of(sleepers, sleepers + count,
                       [flag](const Sleeper& sleeper) { return (sleeper.*flag).load(); });
}

// wait_on_word sleeps while the word holds the value and returns once another thread changes
// it and calls wake_word, for every thread asleep on it; it returns at once when the word
// already holds something else. A thread that never wakes is left behind, not joined, so that
// the test fails instead of hanging.
TEST(Threads, AWaitOnAWordEndsWhenAnotherThreadChangesAndWakesIt) {
    struct Row {
        const char* why;
        int sleepers;
        bool changed_first;  // the word holds another value before anyone waits
    };
    const Row rows[] = {
        {"one thread asleep", 1, false},
        {"every thread asleep", 3, false},
        {"the word changed already", 1, true},
    };
    for (const Row& row : rows) {
        // Left behind on a failure, with a thread that may still use it.
        auto* word = new std::atomic<std::uint32_t>(row.changed_first ? 8 : 7);
        auto* sleepers = new Sleeper[3];
        SystemThread threads[3];
        for (int i = 0; i < row.sleepers; ++i) {
            sleepers[i].word = word;
            sleepers[i].value = 7;
            ASSERT_TRUE(start_thread(threads[i], sleep_on_word, &sleepers[i])) << row.why;
        }
        ASSERT_TRUE(within(10, [&] { return every(sleepers, row.sleepers, &Sleeper::waiting); }))
            << row.why;
        if (!row.changed_first) {
            // Time to fall asleep; a wait that does not sleep would return over and over.
            within(0.05, [] { return false; });
            for (int i = 0; i < row.sleepers; ++i)
                EXPECT_FALSE(sleepers[i].woke.load()) << row.why << ": woke before the change";
            word->store(8);
            wake_word(*word);
        }
        ASSERT_TRUE(within(10, [&] { return every(sleepers, row.sleepers, &Sleeper::woke); }))
            << row.why << ": still asleep";
        for (int i = 0; i < row.sleepers; ++i) {
            join_thread(threads[i]);
            EXPECT_LT(sleepers[i].needless.load(), 10) << row.why << ": the wait does not sleep";
        }
        delete[] sleepers;
        delete word;
    }
}

// What a thread's own calls failed for, and what it saw of last_failure before and after.
struct FailingOpen {
    std::string name;
    int before = -1;  // last_failure at the thread's start
    int after = 0;    // once opening `name` failed
};

void fail_to_open(void* argument) {
    auto& open = *static_cast<FailingOpen*>(argument);
    open.before = last_failure();
    if (open_for_reading(open.name) == -1) open.after = last_failure();
}

// last_failure tells the calling thread's own latest failure: a new thread starts with none,
// whatever failed on another one, and a failure on it never shows on the thread that started it.
TEST(Threads, EachThreadKeepsItsOwnLatestFailure) {
    ScratchDirectory folder;
    fs::create_directory(folder.path / "sub");
    ASSERT_EQ(open_for_reading(folder.name("sub")), -1);
    const int main_failure = last_failure();
    ASSERT_NE(main_failure, 0);

    FailingOpen open{folder.name("missing.lst")};
    SystemThread thread;
    ASSERT_TRUE(start_thread(thread, fail_to_open, &open));
    join_thread(thread);
    EXPECT_EQ(open.before, 0) << "a new thread has seen no failure";
    EXPECT_NE(open.after, 0);
    EXPECT_NE(open.after, main_failure) << "a missing file is not a folder";
    EXPECT_EQ(last_failure(), main_failure) << "the other thread's failure shows here";
}

// ---- The system's words

// A description cut to fit any room is the start of the whole one, never longer than the room,
// ends between two characters, and gives up no more than the part of one character; nothing is
// written past the room. The words are in the user's language (the test run asks for one whose
// words are beyond ASCII, where the system has it).
TEST(Failures, ADescriptionCutToFitEndsBetweenCharacters) {
    ScratchDirectory folder;
    fs::create_directory(folder.path / "sub");
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "");
    for (const std::string& name : {folder.name("missing.lst"), folder.name("sub")}) {
        ASSERT_EQ(open_for_reading(name), -1);
        const int failure = last_failure();
        const std::string whole = words_for(failure);
        SCOPED_TRACE(whole);
        ASSERT_FALSE(whole.empty());
        ASSERT_LT(whole.size(), 1000u) << "whole";
        EXPECT_TRUE(is_utf8(whole));
        for (std::size_t room = 0; room <= whole.size() + 1; ++room) {
            char words[1024];
            std::fill(std::begin(words), std::end(words), '#');
            const std::size_t length = describe_failure(failure, words, room);
            const std::string cut(words, std::min(length, sizeof words));
            EXPECT_LE(length, room);
            EXPECT_TRUE(whole.starts_with(cut)) << room;
            EXPECT_TRUE(is_utf8(cut)) << room;
            EXPECT_LT(std::min(room, whole.size()) - length, 4u) << room;
            EXPECT_TRUE(std::all_of(words + length, std::end(words), [](char c) {
                return c == '#';
            })) << room;
        }
    }
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
