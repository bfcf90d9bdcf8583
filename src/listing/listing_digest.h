// What one pass read of a listing, small enough to keep: its length, its nonempty lines and a
// keyed hash of its bytes. Two passes that read the same listing have equal digests, however
// the bytes were cut into reads; two that read different listings of the same length have
// equal digests with a probability of about 2^-64 over the key, whatever the difference.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes that one block of the hash covers, and the key words added to them.
inline constexpr std::size_t kDigestBlock = 2048;
inline constexpr std::size_t kDigestBlockWords = kDigestBlock / 8;

// The secret of a run's digests: drawn once, the same for every pass.
struct DigestKey {
    std::uint64_t words[kDigestBlockWords];  // added to a block's 8-byte words before they
                                             // multiply, pair by pair
    std::uint64_t point[2];  // where the polynomial over the blocks is evaluated, low word
                             // first; below 2^126
};

// Returns a key drawn from the system's random source (see draw_secret).
DigestKey draw_digest_key();

// The hash is made of whole 2 KiB blocks. Each block's 8-byte words (the first byte in the low
// bits), taken in pairs, are each added to their key word, the two sums multiplied to 128 bits,
// and the products of the block summed modulo 2^128; the two 64-bit halves of that sum, low
// first, are the next two coefficients of a polynomial evaluated at `point` modulo 2^127 - 1
// (Horner: value = (value + coefficient) * point). The state after any number of bytes depends
// on those bytes alone, so it can be compared at any point, however reads cut them.
struct ListingDigest {
    std::uint64_t bytes = 0;           // bytes read, up to a Ctrl-Z, CRs included
    std::uint64_t nonempty_lines = 0;  // lines handed out that hold a byte
    std::uint64_t blocks[2] = {0, 0};  // the polynomial over the whole blocks, low word first
    std::uint64_t block[2] = {0, 0};   // the sum of the whole pairs of the unfinished block
    unsigned char pair[16] = {};       // the bytes of an unfinished pair: bytes % 16 of them,
                                       // the rest zero
};

// Adds [bytes, bytes + count), which follow every byte added before, to the digest.
void add_bytes(ListingDigest& digest, const DigestKey& key, const char* bytes, std::size_t count);

// True when both digests, made with one key, come from the same bytes (but for the chance
// above), however those were cut into lines.
bool same_bytes(const ListingDigest& a, const ListingDigest& b);

// True when both digests, made with one key, come from the same bytes cut into the same
// nonempty lines (but for the chance above).
bool same_listing(const ListingDigest& a, const ListingDigest& b);
