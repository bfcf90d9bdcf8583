// UTF-16 listings in memory: the text a UTF-16 file reads as, however reads cut its bytes and
// however little room each read has, and the UTF-16 a sink writes, in full and when it fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "memory_streams.h"
#include "output_writer.h"
#include "text_stream.h"
#include "utf16_strings.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

struct ReadBack {
    std::string text;
    bool failed = false;
    TextEncoding encoding = TextEncoding::Bytes;
};

// Reads all of `memory` as `encoding` says, `capacity` bytes of room a read.
ReadBack read_back(MemoryBytes memory, TextEncoding encoding, std::size_t capacity) {
    TextSource source = text_source(memory_source(memory), encoding);
    ReadBack back;
    std::vector<char> room(capacity);
    for (int reads = 0; reads < 100'000; ++reads) {
        std::ptrdiff_t got = read_text(source, room.data(), capacity);
        if (got < 0) back.failed = true;
        if (got <= 0) break;
        back.text.append(room.data(), static_cast<std::size_t>(got));
    }
    back.encoding = encoding_read(source);
    return back;
}

// What a UTF-16 file holds after its mark, in code units (and an odd last byte), and the text
// that file reads as after the mark's own EF BB BF.
struct DecodeCase {
    const char* why;
    std::u16string units;
    std::string text;
    int odd_byte = -1;
};
PRINT_CASE_AS_ITS_REASON(DecodeCase)

// `middle` between runs of ASCII long enough for every way of taking many units at once.
std::string ascii_around(const std::string& middle) {
    return std::string(37, 'a') + middle + std::string(37, 'z');
}
std::u16string ascii_around(const std::u16string& middle) {
    return std::u16string(37, u'a') + middle + std::u16string(37, u'z');
}

const DecodeCase kDecodeCases[] = {
    {"ASCII with blanks, TABs and CR LF", u"0100 JMP\t0104\r\n", "0100 JMP\t0104\r\n"},
    {"two- and three-byte characters at their bounds",
     u"\u007F\u0080\u00E9\u07FF\u0800\u20AC\uFFFF",
     "\x7F\xC2\x80\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
    {"a surrogate pair is one four-byte character", u"\U0001F600\U0010FFFF",
     "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    {"an unpaired high surrogate before another unit",
     u"\xD83D"
     u"A",
     "\xED\xA0\xBD"
     "A"},
    {"an unpaired low surrogate", u"A\xDE00", "A\xED\xB8\x80"},
    {"a high surrogate that ends the file", u"A\xD83D", "A\xED\xA0\xBD"},
    {"two high surrogates and a low one", u"\xD83D\xD83D\xDE00", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
    {"an odd last byte", u"A", "A\xF8\x8A", 0x0A},
    {"an odd last byte after a high surrogate", u"\xD83D", "\xED\xA0\xBD\xFB\xBF", 0xFF},
    {"an odd last byte alone", u"", "\xF9\x81", 0x41},
    {"nothing but the mark", u"", ""},
    {"Ctrl-Z and NUL are characters like any other", std::u16string(u"\x001A\x0000 x", 4),
     std::string("\x1A\0 x", 4)},
    {"the mark again is a character of the text",
     u"\xFEFF"
     u"A",
     "\xEF\xBB\xBF"
     "A"},
    {"a character beyond ASCII inside long runs of it", ascii_around(u"\u00E9"),
     ascii_around(std::string("\xC3\xA9"))},
    {"a pair inside long runs of ASCII", ascii_around(u"\U0001F600"),
     ascii_around(std::string("\xF0\x9F\x98\x80"))},
    // U+4E00 is 00 4E in little-endian order, 4E 00 in big-endian: units that the other byte
    // order would read as ASCII, as many as a vector of them holds.
    {"units whose one byte is zero and the other ASCII", ascii_around(std::u16string(9, u'\u4E00')),
     ascii_around("\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80"
                  "\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80")},
};

// The file of a case, mark first, in one byte order.
std::string file_of(const DecodeCase& c, bool big_endian) {
    std::string file;
    for (char16_t unit : u"\uFEFF" + c.units) {
        char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        file += big_endian ? high : low;
        file += big_endian ? low : high;
    }
    if (c.odd_byte >= 0) file += static_cast<char>(c.odd_byte);
    return file;
}

class Utf16Decoding : public testing::TestWithParam<DecodeCase> {};

// The first reading finds the mark, the later ones are told: both read the same text, with the
// file cut into reads at every place and read into every amount of room.
TEST_P(Utf16Decoding, GivesTheSameTextHoweverTheBytesCome) {
    const DecodeCase& c = GetParam();
    for (bool big_endian : {false, true}) {
        const std::string file = file_of(c, big_endian);
        const std::string expected = kMark + c.text;
        const TextEncoding utf16 = big_endian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
        for (TextEncoding told : {TextEncoding::Sniff, utf16}) {
            for (std::size_t first = 1; first <= file.size(); ++first) {
                for (std::size_t room : {7, 4096}) {
                    ReadBack back = read_back({.bytes = file, .first_read = first}, told, room);
                    EXPECT_EQ(back.text, expected)
                        << "first read " << first << ", room " << room << " " << big_endian;
                    EXPECT_EQ(back.encoding, utf16);
                    EXPECT_FALSE(back.failed);
                }
            }
            for (std::size_t per_read = 1; per_read <= 9; ++per_read)
                for (std::size_t room : {1, 2, 3, 4, 5, 7, 31, 32, 33, 40, 64})
                    EXPECT_EQ(
                        read_back(
                            {.bytes = file, .most_per_read = per_read, .first_read = kUnlimited},
                            told, room)
                            .text,
                        expected)
                        << "reads of " << per_read << ", room " << room << " " << big_endian;
        }
        EXPECT_EQ(text_of_utf16(file, big_endian), expected) << "the plain conversion agrees";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16Decoding, testing::ValuesIn(kDecodeCases),
                         case_name<DecodeCase>);

// How the first reading tells a UTF-16 listing from the first two bytes, even when they come
// in two reads, and hands out any other listing's bytes as they are.
TEST(Utf16Input, OnlyAUtf16MarkMakesAListingUtf16) {
    struct Row {
        std::string file;
        TextEncoding found;
        std::string text;
    };
    const Row rows[] = {
        {"", TextEncoding::Bytes, ""},
        {"\xFF", TextEncoding::Bytes, "\xFF"},
        {"\xFE", TextEncoding::Bytes, "\xFE"},
        {"\xFF\xFE", TextEncoding::Utf16LE, kMark},
        {"\xFE\xFF", TextEncoding::Utf16BE, kMark},
        {"\xFE\xFE", TextEncoding::Bytes, "\xFE\xFE"},
        {"\xFF\xFF"
         "A",
         TextEncoding::Bytes,
         "\xFF\xFF"
         "A"},
        {"\xFE\xFF"
         "A",
         TextEncoding::Utf16BE, kMark + "\xF9\x81"},
        {"\xEF\xBB\xBF"
         "1 JMP 1\r\n",
         TextEncoding::Bytes,
         "\xEF\xBB\xBF"
         "1 JMP 1\r\n"},
        {"A\xFF\xFE", TextEncoding::Bytes, "A\xFF\xFE"},
        {std::string(70'000, 'x'), TextEncoding::Bytes, std::string(70'000, 'x')},
    };
    for (const Row& row : rows) {
        for (std::size_t first : {std::size_t{1}, kUnlimited}) {
            for (std::size_t room : {1, 2, 3, 4096}) {
                ReadBack back =
                    read_back({.bytes = row.file, .first_read = first}, TextEncoding::Sniff, room);
                EXPECT_EQ(back.encoding, row.found) << row.file;
                EXPECT_TRUE(back.text == row.text) << row.file << " room " << room;
            }
        }
    }
}

// The bytes read to look for a mark go out once each, however the room of each read changes.
TEST(Utf16Input, BytesReadForAMarkGoOutOnceWhateverTheRoom) {
    MemoryBytes memory{.bytes = "ABC"};
    TextSource source = text_source(memory_source(memory), TextEncoding::Sniff);
    char room[8] = {};
    ASSERT_EQ(read_text(source, room, 1), 1);
    EXPECT_EQ(room[0], 'A');
    ASSERT_EQ(read_text(source, room, sizeof room), 1) << "the rest of what was looked at";
    EXPECT_EQ(room[0], 'B');
    ASSERT_EQ(read_text(source, room, sizeof room), 1);
    EXPECT_EQ(room[0], 'C');
    EXPECT_EQ(read_text(source, room, sizeof room), 0);
}

// Listings that differ in their bytes read as different text, so the check between passes
// sees every difference: an odd byte, a pair against its halves swapped, another byte order.
TEST(Utf16Input, DifferentFilesReadAsDifferentText) {
    const std::string files[] = {
        std::string("\xFF\xFE"
                    "A\0",
                    4),
        std::string("\xFF\xFE"
                    "A\0B",
                    5),
        std::string("\xFF\xFE"
                    "A\0C",
                    5),
        std::string("\xFF\xFE"
                    "A\0\0",
                    5),
        std::string("\xFF\xFE\x3D\xD8\0\xDE", 6),
        std::string("\xFF\xFE\0\xDE\x3D\xD8", 6),
        "\xFF\xFE\x3D\xD8",
        "\xFF\xFE\x3D\xD8\x3D",
        std::string("\xFF\xFE\0A", 4),
        std::string("\xFF\xFE"
                    "A\0\xBF",
                    5),
        std::string("\xFF\xFE\xF9\0", 4),
    };
    std::vector<std::string> texts;
    for (const std::string& file : files)
        texts.push_back(read_back({file}, TextEncoding::Utf16LE, 4096).text);
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_NE(texts[i], texts[j]) << i << " and " << j;
    // Neither the odd byte's two bytes nor an unpaired surrogate's three hold a byte that
    // separates fields, ends a line or the input.
    for (int odd = 0; odd < 256; ++odd) {
        std::string text = read_back({std::string("\xFF\xFE", 2) + static_cast<char>(odd)},
                                     TextEncoding::Utf16LE, 4096)
                               .text.substr(kMark.size());
        ASSERT_EQ(text.size(), 2u) << odd;
        EXPECT_EQ(text.find_first_of(std::string(" \t\r\n\x1A", 5)), std::string::npos) << odd;
        EXPECT_GE(static_cast<unsigned char>(text[0]), 0xF8) << "no UTF-8 holds it";
    }
}

// A read error, even while the first bytes are looked at for a mark, fails the reading; what
// was handed out before it is text the file holds, never anything else.
TEST(Utf16Input, ReadErrorIsNeverTakenForTheEnd) {
    const std::string file(
        "\xFF\xFE"
        "A\0B\0",
        6);
    const std::string text = kMark + "AB";
    for (std::size_t fail_at : {0, 1, 2, 3, 5}) {
        for (std::size_t room : {1, 4096}) {
            MemoryBytes cut{.bytes = file, .most_per_read = 1, .fail_after = fail_at};
            for (TextEncoding encoding : {TextEncoding::Sniff, TextEncoding::Utf16LE}) {
                ReadBack back = read_back(cut, encoding, room);
                EXPECT_TRUE(back.failed) << fail_at;
                EXPECT_TRUE(text.starts_with(back.text)) << fail_at << " room " << room;
            }
        }
    }
    for (std::size_t fail_at : {0, 1}) {  // a listing that is no UTF-16
        MemoryBytes cut{.bytes = "AB", .most_per_read = 1, .fail_after = fail_at};
        ReadBack back = read_back(cut, TextEncoding::Sniff, 4096);
        EXPECT_TRUE(back.failed) << fail_at;
        EXPECT_EQ(back.text, "") << fail_at;
    }
}

// ---- writing ----

struct EncodeCase {
    const char* why;
    std::string text;
    std::u16string units;
    int odd_byte = -1;  // written after unit number `odd_after`
    std::size_t odd_after = 0;
};
PRINT_CASE_AS_ITS_REASON(EncodeCase)

const EncodeCase kEncodeCases[] = {
    {"a relabelled line", "\tJMP\tL00000\r\n", u"\tJMP\tL00000\r\n"},
    {"the mark", "\xEF\xBB\xBF", u"\uFEFF"},
    {"two-, three- and four-byte characters, each at its bounds",
     "\xC2\x80\xC3\xA9\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF\xF0\x90\x80\x80"
     "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
     u"\u0080\u00E9\u07FF\u0800\u20AC\uFFFF\U00010000\U0001F600\U0010FFFF"},
    {"unpaired surrogates go back as they came",
     "\xED\xA0\xBD"
     "A\xED\xB8\x80",
     u"\xD83D"
     u"A\xDE00"},
    {"an odd byte goes after the line end that follows it", "A\xF9\x81\r\n", u"A\r\n", 0x41, 3},
    {"an odd byte with no line end after it goes last", "AB\xFB\xBF", u"AB", 0xFF, 2},
    {"an odd byte below 64", "B\xF8\x8A\r\n", u"B\r\n", 0x0A, 3},
    {"bytes that start no character are the units of their values",
     "\x80\xC3(\xC0\x80\xE0\x80\x80\xF0\x8F\xBF\xBF\xF4\x90\x80\x80\xFC\x80\xF8",
     u"\u0080\u00C3(\u00C0\u0080\u00E0\u0080\u0080\u00F0\u008F\u00BF\u00BF\u00F4\u0090\u0080"
     u"\u0080\u00FC\u0080\u00F8"},
    {"a character beyond ASCII inside long runs of it", ascii_around(std::string("\xC3\xA9")),
     ascii_around(u"\u00E9")},
};

std::string file_of(const EncodeCase& c, bool big_endian) {
    std::string file;
    for (std::size_t i = 0; i <= c.units.size(); ++i) {
        if (c.odd_byte >= 0 && i == c.odd_after) file += static_cast<char>(c.odd_byte);
        if (i == c.units.size()) break;
        char low = static_cast<char>(c.units[i] & 0xFF), high = static_cast<char>(c.units[i] >> 8);
        file += big_endian ? high : low;
        file += big_endian ? low : high;
    }
    return file;
}

// Writes `pieces` one write each to a UTF-16 sink with `room`; returns what the file holds.
std::string write_pieces(const std::vector<std::string>& pieces, bool big_endian,
                         std::size_t room = kUnlimited) {
    MemoryFile file{"", room, {}};
    TextSink sink =
        text_sink(memory_sink(file), big_endian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE);
    for (const std::string& piece : pieces) write_text(sink, piece.data(), piece.size());
    return file.bytes;
}

class Utf16Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Utf16Encoding, WritesEachCharacterAsItsUnits) {
    const EncodeCase& c = GetParam();
    for (bool big_endian : {false, true}) {
        std::string expected = file_of(c, big_endian);
        EXPECT_EQ(write_pieces({c.text}, big_endian), expected) << big_endian;
        EXPECT_EQ(utf16_file(c.text, big_endian, true), expected) << "the plain conversion agrees";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf16Encoding, testing::ValuesIn(kEncodeCases),
                         case_name<EncodeCase>);

// A sink of bytes takes the text as it is, and cuts it where it is told.
TEST(TextOutput, BytesGoAsTheyAre) {
    MemoryFile file;
    TextSink sink = text_sink(memory_sink(file), TextEncoding::Bytes);
    const std::string text = "\xEF\xBB\xBF\xF9\x81\r\n";
    std::size_t written = 0;
    EXPECT_TRUE(write_text(sink, text.data(), text.size(), &written));
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(file.bytes, text);
    EXPECT_TRUE(cut_text(sink, 3));
    EXPECT_EQ(file.bytes, "\xEF\xBB\xBF");
}

// A character cut off by the end of a write is bytes that start no character: nothing past
// the write is read to complete it.
TEST(Utf16Output, ACharacterCutOffByTheEndOfAWriteIsNotReadPast) {
    for (std::string text : {"A\xC3\xA9", "A\xE2\x82\xAC", "A\xF0\x9F\x98\x80", "A\xF9\x81"}) {
        for (std::size_t count = 2; count < text.size(); ++count) {
            MemoryFile file;
            TextSink sink = text_sink(memory_sink(file), TextEncoding::Utf16LE);
            EXPECT_TRUE(write_text(sink, text.data(), count));
            std::string expected("A\0", 2);
            for (std::size_t i = 1; i < count; ++i) expected += text.substr(i, 1) + '\0';
            EXPECT_EQ(file.bytes, expected) << text << " cut to " << count;
        }
    }
}

// A write longer than the encoder's buffer goes out in several pieces, characters whole.
TEST(Utf16Output, LongWritesKeepEveryCharacterWhole) {
    std::string text;
    for (int i = 0; i < 40'000; ++i)
        text += i % 7 == 0 ? "\xF0\x9F\x98\x80 x\r\n"
                           : "\xC3\xA9"
                             "abc\r\n";
    text += "\xF9\x81";  // an odd byte, at the very end
    for (bool big_endian : {false, true})
        EXPECT_TRUE(write_pieces({text}, big_endian) == utf16_file(text, big_endian, true));
}

// How many of the writes `file` was handed end inside a line of UTF-16.
std::size_t writes_inside_a_line(const MemoryFile& file, bool big_endian) {
    const std::string lf = big_endian ? std::string("\0\n", 2) : std::string("\n\0", 2);
    std::size_t cut_writes = 0;
    for (std::size_t end : file.write_ends) {
        std::string_view written(file.bytes.data(), end);
        // a line's odd byte (F9 81 is 0x41, 'A') comes after its LF
        cut_writes += !written.ends_with(lf) && !written.ends_with(lf + 'A');
    }
    return cut_writes;
}

// Every write a UTF-16 sink hands on ends at a line end, so that a process killed between two
// writes leaves whole lines: a write longer than the encoder's own buffer goes in pieces that
// end at the last line end that fits, and only a line longer than the buffer is cut, between
// characters. With the writer's room, a whole flush is one write.
TEST(Utf16Output, EveryWriteEndsAtALineEnd) {
    struct Row {
        const char* why;
        std::string text;
        bool with_room;
        std::size_t writes;      // how many the sink is handed; 0: any number
        std::size_t cut_writes;  // how many end inside a line
        bool grows = false;      // the writer starts small and grows to hold the text
    };
    std::string lines;  // with odd bytes, each written after its line's LF
    for (int i = 0; i < 9'000; ++i) lines += "\xC3\xA9 " + std::to_string(i) + " \xF9\x81\r\n";
    const std::string long_line = "a\r\n" + std::string(40'002, 'x') + "\r\nb\r\n";
    std::string ascii;  // 13 bytes a line, each two bytes of UTF-16, the most there is
    for (int i = 0; i < 10'000; ++i) ascii += "L" + std::to_string(100'000 + i) + "\tNOP\r\n";
    const Row rows[] = {
        {"short lines beyond the encoder's buffer", lines, false, 0, 0},
        {"lines of ASCII beyond the encoder's buffer", ascii, false, 0, 0},
        {"a line as long as all the writer holds, in its room", std::string(99'998, 'y') + "\r\n",
         true, 1, 0},
        {"a room that grows with the writer", long_line, true, 1, 0, true},
        {"a line longer than the buffer goes in pieces of whole characters", long_line, false, 0,
         2},
        {"the writer's room takes many lines at once", lines, true, 1, 0},
        {"and a line longer than the encoder's buffer", long_line, true, 1, 0},
    };
    for (const Row& row : rows) {
        for (bool big_endian : {false, true}) {
            const TextEncoding encoding =
                big_endian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
            MemoryFile file;
            OutputWriter writer;
            // The writer holds a quarter more than its block.
            open_writer(writer, memory_sink(file), row.grows ? 64 : row.text.size() * 4 / 5);
            if (row.with_room)
                write_text_as(writer, encoding);
            else
                writer.sink = text_sink(writer.sink.bytes, encoding);
            put_bytes(writer, row.text);
            complete_bytes(writer);
            if (!row.grows) {
                ASSERT_EQ(writer.capacity, row.text.size()) << "the text fills the writer";
            }
            ASSERT_TRUE(flush_writer(writer)) << row.why;
            EXPECT_TRUE(file.bytes == utf16_file(row.text, big_endian, true)) << row.why;
            if (row.writes != 0) {
                EXPECT_EQ(file.write_ends.size(), row.writes) << row.why;
            }
            EXPECT_EQ(writes_inside_a_line(file, big_endian), row.cut_writes)
                << row.why << " " << big_endian;
        }
    }
}

// A sink that fills up at any byte: it reports the text whose whole UTF-16 the file took, the
// file holds exactly that, and a cut goes back to the last line end in it, or to the start of
// the write.
TEST(Utf16Output, FullSinkHoldsWholeCharactersAndCutsAtLineEnds) {
    const std::string before =
        "\xEF\xBB\xBF"
        "0\r\n";
    const std::string text = "A\xC3\xA9\r\n\xF0\x9F\x98\x80\r\nx\xED\xA0\xBD y\r\nz\xF9\x81\r\n";
    for (bool big_endian : {false, true}) {
        const std::string whole = utf16_file(before + text, big_endian, true);
        const std::size_t start = utf16_file(before, big_endian).size();
        for (std::size_t room = start; room < whole.size(); ++room) {
            MemoryFile file{"", room, {}};
            TextSink sink = text_sink(memory_sink(file),
                                      big_endian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE);
            ASSERT_TRUE(write_text(sink, before.data(), before.size()));
            std::size_t written = 0;
            ASSERT_FALSE(write_text(sink, text.data(), text.size(), &written)) << room;
            const std::string held = before + text.substr(0, written);
            EXPECT_EQ(file.bytes, utf16_file(held, big_endian, true)) << room;
            EXPECT_LE(file.bytes.size(), room);
            // No more of the text would have fitted.
            std::size_t next = written + 1;
            while (next < text.size() && (text[next] & 0xC0) == 0x80) ++next;
            if (text.substr(written, 2) == "\xF9\x81") next = text.size();  // with its line end
            EXPECT_GT(utf16_file(before + text.substr(0, next), big_endian, true).size(), room)
                << room;

            std::size_t line_end = text.substr(0, written).rfind('\n');
            std::size_t kept = line_end == std::string::npos ? 0 : line_end + 1;
            EXPECT_FALSE(cut_text(sink, before.size() + kept + 100)) << "no place to cut";
            EXPECT_TRUE(cut_text(sink, before.size() + kept)) << room;
            EXPECT_EQ(file.bytes, utf16_file(before + text.substr(0, kept), big_endian, true))
                << room;
        }
    }
}

// A cut may also go back to the start of the latest write when that write was taken whole,
// and after a cut the sink writes on from where it cut.
TEST(Utf16Output, CutsBackToTheStartOfTheLatestWriteAndGoesOnFromThere) {
    MemoryFile file;
    TextSink sink = text_sink(memory_sink(file), TextEncoding::Utf16BE);
    const std::string first = "\xEF\xBB\xBF\xF0\x9F\x98\x80\r\n", second = "\xC3\xA9\r\n";
    ASSERT_TRUE(write_text(sink, first.data(), first.size()));
    ASSERT_TRUE(write_text(sink, second.data(), second.size()));
    EXPECT_TRUE(cut_text(sink, first.size()));
    EXPECT_EQ(file.bytes, utf16_file(first, true));
    ASSERT_TRUE(write_text(sink, second.data(), second.size()));
    EXPECT_EQ(file.bytes, utf16_file(first + second, true));
    EXPECT_TRUE(cut_text(sink, first.size()));
    EXPECT_EQ(file.bytes, utf16_file(first, true));
}

// The output writer over a UTF-16 sink that fills up: whole lines only, as with any sink.
TEST(Utf16Output, WriterOverAFullSinkKeepsWholeLines) {
    std::vector<std::string> lines;
    lines.reserve(40);
    for (int i = 0; i < 40; ++i)
        lines.push_back(i % 3 == 0 ? "L" + std::to_string(i) + "\t\xF0\x9F\x98\x80" : "\tNOP");
    for (std::size_t room = 0; room < 600; room += 7) {
        MemoryFile file{"", room, {}};
        OutputWriter writer;
        open_writer(writer, memory_sink(file), 16);
        writer.sink = text_sink(writer.sink.bytes, TextEncoding::Utf16LE);
        put_bytes(writer, "\xEF\xBB\xBF");
        complete_bytes(writer);
        std::string all = "\xEF\xBB\xBF";
        for (const std::string& line : lines) {
            put_bytes(writer, line);
            end_line(writer);
            all += line + "\r\n";
        }
        flush_writer(writer);
        const std::string text = text_of_utf16(file.bytes, false);
        EXPECT_TRUE(all.starts_with(text)) << room;
        EXPECT_TRUE(text.size() <= 3 || text.ends_with("\r\n")) << room;
        EXPECT_EQ(writer.in_sink, text.size()) << room;
        EXPECT_EQ(file.bytes, utf16_file(text, false)) << room;
    }
}

}  // namespace
