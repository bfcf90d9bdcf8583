// The digest that tells a changed listing: every edit caught, whatever the reads' sizes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "byte_words.h"
#include "invisible_edits.h"
#include "line_reader.h"
#include "listing_digest.h"
#include "memory_streams.h"

namespace {

const DigestKey kKey = draw_digest_key();

// Reads all of `listing` with reads of at most `most_per_read` bytes and returns the digest.
ListingDigest digest_of(const std::string& listing, std::size_t most_per_read = kUnlimited,
                        const DigestKey& key = kKey) {
    MemoryBytes memory{listing, most_per_read};
    LineReader reader;
    open_reader(reader, memory_source(memory), key, nullptr, 64);
    std::string_view lines[7];
    while (read_lines(reader, lines, 7) != 0) {
    }
    return reader.check.digest;
}

// The digest of `bytes` added in pieces whose sizes `cut` gives in turn.
template <typename Cut>
ListingDigest digest_in_pieces(const std::string& bytes, Cut cut, const DigestKey& key = kKey) {
    ListingDigest digest;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t size = std::min(cut(), bytes.size() - at);
        add_bytes(digest, key, bytes.data() + at, size);
        at += size;
    }
    return digest;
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

// Over several blocks of the hash, pieces of every size up to past a block, and random ones:
// a pair or a block left unfinished by one piece is finished by the next.
TEST(ListingDigest, ManyBlocksGiveTheSameDigestHoweverTheyAreCut) {
    std::mt19937_64 random(7);
    std::string bytes(5 * kDigestBlock + 37, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    ListingDigest whole;
    add_bytes(whole, kKey, bytes.data(), bytes.size());
    for (std::size_t size = 1; size <= kDigestBlock + 17; ++size) {
        ListingDigest pieces = digest_in_pieces(bytes, [&] { return size; });
        ASSERT_TRUE(same_listing(pieces, whole)) << "pieces of " << size;
    }
    for (int round = 0; round < 200; ++round) {
        ListingDigest pieces = digest_in_pieces(bytes, [&] { return 1 + random() % 100; });
        ASSERT_TRUE(same_listing(pieces, whole)) << round;
    }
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

// Edits whose differences cancel in a sum of words and in a sum of sums, each keeping the
// length and the lines, so that only the hash of the bytes can tell.
TEST(ListingDigest, EditsThatCancelInSumsChangeIt) {
    for (const InvisibleEdit& edit : kInvisibleEdits) {
        for (int key_drawn = 0; key_drawn < 20; ++key_drawn) {
            const DigestKey key = draw_digest_key();
            ListingDigest before = digest_of(edit.before, kUnlimited, key);
            ListingDigest after = digest_of(edit.after, 5, key);
            ASSERT_EQ(after.bytes, before.bytes) << edit.why;
            ASSERT_EQ(after.nonempty_lines, before.nonempty_lines) << edit.why;
            EXPECT_FALSE(same_listing(after, before)) << edit.why;
        }
    }
}

// Returns `listing` with 1 to 4 bytes changed at random distances: any distance, multiples of
// a word (where differences cancel in sums), and the same change undone a word or more later.
std::string edited_at_random(const std::string& listing, std::mt19937_64& random) {
    std::string edited = listing;
    std::size_t at = random() % listing.size();
    int edits = 1 + static_cast<int>(random() % 4);
    int delta = static_cast<int>(1 + random() % 255);
    for (int e = 0; e < edits && at < listing.size(); ++e) {
        // Alternate signs undo the change a word or more later, as cancelling pairs do.
        int change = random() % 2 ? delta : (e % 2 ? -delta : delta);
        edited[at] = static_cast<char>(edited[at] + change);
        std::size_t step = random() % 3 == 0 ? 1 + random() % 64 : 8 * (1 + random() % 24);
        at += step;
    }
    return edited;
}

// Random listings of a few bytes to a few blocks, each edited at random. Every pair differs,
// however it is cut.
TEST(ListingDigest, RandomEditsOfEqualLengthListingsAreAllSeen) {
    std::mt19937_64 random(2024);
    int pairs = 0;
    for (int round = 0; round < 200; ++round) {
        const DigestKey key = draw_digest_key();
        for (int pair = 0; pair < 50; ++pair, ++pairs) {
            std::string listing(1 + random() % (3 * kDigestBlock), '\0');
            for (char& byte : listing) byte = static_cast<char>(' ' + random() % 95);
            std::string edited = edited_at_random(listing, random);
            if (edited == listing) continue;
            ListingDigest before = digest_in_pieces(
                listing, [] { return kUnlimited; }, key);
            ListingDigest after = digest_in_pieces(
                edited, [&] { return 1 + random() % 300; }, key);
            ASSERT_FALSE(same_listing(after, before)) << "pair " << pairs;
        }
    }
}

using Wide = unsigned __int128;
const Wide kPrime = (Wide{1} << 127) - 1;

Wide add_modulo(Wide a, Wide b) { return (a + b) % kPrime; }  // a, b below 2^127

Wide multiply_modulo(Wide a, Wide b) {
    Wide product = 0;
    for (int bit = 126; bit >= 0; --bit) {
        product = add_modulo(product, product);
        if ((b >> bit) & 1) product = add_modulo(product, a);
    }
    return product;
}

// The hash of `bytes` as docs/design.md states it, the plain way: the polynomial value of the
// whole blocks, and the sum of products of the block not yet finished.
struct DocumentedHash {
    Wide blocks = 0;
    Wide block = 0;
};

DocumentedHash documented_hash(const std::string& bytes, const DigestKey& key) {
    const Wide point = Wide{key.point[1]} << 64 | key.point[0];
    DocumentedHash hash;
    for (std::size_t pair = 0; pair < bytes.size() / 16; ++pair) {
        std::size_t word = 2 * (pair % (kDigestBlock / 16));
        hash.block += Wide{load_word(&bytes[16 * pair]) + key.words[word]} *
                      (load_word(&bytes[16 * pair + 8]) + key.words[word + 1]);
        if ((pair + 1) % (kDigestBlock / 16) == 0) {
            for (Wide half : {hash.block & ~std::uint64_t{0}, hash.block >> 64})
                hash.blocks = multiply_modulo(add_modulo(hash.blocks, half), point);
            hash.block = 0;
        }
    }
    return hash;
}

// The hash is the one whose bound docs/design.md states, computed here the plain way: the sum
// of products of each block, then the polynomial modulo 2^127 - 1 by double-and-add. Under a
// drawn key, and under one made so that the reductions modulo the prime all come into play: a
// point of 2^126 - 1, which makes products large, and a first block of zeros whose sum (2 and
// 1 as its halves) brings the polynomial to the prime itself.
TEST(ListingDigest, IsTheDocumentedHash) {
    DigestKey crafted{};
    crafted.words[0] = 2;
    crafted.words[1] = (std::uint64_t{1} << 63) + 1;  // 2 * (2^63 + 1) = 2^64 + 2
    crafted.point[0] = ~std::uint64_t{0};
    crafted.point[1] = (std::uint64_t{1} << 62) - 1;  // 2^126 - 1: 2 times it is the prime less 1
    std::mt19937_64 random(11);
    const DigestKey* keys[] = {&kKey, &crafted};
    for (const DigestKey* key : keys) {
        for (std::size_t size : {std::size_t{0}, std::size_t{15}, std::size_t{16}, kDigestBlock - 1,
                                 kDigestBlock, 3 * kDigestBlock + 40, 60 * kDigestBlock + 3}) {
            for (bool zeros : {false, true}) {
                std::string bytes(size, '\0');
                if (!zeros)
                    for (char& byte : bytes) byte = static_cast<char>(random());
                DocumentedHash expected = documented_hash(bytes, *key);
                ListingDigest digest;
                add_bytes(digest, *key, bytes.data(), bytes.size());
                EXPECT_EQ(digest.blocks[0], static_cast<std::uint64_t>(expected.blocks)) << size;
                EXPECT_EQ(digest.blocks[1], static_cast<std::uint64_t>(expected.blocks >> 64))
                    << size;
                EXPECT_EQ(digest.block[0], static_cast<std::uint64_t>(expected.block)) << size;
                EXPECT_EQ(digest.block[1], static_cast<std::uint64_t>(expected.block >> 64))
                    << size;
                std::string unfinished(16, '\0');
                unfinished.replace(0, size % 16, bytes, size / 16 * 16, size % 16);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(digest.pair), 16), unfinished)
                    << size;
            }
        }
    }
}

// Every word of a key is drawn: none is the same in every one of a few keys, and the point
// stays below 2^126.
TEST(ListingDigest, EveryWordOfAKeyIsDrawn) {
    const DigestKey keys[] = {draw_digest_key(), draw_digest_key(), draw_digest_key()};
    for (std::size_t i = 0; i < kDigestBlockWords; ++i)
        EXPECT_FALSE(keys[0].words[i] == keys[1].words[i] && keys[1].words[i] == keys[2].words[i])
            << i;
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_FALSE(keys[0].point[i] == keys[1].point[i] && keys[1].point[i] == keys[2].point[i])
            << i;
    for (const DigestKey& key : keys) EXPECT_LT(key.point[1], std::uint64_t{1} << 62);
}

}  // namespace
