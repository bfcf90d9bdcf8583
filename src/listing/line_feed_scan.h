// Finds the LFs of a buffer one after another from a bit for each of 32 bytes, so that the
// next line end of a short line costs a count of trailing zeros rather than a call to memchr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_words.h"
#include "speed_tricks.h"

struct LineFeedScan {
    const char* base;
    std::size_t end;           // no LF at or past `end` is found; base + end is followed by
                               // kReadAhead readable bytes
    std::size_t chunk;         // the 32 bytes from base + chunk are the ones `line_feeds` covers
                               // (where the next search starts, without the sweep); <= end
    std::uint32_t line_feeds;  // bit i: byte chunk + i is an LF before `end`, not yet found
};

// Returns the LFs among the 32 bytes from `chunk` that lie before `end`, a bit for each.
inline std::uint32_t line_feeds_before(const char* base, std::size_t chunk, std::size_t end) {
    std::uint32_t found = line_feed_bits(base + chunk);
    std::size_t left = end - chunk;
    return left >= 32 ? found : found & ((std::uint32_t{1} << left) - 1);
}

// Returns a scan of the LFs in [base + from, base + end), where from <= end.
inline LineFeedScan start_line_feed_scan(const char* base, std::size_t from, std::size_t end) {
    if (!kLineFeedSweep) return {base, end, from, 0};
    return {base, end, from, line_feeds_before(base, from, end)};
}

// Returns the position of the first LF in [base + from, base + end), or `end` when there is
// none. For a long line: memchr runs ahead in wider steps than the sweep's. Kept out of line,
// and given plain values, so that the passes that take short lines keep their registers.
[[gnu::noinline]] inline std::size_t skip_long_line(const char* base, std::size_t from,
                                                    std::size_t end) {
    const void* found = std::memchr(base + from, '\n', end - from);
    return found == nullptr ? end
                            : static_cast<std::size_t>(static_cast<const char*>(found) - base);
}

// Returns the position of the next LF of the scan, or its end when no LF is left.
inline std::size_t next_line_feed(LineFeedScan& scan) {
    if (!kLineFeedSweep) {  // for the benchmark only: a call to memchr for each line
        const void* found = std::memchr(scan.base + scan.chunk, '\n', scan.end - scan.chunk);
        if (found == nullptr) return scan.chunk = scan.end;
        scan.chunk = static_cast<std::size_t>(static_cast<const char*>(found) - scan.base) + 1;
        return scan.chunk - 1;
    }
    while (scan.line_feeds == 0) {
        if (scan.end - scan.chunk <= 32) return scan.end;
        scan.chunk += 32;
        scan.line_feeds = line_feeds_before(scan.base, scan.chunk, scan.end);
        if (scan.line_feeds == 0 && scan.end - scan.chunk > 32) {  // 64 bytes without an LF
            scan.chunk = skip_long_line(scan.base, scan.chunk + 32, scan.end);
            scan.line_feeds = line_feeds_before(scan.base, scan.chunk, scan.end);
        }
    }
    std::size_t at = scan.chunk + lowest_bit(scan.line_feeds);
    scan.line_feeds &= scan.line_feeds - 1;
    return at;
}
