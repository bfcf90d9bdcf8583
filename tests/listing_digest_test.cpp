#include <gtest/gtest.h>

#include <string>

#include "line_reader.h"
#include "listing_digest.h"

namespace {

// Reads all of `listing` with reads of at most `most_per_read` bytes and returns the digest.
ListingDigest digest_of(const std::string& listing, std::size_t most_per_read = SIZE_MAX) {
    ByteSource source;
    source.memory = listing;
    source.most_per_read = most_per_read;
    LineReader reader;
    open_reader(reader, source, 64);
    std::string_view lines[7];
    while (read_lines(reader, lines, 7) != 0) {
    }
    return reader.digest;
}

const std::string kListing = "0100 JMP 0104\r\n0102 NOP\r\n\r\n0104 RET\r\nlast line without LF";

TEST(ListingDigest, TheSameBytesGiveTheSameDigestHoweverTheyAreRead) {
    ListingDigest whole = digest_of(kListing);
    EXPECT_EQ(whole.bytes, kListing.size());
    EXPECT_EQ(whole.nonempty_lines, 4u);
    for (std::size_t most : {1, 2, 3, 7, 8, 9, 13, 16, 17})
        EXPECT_TRUE(same_listing(digest_of(kListing, most), whole)) << most;
    EXPECT_TRUE(same_listing(digest_of(kListing + "\x1a"
                                                  "after"),
                             whole))
        << "Ctrl-Z ends it";
}

TEST(ListingDigest, AnyChangedByteOrWordOrderChangesIt) {
    ListingDigest whole = digest_of(kListing);
    for (std::size_t i = 0; i < kListing.size(); ++i) {
        std::string changed = kListing;
        changed[i] = static_cast<char>(changed[i] ^ 0x20);
        EXPECT_FALSE(same_listing(digest_of(changed), whole)) << i;
    }
    // Two 8-byte words swapped: the same bytes and the same sum, in another order.
    std::string swapped = kListing.substr(8, 8) + kListing.substr(0, 8) + kListing.substr(16);
    EXPECT_FALSE(same_listing(digest_of(swapped), whole));
    EXPECT_FALSE(same_listing(digest_of(kListing.substr(0, kListing.size() - 1)), whole));
}

// A reader that expects a listing stops at the first read past its length, or at its first
// extra nonempty line, and hands out nothing of what follows.
TEST(ListingDigest, ReaderStopsWhereTheListingGoesBeyondTheExpectedOne) {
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
    };
    for (const Case& c : cases) {
        ByteSource source;
        source.memory = c.input;
        source.most_per_read = c.most_per_read;
        LineReader reader;
        open_reader(reader, source, 64);
        reader.expected = &expected;
        std::string_view lines[8];
        std::size_t nonempty = 0;
        for (std::size_t got; (got = read_lines(reader, lines, 8)) != 0;)
            for (std::size_t i = 0; i < got; ++i) nonempty += !lines[i].empty();
        EXPECT_EQ(nonempty, c.lines_handed_out) << c.input;
        EXPECT_EQ(reader.changed, c.changed) << c.input;
        EXPECT_TRUE(reader.at_end) << c.input;
    }
}

}  // namespace
