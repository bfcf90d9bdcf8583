// What one pass read of a listing, small enough to keep: its length, its nonempty lines and a
// checksum of its bytes. Two passes that read the same listing have equal digests, however the
// bytes were cut into reads, so a file that changes between passes is noticed.
#pragma once

#include <cstddef>
#include <cstdint>

struct ListingDigest {
    std::uint64_t bytes = 0;           // bytes read, up to a Ctrl-Z, CRs included
    std::uint64_t nonempty_lines = 0;  // lines handed out that hold a byte
    // A Fletcher checksum over the bytes taken as 8-byte words, the first byte in the low bits:
    // `sum` adds the words, `sum_of_sums` adds `sum` after each word, so that a changed byte,
    // and words in another order, change it.
    std::uint64_t sum = 0;
    std::uint64_t sum_of_sums = 0;
    std::uint64_t partial = 0;  // the bytes of a word not yet complete: bytes % 8 of them
};

// Adds [bytes, bytes + count), which follow every byte added before, to the digest.
void add_bytes(ListingDigest& digest, const char* bytes, std::size_t count);

// True when both digests come from the same bytes, cut into the same nonempty lines.
bool same_listing(const ListingDigest& a, const ListingDigest& b);
