// Switches that leave one speed trick out of a build, so that the benchmark can measure what
// each trick earns (bench/ablation.sh). Only benchmark builds set them, through the CMake
// variable RELABEL_WITHOUT; a product build has every trick.
#pragma once

#include <string_view>

// The names of the tricks this build leaves out, separated by commas.
#ifndef RELABEL_WITHOUT
#define RELABEL_WITHOUT ""
#endif

// True when `left_out`, names separated by commas, names `trick`.
consteval bool names_trick(std::string_view left_out, std::string_view trick) {
    for (;;) {
        const std::size_t comma = left_out.find(',');
        if (left_out.substr(0, comma) == trick) return true;
        if (comma == std::string_view::npos) return false;
        left_out.remove_prefix(comma + 1);
    }
}

// True unless this build leaves `trick` out.
consteval bool with_trick(std::string_view trick) { return !names_trick(RELABEL_WITHOUT, trick); }

// The switches, each with what a build without it does instead.
inline constexpr bool kLookAhead = with_trick("LOOK_AHEAD");  // names looked up when found
inline constexpr bool kHugePages = with_trick("HUGE_PAGES");  // table arrays as other memory
inline constexpr bool kOverCopy = with_trick("OVER_COPY");    // texts copied by their length
inline constexpr bool kKeyedHash = with_trick("KEYED_HASH");  // fixed constants, no secret
inline constexpr bool kSharing = with_trick("SHARING");       // each pass on one thread
// Every CR, and every line end, sought with memchr.
inline constexpr bool kStrayCarriageReturnCheck = with_trick("STRAY_CR_CHECK");
inline constexpr bool kLineFeedSweep = with_trick("LINE_FEED_SWEEP");
// The output emptied before the first pass.
inline constexpr bool kEmptyingThread = with_trick("EMPTYING_THREAD");

// The passes are compiled with every call in them inlined, the table's lookups and the
// splitter included, so that nothing per line is a call. A build without FLATTEN defines
// RELABEL_FLATTEN empty.
#ifndef RELABEL_FLATTEN
#define RELABEL_FLATTEN [[gnu::flatten]]
#endif
