// Listings and same-length edits of them that a checksum linear over 8-byte words modulo 2^64
// (a sum of the words and a sum of those sums) cannot see: the word differences cancel in
// both sums. A digest of the bytes must tell every one of them from the listing it came from.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct InvisibleEdit {
    const char* why;
    std::string before;
    std::string after;
};

// Six lines, 84 bytes, whose operands name two of its locations.
inline const std::string kLoopListing =
    "Loop   JMP     Exit\nExit   RET\nexit   NOP\nBody   NOP\nloop   NOP\nNext   JMP     loop\n";

// Returns `listing` with `delta` added to the byte at each position.
inline std::string with_bytes_changed(std::string listing,
                                      const std::vector<std::pair<std::size_t, int>>& changes) {
    for (auto [at, delta] : changes) listing[at] = static_cast<char>(listing[at] + delta);
    return listing;
}

// 150 lines of numbers, 2,100 bytes, with a digit raised by 4 at the last byte of a word and
// another lowered by 4 1,536 bytes (192 words) later.
inline InvisibleEdit digits_far_apart() {
    std::string listing;
    char line[32];
    for (int i = 0; i < 150; ++i) {
        std::snprintf(line, sizeof line, "%04d JMP %04d\n", 2 * i, 2 * i + 4);
        listing += line;
    }
    std::size_t at = 7;
    while (!(listing[at] >= '0' && listing[at] <= '5' && listing[at + 1536] >= '4' &&
             listing[at + 1536] <= '9'))
        at += 8;
    return {"a digit +4 and another -4 1,536 bytes apart", listing,
            with_bytes_changed(listing, {{at, 4}, {at + 1536, -4}})};
}

inline const InvisibleEdit kInvisibleEdits[] = {
    {"Exit becomes exit and 64 bytes later loop becomes Loop", kLoopListing,
     with_bytes_changed(kLoopListing, {{15, 'e' - 'E'}, {79, 'L' - 'l'}})},
    digits_far_apart(),
    {"the high bit of two bytes 16 bytes apart flipped", kLoopListing,
     with_bytes_changed(kLoopListing, {{7, 0x80}, {23, 0x80}})},
    {"+1, -2 and +1 on the same byte of three consecutive words", kLoopListing,
     with_bytes_changed(kLoopListing, {{1, 1}, {9, -2}, {17, 1}})},
};
