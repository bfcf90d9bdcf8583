// Switches that leave one speed trick out of a build, so that the benchmark can measure what
// each trick earns (bench/ablation.sh). Only benchmark builds set them, through the CMake
// variable RELABEL_WITHOUT; a product build has every trick.
#pragma once

#ifdef RELABEL_WITHOUT_LOOK_AHEAD
inline constexpr bool kLookAhead = false;  // each name looked up as soon as it is found
#else
inline constexpr bool kLookAhead = true;
#endif

#ifdef RELABEL_WITHOUT_LABELLED_LINE_NOTE
inline constexpr bool kLabelledLineNote = false;  // every location looked up when rewriting
#else
inline constexpr bool kLabelledLineNote = true;
#endif

#ifdef RELABEL_WITHOUT_HUGE_PAGES
inline constexpr bool kHugePages = false;  // table arrays as any other memory
#else
inline constexpr bool kHugePages = true;
#endif

#ifdef RELABEL_WITHOUT_OVER_COPY
inline constexpr bool kOverCopy = false;  // every text copied by its own length
#else
inline constexpr bool kOverCopy = true;
#endif

#ifdef RELABEL_WITHOUT_STRAY_CR_CHECK
inline constexpr bool kStrayCarriageReturnCheck = false;  // every CR sought with memchr
#else
inline constexpr bool kStrayCarriageReturnCheck = true;
#endif

#ifdef RELABEL_WITHOUT_KEYED_HASH
inline constexpr bool kKeyedHash = false;  // short names hashed with fixed constants, no secret
#else
inline constexpr bool kKeyedHash = true;
#endif

#ifdef RELABEL_WITHOUT_LINE_FEED_SWEEP
inline constexpr bool kLineFeedSweep = false;  // each line end sought with memchr
#else
inline constexpr bool kLineFeedSweep = true;
#endif

#ifdef RELABEL_WITHOUT_SHORT_LINE_SPLIT
inline constexpr bool kShortLineSplit = false;  // every line split 32 bytes at a time
#else
inline constexpr bool kShortLineSplit = true;
#endif

#ifdef RELABEL_WITHOUT_SHARING
inline constexpr bool kSharing = false;  // each pass on one thread, as if reading a pipe
#else
inline constexpr bool kSharing = true;
#endif

#ifdef RELABEL_WITHOUT_EMPTYING_THREAD
inline constexpr bool kEmptyingThread = false;  // the output emptied before the first pass
#else
inline constexpr bool kEmptyingThread = true;
#endif

// The passes are compiled with every call in them inlined, the table's lookups and the
// splitter included, so that nothing per line is a call.
#ifdef RELABEL_WITHOUT_FLATTEN
#define RELABEL_FLATTEN
#else
#define RELABEL_FLATTEN [[gnu::flatten]]
#endif
