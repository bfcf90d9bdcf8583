// Reading lines: CR, LF and Ctrl-Z rules at every read size, the buffer's growth, read errors
// and the stop at a changed listing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "line_reader.h"
#include "memory_streams.h"

namespace {

const DigestKey kKey = draw_digest_key();

// Sets `line` to the next line; returns false at the end of the input.
bool read_line(LineReader& reader, std::string_view& line) {
    return read_lines(reader, &line, 1) == 1;
}

// Reads every line of `bytes`, taking up to `batch` lines a call.
std::vector<std::string> read_all(std::string_view bytes, std::size_t most_per_read,
                                  std::size_t block, std::size_t batch = 1) {
    MemoryBytes memory{bytes, most_per_read};
    LineReader reader;
    open_reader(reader, memory_source(memory), kKey, nullptr, block);
    std::vector<std::string> lines;
    std::vector<std::string_view> taken(batch);
    while (std::size_t count = read_lines(reader, taken.data(), batch))
        for (std::size_t i = 0; i < count; ++i) lines.emplace_back(taken[i]);
    return lines;
}

struct ReadCase {
    const char* why;
    std::string bytes;
    std::vector<std::string> lines;
};
PRINT_CASE_AS_ITS_REASON(ReadCase)

const ReadCase kReadCases[] = {
    {"an empty input has no line", "", {}},
    {"LF ends a line", "a b\nc d\n", {"a b", "c d"}},
    {"CR LF reads as LF", "a b\r\nc d\r\n", {"a b", "c d"}},
    {"a last line without LF is kept", "a\nb c", {"a", "b c"}},
    {"a CR inside a line is dropped", "a\rb\r\r c\n", {"ab c"}},
    {"CR alone ends no line", "a\rb\rc\r", {"abc"}},
    {"empty lines are passed over, reading goes on after them",
     "\n\r\n\r\na\n\n\r\nb\n\n",
     {"a", "b"}},
    {"Ctrl-Z ends the input", "P Q R\n\x1aX Y Z\n", {"P Q R"}},
    {"Ctrl-Z ends a line in its middle", "P Q\x1aR\n", {"P Q"}},
    {"a CR just before Ctrl-Z is dropped too", "P\r\x1a", {"P"}},
    {"NUL and high bytes are characters", std::string("a\0\xff\n", 4), {std::string("a\0\xff", 3)}},
    {"a byte order mark is no part of an empty first line", "\xEF\xBB\xBF\r\n\nA\n", {"A"}},
};

class ReadLines : public testing::TestWithParam<ReadCase> {};

// Every rule must hold wherever the block boundaries fall, CR LF split between reads included.
TEST_P(ReadLines, SameLinesWhateverTheReadSizes) {
    const ReadCase& c = GetParam();
    for (std::size_t most : {1, 2, 3, 5, 64})
        for (std::size_t block : {1, 2, 4, 256})
            EXPECT_EQ(read_all(c.bytes, most, block), c.lines)
                << "reads of " << most << ", block " << block;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadLines, testing::ValuesIn(kReadCases), case_name<ReadCase>);

// Line ends are looked for many bytes at a time: lines of every length up to a few windows,
// so that LFs and CR LFs fall at every place in them, taken in batches of any size.
TEST(LineReader, LinesOfEveryLengthInBatches) {
    std::string bytes;
    std::vector<std::string> expected;
    for (std::size_t length = 0; length < 100; ++length) {
        std::string line(length, static_cast<char>('a' + length % 26));
        if (length != 0) expected.push_back(line);  // the empty line is passed over
        bytes += line + (length % 3 == 0 ? "\r\n" : "\n");
    }
    for (std::size_t batch : {1, 3, 32, 128})
        for (std::size_t block : {1, 7, 64, 256 * 1024})
            EXPECT_EQ(read_all(bytes, 1000, block, batch), expected)
                << "batch " << batch << ", block " << block;
}

// The lines a listing must read as, the plain way: every CR not followed by LF dropped, then
// the text cut at each LF, the CR of a CR LF end dropped and empty lines passed over; `stray`
// says whether a CR was dropped.
std::vector<std::string> plain_lines(const std::string& bytes, bool& stray) {
    std::string text;
    stray = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')) {
            stray = true;
            continue;
        }
        text += bytes[i];
    }
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t to = std::min(text.find('\n', from), text.size());
        std::string line = text.substr(from, to - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        from = to + 1;
    }
    return lines;
}

// A listing of `count` lines of `length` bytes, the first `crlf_lines` with CR LF ends and the
// rest with LF alone, a stray CR at `stray_at` in line `stray_line` (none when it is `count`):
// at 0 it follows the LF before, at `length` it stands just before the line's end (so with LF
// alone it is no stray but a CR LF end), at `length - 1` a byte before. When
// `last_byte_cr`, a last line "z" ends in a CR without LF.
std::string listing_with_stray_cr(std::size_t count, std::size_t length, std::size_t crlf_lines,
                                  std::size_t stray_line, std::size_t stray_at, bool last_byte_cr) {
    std::string bytes;
    for (std::size_t line = 0; line < count; ++line) {
        std::string text(length, static_cast<char>('a' + line % 26));
        if (line == stray_line) text.insert(stray_at, "\r");
        bytes += text + (line < crlf_lines ? "\r\n" : "\n");
    }
    if (last_byte_cr) bytes += "z\r";
    return bytes;
}

// Reads the listing listing_with_stray_cr makes of these, in blocks of two sizes, and checks
// its lines and whether a stray CR is noted against the plain way.
void check_listing_with_stray_cr(std::size_t count, std::size_t length, std::size_t crlf_lines,
                                 std::size_t stray_line, std::size_t stray_at, bool last_byte_cr) {
    const std::string bytes =
        listing_with_stray_cr(count, length, crlf_lines, stray_line, stray_at, last_byte_cr);
    bool stray = false;
    const std::vector<std::string> expected = plain_lines(bytes, stray);
    const std::string where = "lines of " + std::to_string(length) + ", " +
                              std::to_string(crlf_lines) + " with CR LF, stray CR in line " +
                              std::to_string(stray_line) + " at " + std::to_string(stray_at) +
                              (last_byte_cr ? ", a CR last" : "");
    for (std::size_t block : {64, 4096})
        EXPECT_EQ(read_all(bytes, bytes.size(), block, 16), expected)
            << where << ", block " << block;
    // A CR LF cut by a read counts as stray too, so only a block that holds the whole listing
    // tells the note exactly.
    MemoryBytes memory{bytes};
    LineReader reader;
    open_reader(reader, memory_source(memory), kKey, nullptr, std::size_t{1} << 18);
    std::string_view line;
    while (read_line(reader, line)) {
    }
    EXPECT_EQ(reader.notes.stray_carriage_return, stray) << where;
}

// A block is checked for a stray CR at once, and only a block that has one is walked CR by CR:
// a stray CR is dropped, and noted, wherever it stands among many line ends, first, among the
// first lines or far after them, at a line's start or just before its end, among lines with
// CR LF ends or LF alone, in a block of any size.
TEST(LineReader, StrayCarriageReturnAmongManyLineEnds) {
    constexpr std::size_t kLines = 80;
    for (std::size_t length : {3, 40, 200, 400}) {  // CRs close together to far apart
        // Every line with CR LF, or only the first 16.
        for (std::size_t crlf_lines : {kLines, std::size_t{16}}) {
            for (std::size_t stray_line : {0, 15, 16, 17, 40, 79, 80}) {  // 80: none
                for (std::size_t stray_at : {std::size_t{0}, length / 2, length - 1, length}) {
                    check_listing_with_stray_cr(kLines, length, crlf_lines, stray_line, stray_at,
                                                false);
                    check_listing_with_stray_cr(kLines, length, crlf_lines, stray_line, stray_at,
                                                true);
                }
            }
        }
    }
}

// Random text of CRs, LFs and a few characters, read in random pieces into blocks of any size,
// against the rules read byte by byte: every CR dropped, LF ends a line, empty lines passed
// over. A read that ends in a CR is the case to watch: whatever stands in the buffer after it
// (an LF left there by text moved earlier) must not make it a CR LF.
TEST(LineReader, RandomTextAgainstTheRules) {
    std::mt19937 random(11);
    const char bytes[] = {'\r', '\n', 'a', 'b', ' '};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t i = random() % 200; i != 0; --i) text += bytes[random() % 5];
        std::vector<std::string> expected;
        std::string line;
        for (char byte : text) {
            if (byte == '\r') continue;
            if (byte != '\n') {
                line += byte;
            } else if (!line.empty()) {
                expected.push_back(line);
                line.clear();
            }
        }
        if (!line.empty()) expected.push_back(line);
        const std::size_t most_per_read = 1 + random() % 9;
        const std::size_t block = 1 + random() % 40;
        ASSERT_EQ(read_all(text, most_per_read, block, 1 + random() % 4), expected)
            << round << ": reads of " << most_per_read << ", block " << block;
    }
}

TEST(LineReader, OneLineMuchLongerThanTheBuffer) {
    std::string huge(3'000'000, 'x');
    huge[1'234'567] = '\r';
    std::string expected = huge.substr(0, 1'234'567) + huge.substr(1'234'568);
    EXPECT_EQ(read_all(huge + "\r\nshort\n", 4096, 4096),
              (std::vector<std::string>{expected, "short"}));
}

// The buffer doubles as a long line comes in, so its bytes are copied about once in all (a
// geometric series), never more than twice; growing by a block at a time would copy them
// about length / block / 2 times, and a needless move before each growth twice as often.
TEST(LineReader, LongLineCostsFewCopiesOfItself) {
    const std::string line = std::string(2'000'000, 'x') + "\n";
    for (std::size_t block : {4096, 65536}) {
        MemoryBytes memory{line};
        LineReader reader;
        open_reader(reader, memory_source(memory), kKey, nullptr, block);
        std::string_view taken;
        ASSERT_TRUE(read_line(reader, taken));
        EXPECT_EQ(taken.size(), line.size() - 1);
        EXPECT_LE(reader.buffer.bytes_moved, 2 * line.size()) << block;
    }
}

TEST(LineReader, ReadsNothingAfterCtrlZ) {
    std::string bytes = "a b\n\x1a" + std::string(100'000, 'z');
    MemoryBytes memory{bytes};
    LineReader reader;
    open_reader(reader, memory_source(memory), kKey, nullptr, 1024);
    std::string_view line;
    ASSERT_TRUE(read_line(reader, line));
    EXPECT_FALSE(read_line(reader, line));
    EXPECT_FALSE(read_line(reader, line));
    // Only the first block was taken from the source.
    EXPECT_EQ(memory.bytes.size(), bytes.size() - 1024);
}

// A reopened reader keeps its buffer, and what an earlier input left past the new text's end
// (here LFs at every place) must not end a line.
TEST(LineReader, BytesLeftFromAnEarlierInputAreNotText) {
    const std::string line_feeds(200, '\n');
    for (std::size_t length = 1; length < 70; ++length) {
        LineReader reader;
        MemoryBytes earlier{line_feeds};
        open_reader(reader, memory_source(earlier), kKey, nullptr, 256);
        std::string_view line;
        while (read_line(reader, line)) {
        }
        std::string text(length, 'x');
        MemoryBytes later{text};
        open_reader(reader, memory_source(later), kKey, nullptr, 256);
        ASSERT_TRUE(read_line(reader, line));
        EXPECT_EQ(line, text);
        EXPECT_FALSE(read_line(reader, line));
    }
}

// A read error is no end of the input: the line it cuts short is never handed out, whatever
// the read sizes, even when no LF would follow; the lines before it all are.
TEST(LineReader, ReadErrorHandsOutNoPartOfALine) {
    const std::string bytes = "ab cd\nef\r\ngh ij\n";
    const std::pair<std::size_t, std::vector<std::string>> cases[] = {
        {0, {}},
        {3, {}},
        {6, {"ab cd"}},
        {9, {"ab cd"}},  // after the CR
        {10, {"ab cd", "ef"}},
        {11, {"ab cd", "ef"}},
        {15, {"ab cd", "ef"}},
    };
    for (const auto& [fail_after, expected] : cases) {
        for (std::size_t most_per_read : {std::size_t{1}, std::size_t{4}, kUnlimited}) {
            MemoryBytes memory{
                .bytes = bytes, .most_per_read = most_per_read, .fail_after = fail_after};
            LineReader reader;
            open_reader(reader, memory_source(memory), kKey, nullptr, 8);
            std::vector<std::string> lines;
            std::string_view line;
            while (read_line(reader, line)) lines.emplace_back(line);
            EXPECT_EQ(lines, expected) << fail_after << " " << most_per_read;
            EXPECT_TRUE(reader.read_failed) << fail_after;
        }
    }
}

TEST(LineReader, ReopenedReaderStartsAfresh) {
    LineReader reader;
    MemoryBytes first{"unfinished"};
    open_reader(reader, memory_source(first), kKey, nullptr, 4);
    std::string_view line;
    ASSERT_TRUE(read_line(reader, line));
    MemoryBytes second{"x\n"};
    open_reader(reader, memory_source(second), kKey, nullptr, 4);
    ASSERT_TRUE(read_line(reader, line));
    EXPECT_EQ(line, "x");
    EXPECT_FALSE(read_line(reader, line));
}

// The digest a reader makes of all of `bytes`, as a later pass expects it.
ListingDigest digest_of(std::string_view bytes) {
    MemoryBytes memory{bytes};
    LineReader reader;
    open_reader(reader, memory_source(memory), kKey, nullptr, 64);
    std::string_view line;
    while (read_line(reader, line)) {
    }
    return reader.check.digest;
}

// A reader that expects a listing stops at the first read past its length, or at its first
// extra nonempty line, and hands out nothing of what follows.
TEST(LineReader, StopsWhereTheListingGoesBeyondTheExpectedOne) {
    const ListingDigest expected = digest_of("A B C\nD E\n");
    struct Case {
        const char* input;
        std::size_t most_per_read;
        std::size_t lines_handed_out;
        bool changed;
    };
    const Case cases[] = {
        {"A B C\nD E\n", 1, 2, false},      // the same: read to the end
        {"A B C\nD E\nF\n", 100, 0, true},  // longer: the first read already goes past
        {"A B C\nD E\nF\n", 1, 2, true},    // longer, read a byte at a time: after two lines
        {"A\nB\nC\n", 100, 2, true},        // more lines, fewer bytes: the third is held back
        {"A\n\n\nB\n\nC", 100, 2, true},    // empty lines do not count, a last line without LF does
        {"A\nB\n\r\n\nC\n", 100, 2, true},  // the third nonempty line after empty ones
        {"A\nB\n\r\n\n\r\n", 100, 2, false},  // only empty lines after the last one
    };
    for (const Case& c : cases) {
        MemoryBytes memory{c.input, c.most_per_read};
        LineReader reader;
        open_reader(reader, memory_source(memory), kKey, &expected, 64);
        std::string_view lines[8];
        std::size_t nonempty = 0;
        for (std::size_t got; (got = read_lines(reader, lines, 8)) != 0;)
            for (std::size_t i = 0; i < got; ++i) nonempty += !lines[i].empty();
        EXPECT_EQ(nonempty, c.lines_handed_out) << c.input;
        EXPECT_EQ(reader.check.changed, c.changed) << c.input;
        EXPECT_TRUE(reader.at_end) << c.input;
    }
}

// Every byte is searched for an LF once: whenever the reader asks its source for more, all the
// text it holds has been searched, so a line that comes in many reads is not searched again
// from its start after each, which would cost its length squared. The same after the last
// line an expected listing has, where the reader goes on only to see that no other follows.
TEST(LineReader, SearchesNoTextTwice) {
    const std::string tail(3000, 'x');
    const ListingDigest expected = digest_of("A\nB\n" + std::string(4000, '\n'));
    struct Case {
        const char* why;
        std::string bytes;
        const ListingDigest* expected;
    };
    const Case cases[] = {
        {"a line much longer than a block", "A\n" + tail + "\nB\n", nullptr},
        {"a line past the expected listing's last", "A\nB\n\n" + tail + "\n", &expected},
    };
    struct Watch {
        const LineReader* reader;
        std::size_t reads = 0;
        std::size_t reads_with_text_unsearched = 0;
    };
    auto before_read = [](void* context) {
        auto& watch = *static_cast<Watch*>(context);
        ++watch.reads;
        watch.reads_with_text_unsearched +=
            watch.reader->buffer.scanned != watch.reader->buffer.end;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MemoryBytes memory{c.bytes, 7};
        LineReader reader;
        open_reader(reader, memory_source(memory), kKey, c.expected, 64);
        Watch watch{&reader};
        reader.hooks.before_read = before_read;
        reader.hooks.before_read_context = &watch;
        std::string_view lines[8];
        while (read_lines(reader, lines, 8) != 0) {
        }
        EXPECT_EQ(watch.reads_with_text_unsearched, 0u);
        EXPECT_GT(watch.reads, tail.size() / 7);
        EXPECT_EQ(reader.check.changed, c.expected != nullptr);
    }
}

}  // namespace

// A caller that looks at lines after the next call (a pass on another thread) gets them kept:
// before the reader writes over lines it asks for them back, never for lines of a call still
// to come, and every line not yet asked back still reads as it was handed out, together with
// the bytes a scan loads after it staying put. Lines shorter than the block (the reader
// switches between two buffers) and longer ones (it waits for every line) alike.
TEST(LineReader, KeepsLinesUntilTheCallerGivesThemBack) {
    struct Caller {
        std::uint64_t given_back = 0;  // the lines of this many first calls
        std::uint64_t calls_made = 0;
    };
    auto give_back = [](void* context, std::uint64_t calls) {
        auto& caller = *static_cast<Caller*>(context);
        EXPECT_LE(calls, caller.calls_made) << "asks for lines not handed out yet";
        caller.given_back = std::max(caller.given_back, calls);
    };
    std::mt19937 random(27);
    for (std::size_t longest : {40, 400}) {
        std::string bytes;
        for (int i = 0; i < 3000; ++i) {
            bytes += std::string(1 + random() % longest, static_cast<char>('a' + i % 26));
            bytes += random() % 2 ? "\n" : "\r\n";
        }
        MemoryBytes memory{bytes, 61};
        LineReader reader;
        open_reader(reader, memory_source(memory), kKey, nullptr, 128);
        Caller caller;
        reader.hooks.release_lines = give_back;
        reader.hooks.release_lines_context = &caller;
        struct Handed {
            std::uint64_t call;
            std::string_view view;
            std::string text;  // the line and the kReadAhead bytes after it
        };
        std::vector<Handed> out;  // not yet given back
        std::vector<std::string_view> lines(5);
        std::size_t total = 0;
        while (std::size_t count = read_lines(reader, lines.data(), lines.size())) {
            for (const Handed& line : out) {
                if (line.call < caller.given_back) continue;
                ASSERT_EQ(std::string_view(line.view.data(), line.text.size()), line.text)
                    << "call " << line.call << " overwritten, lines up to " << longest;
            }
            std::erase_if(out, [&](const Handed& line) { return line.call < caller.given_back; });
            for (std::size_t i = 0; i < count; ++i)
                out.push_back({caller.calls_made, lines[i],
                               std::string(lines[i].data(), lines[i].size() + kReadAhead)});
            total += count;
            ++caller.calls_made;
        }
        EXPECT_EQ(total, 3000u);
    }
}
