// Reads a listing as text lines: CR bytes dropped wherever they stand, LF ending a line,
// Ctrl-Z ending the input, a last line without LF kept. Two buffers at most, reused, only
// growing: the second only while a caller on another thread may still look at lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "byte_words.h"
#include "listing_digest.h"
#include "text_stream.h"

// The text read and not yet handed out, in one of two buffers: a read goes to the spare one
// while the caller may still look at the lines in the other.
struct LineBuffer {
    // A byte that is no CR, then capacity bytes of text, then kReadAhead bytes; positions
    // below count from the text's start.
    std::unique_ptr<char[]> data;
    std::unique_ptr<char[]> spare;  // null, or laid out as `data`: the buffer the text was in
                                    // before the last switch to `data`; only with the
                                    // `release_lines` hook set, while capacity <= 2 * block
    std::size_t capacity = 0;       // of each buffer; 0 until the first read
    std::size_t begin = 0;    // the next line starts here; begin <= scanned <= end <= capacity
    std::size_t scanned = 0;  // [begin, scanned) holds no LF
    std::size_t end = 0;      // [begin, end) is text read but not yet returned; its only CRs
                              // stand just before an LF
    std::size_t block = 0;    // the size of one read from the source; capacity grows to fit one
                              // after the unreturned text
    std::uint64_t calls = 0;  // read_lines calls that have returned
    std::uint64_t calls_before_switch = 0;  // the lines of these first calls may lie in `spare`;
                                            // calls_before_switch <= calls
    // Bytes copied or moved inside the buffers, ever; the buffer doubles, so a line costs a
    // small multiple of its length. Only tests read it, to hold the reader to that; counting
    // costs an addition per block read.
    std::uint64_t bytes_moved = 0;
};

// What the reader calls, each with its context, when set.
struct ReaderHooks {
    // Called before every read of the source. A read may wait (for a pipe, a terminal, a slow
    // disk), and a caller may put out here what it has finished. Reading never depends on it.
    void (*before_read)(void* context) = nullptr;
    void* before_read_context = nullptr;
    // The lines handed out stay where they are until the caller is done with them, so that
    // it may still look at them while the reader goes on (on another thread): before the
    // reader writes over or frees a buffer, it calls `release_lines` with the number of
    // read_lines calls whose lines may lie there, and the call returns once the caller no
    // longer looks at the lines of that many first calls. Unset, each call's lines are
    // taken to be done with when the next call comes.
    void (*release_lines)(void* context, std::uint64_t calls) = nullptr;
    void* release_lines_context = nullptr;
};

// The digest of what is read, and the check that the listing is the one read before.
struct ListingCheck {
    const DigestKey* digest_key = nullptr;  // what `digest` is made with; set while reading
    ListingDigest digest;                   // of every byte read and every line handed out
    // When set, the listing must be the one this digest was made of: the reader stops, sets
    // `changed` and `at_end`, and hands out nothing more, as soon as it has read more bytes or
    // met more nonempty lines than that listing has.
    const ListingDigest* expected = nullptr;
    bool changed = false;  // the listing is not the expected one; only with `expected` set
};

// What the reader noticed in the listing, for the caller to act on.
struct ListingNotes {
    bool byte_order_mark_known = false;  // whether the input starts with a byte order mark
    bool byte_order_mark = false;        // it does: the UTF-8 mark EF BB BF, which no line holds;
                                         // only once byte_order_mark_known
    bool carriage_return_first = false;  // a CR stood among the first three bytes read, so the
                                         // input cannot start with the mark, whatever dropping
                                         // the CR leaves
    bool line_feed_read = false;         // an LF has been read: the listing has line ends
    bool stray_carriage_return = false;  // a CR that ends no line was read, and dropped
};

struct LineReader {
    TextSource source;
    bool at_end = false;       // the source is exhausted or a Ctrl-Z was read: nothing more is read
    bool read_failed = false;  // the source reported a read error; at_end is set too, and
                               // source.bytes.failure says why
    LineBuffer buffer;
    ReaderHooks hooks;
    ListingCheck check;
    ListingNotes notes;
};

// The UTF-8 byte order mark that editors put at the start of a text file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Prepares `reader` to read `source` from its start, as text `encoding` says, keeping any
// buffer it already has and its hooks; the digest starts anew under `key`, which must
// outlive the reading, and the listing must be the one `expected` was made of (under the same
// key), unless that is null.
void open_reader(LineReader& reader, ByteSource source, const DigestKey& key,
                 const ListingDigest* expected, std::size_t block = kReadBlock,
                 TextEncoding encoding = TextEncoding::Bytes);

// Fills `lines` with up to `most` next nonempty lines (empty ones are passed over; a byte order
// mark that is the very first bytes of the input, before any CR is dropped, is not part of the
// first line: `notes.byte_order_mark` says it was there), without their LF, each followed by
// kReadAhead readable bytes, and returns how many; 0 at the end of the input, or after a read
// error (then `read_failed` is set, and the line it cut short is never handed out). The views
// stay valid until the next call, or with the `release_lines` hook set until the caller releases
// them, so a caller can look at a whole batch at once. Throws std::bad_alloc when a line does not
// fit in memory.
std::size_t read_lines(LineReader& reader, std::string_view* lines, std::size_t most);
