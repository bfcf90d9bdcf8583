// Finds the LFs of a buffer one after another from a bit for each of 64 bytes, so that the
// next line end of a short line costs a count of trailing zeros rather than a call to memchr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_words.h"
#include "speed_tricks.h"

struct LineFeedScan {
    const char* end;           // no LF at or past `end` is found; it is followed by kReadAhead
                               // readable bytes
    const char* chunk;         // the 64 bytes from `chunk` are the ones `line_feeds` covers;
                               // <= end
    std::uint64_t line_feeds;  // bit i: chunk[i] is an LF before `end`, not yet found
};

// Returns the LFs among the 64 bytes from `chunk` that lie before `end`, a bit for each, given
// `first`, those of its first 32 bytes unmasked. The second 32 bytes are loaded only when they
// start before `end`, so no load reaches past the kReadAhead bytes after it.
inline std::uint64_t line_feeds_before(const char* chunk, const char* end, std::uint32_t first) {
    const auto left = static_cast<std::size_t>(end - chunk);
    std::uint64_t found = first;
    if (left > 32) found |= std::uint64_t{line_feed_bits(chunk + 32)} << 32;
    return left >= 64 ? found : found & ((std::uint64_t{1} << left) - 1);
}

// The same, its first 32 bytes loaded too.
inline std::uint64_t line_feeds_before(const char* chunk, const char* end) {
    return line_feeds_before(chunk, end, line_feed_bits(chunk));
}

// Returns the first LF in [from, end), or `end` when there is none. For a long line: memchr
// runs ahead in wider steps than the sweep's. Kept out of line, so that the passes that take
// short lines keep their registers.
[[gnu::noinline]] inline const char* skip_long_line(const char* from, const char* end) {
    const void* found = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
    return found == nullptr ? end : static_cast<const char*>(found);
}

// Returns a scan of the LFs in [base + from, base + end), where from <= end.
inline LineFeedScan start_line_feed_scan(const char* base, std::size_t from, std::size_t end) {
    if (!kLineFeedSweep) {  // for the benchmark only: a call to memchr for each line
        const char* found = skip_long_line(base + from, base + end);
        return {base + end, found, found != base + end};
    }
    return {base + end, base + from, line_feeds_before(base + from, base + end)};
}

// Moves the scan on to the next LF when every LF of its chunk is found: true when there is
// one, false when no LF is left (the scan then stays at its end).
inline bool next_line_feed_chunk(LineFeedScan& scan) {
    if (!kLineFeedSweep) {  // the chunk is the last LF found, its bit the one now taken
        if (scan.chunk == scan.end) return false;
        scan.chunk = skip_long_line(scan.chunk + 1, scan.end);
        scan.line_feeds = scan.chunk != scan.end;
        return scan.line_feeds != 0;
    }
    do {
        if (scan.end - scan.chunk <= 64) {
            scan.chunk = scan.end;
            return false;
        }
        scan.chunk += 64;
        const std::uint32_t first = line_feed_bits(scan.chunk);
        if (first == 0 && scan.end - scan.chunk > 32) {
            // Over 32 bytes without an LF: a long line, which memchr ends sooner. The chunk then
            // starts 32 bytes before the LF it finds, bytes that hold none (memchr started no
            // later): one load covers the LF and what follows it.
            scan.chunk = skip_long_line(scan.chunk + 32, scan.end) - 32;
            scan.line_feeds = line_feeds_before(scan.chunk, scan.end, 0);
        } else {
            scan.line_feeds = line_feeds_before(scan.chunk, scan.end, first);
        }
    } while (scan.line_feeds == 0);
    return true;
}

// Returns the next LF of the scan and counts it found, or returns the scan's end when no LF is
// left.
inline const char* next_line_feed(LineFeedScan& scan) {
    if (scan.line_feeds == 0 && !next_line_feed_chunk(scan)) return scan.end;
    const char* at = scan.chunk + lowest_bit(scan.line_feeds);
    scan.line_feeds &= scan.line_feeds - 1;
    return at;
}
