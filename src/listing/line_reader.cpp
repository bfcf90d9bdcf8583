#include "line_reader.h"

#include <algorithm>
#include <cstring>

#include "line_feed_scan.h"
#include "speed_tricks.h"

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kEndOfText = '\x1a';  // Ctrl-Z

// The buffers hold one byte before the text, never a CR, so that the byte before any line end
// can be read without a test.
constexpr std::size_t kLeadingByte = 1;

// Returns the start of the text in `buffer`, which was made with make_buffer.
char* text_in(const std::unique_ptr<char[]>& buffer) {
    return buffer ? buffer.get() + kLeadingByte : nullptr;
}

// Returns a zeroed buffer for `capacity` bytes of text, with the byte before them and the
// kReadAhead bytes after; zeroed, so that the bytes a scan reads past a line's end are never
// undefined.
std::unique_ptr<char[]> make_buffer(std::size_t capacity) {
    return std::make_unique<char[]>(kLeadingByte + capacity + kReadAhead);
}

// True when [from, to) holds a CR that does not end a line (one not followed by LF, or the
// block's last byte). One loop with no early exit, which compilers turn into vector code.
bool has_stray_carriage_return(const char* from, const char* to) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(from);
    auto size = static_cast<std::size_t>(to - from);
    if (size == 0) return false;
    unsigned char stray = bytes[size - 1] == kCarriageReturn;
    // All ones or zero for each byte, as a vector compare gives them: no step makes them 0 or 1.
    // Unrolled, so that four vector steps share the loop's count and test.
#pragma GCC unroll 4
    for (std::size_t i = 0; i + 1 < size; ++i) {
        const unsigned char carriage_return = bytes[i] == kCarriageReturn ? 0xFF : 0;
        const unsigned char line_feed_next = bytes[i + 1] == '\n' ? 0xFF : 0;
        stray |= carriage_return & static_cast<unsigned char>(~line_feed_next);
    }
    return stray != 0;
}

// Returns the first CR of [from, to) that does not end a line (one not followed by LF, or the
// block's last byte), or `to` when there is none. One vector check of the whole block comes
// first: a listing whose lines end in CR LF, or in LF alone, has no stray CR, and is then not
// walked CR by CR.
char* first_stray_carriage_return(char* from, char* to) {
    if (kStrayCarriageReturnCheck && !has_stray_carriage_return(from, to)) return to;
    for (char* at = from;;) {
        auto* cr =
            static_cast<char*>(std::memchr(at, kCarriageReturn, static_cast<std::size_t>(to - at)));
        if (cr == nullptr) return to;
        if (cr + 1 == to || cr[1] != '\n') return cr;
        at = cr + 2;
    }
}

// Drops the CRs of [from, to) in place, all but those just before an LF, which the line
// they end drops as it is taken; returns the new end. Text moves only after a stray CR, so a
// listing with CR LF line ends is not copied at all.
char* drop_carriage_returns(char* from, char* to) {
    char* out = first_stray_carriage_return(from, to);
    if (out == to) return to;
    for (char* in = out + 1;;) {  // the stray CR at `out` is dropped
        auto* cr =
            static_cast<char*>(std::memchr(in, kCarriageReturn, static_cast<std::size_t>(to - in)));
        bool ends_line = cr != nullptr && cr + 1 < to && cr[1] == '\n';
        char* keep_to = cr == nullptr ? to : cr + ends_line;
        std::memmove(out, in, static_cast<std::size_t>(keep_to - in));
        out += keep_to - in;
        if (cr == nullptr) return out;
        in = cr + 1;
    }
}

// Ends the reading of a listing that is not the expected one; the text not yet handed out
// is dropped, so no part of a line is.
void stop_changed_listing(LineReader& reader) {
    reader.check.changed = true;
    reader.at_end = true;
    reader.buffer.begin = reader.buffer.scanned = reader.buffer.end;
}

// Waits, when the caller looks at lines on another thread, until it is done with the lines of
// the first `calls` calls.
void release_lines(LineReader& reader, std::uint64_t calls) {
    if (reader.hooks.release_lines != nullptr)
        reader.hooks.release_lines(reader.hooks.release_lines_context, calls);
}

// Takes the unreturned text to the front of the spare buffer and makes that the one read into;
// first waits until the caller is done with the lines in it (those of the calls before the
// last switch).
void switch_buffers(LineReader& reader) {
    std::size_t kept = reader.buffer.end - reader.buffer.begin;
    release_lines(reader, reader.buffer.calls_before_switch);
    if (!reader.buffer.spare) reader.buffer.spare = make_buffer(reader.buffer.capacity);
    if (kept != 0)
        std::memcpy(text_in(reader.buffer.spare), text_in(reader.buffer.data) + reader.buffer.begin,
                    kept);
    reader.buffer.data.swap(reader.buffer.spare);
    reader.buffer.calls_before_switch = reader.buffer.calls;
    reader.buffer.bytes_moved += kept;
    reader.buffer.scanned -= reader.buffer.begin;
    reader.buffer.end = kept;
    reader.buffer.begin = 0;
}

// Makes room for a block in the buffer itself, moving the unreturned text to its front or to
// a larger buffer; first waits until the caller is done with every line handed out.
void make_room_in_place(LineReader& reader) {
    release_lines(reader, reader.buffer.calls);
    std::size_t kept = reader.buffer.end - reader.buffer.begin;
    if (reader.buffer.capacity - reader.buffer.end < reader.buffer.block &&
        reader.buffer.begin != 0) {
        if (kept != 0)
            std::memmove(text_in(reader.buffer.data),
                         text_in(reader.buffer.data) + reader.buffer.begin, kept);
        reader.buffer.bytes_moved += kept;
        reader.buffer.scanned -= reader.buffer.begin;
        reader.buffer.end = kept;
        reader.buffer.begin = 0;
    }
    if (reader.buffer.capacity - reader.buffer.end < reader.buffer.block) {
        std::size_t wanted =
            std::max(2 * reader.buffer.capacity, reader.buffer.end + reader.buffer.block);
        if (reader.hooks.release_lines != nullptr)
            wanted = std::max(wanted, 2 * reader.buffer.block);
        auto bigger = make_buffer(wanted);
        if (reader.buffer.end != 0)
            std::memcpy(text_in(bigger), text_in(reader.buffer.data), reader.buffer.end);
        reader.buffer.bytes_moved += reader.buffer.end;
        reader.buffer.data.swap(bigger);
        reader.buffer.spare.reset();
        reader.buffer.capacity = wanted;
    }
}

// Reads one more block, first bringing the unreturned text to the front of a buffer, or to a
// larger one, so that a whole block fits. While the caller may still look at the lines handed
// out (on another thread), every read goes to the spare buffer, whose lines are older, with
// the unreturned text copied to its front: a read then never writes where a line handed out,
// or the kReadAhead bytes after it that a scan loads, may still be looked at, and need not
// wait for the caller. The buffers then hold two blocks, room for a block after any line
// shorter than one. Past that size, where two buffers would double the memory a long line
// takes, the reader waits until the caller is done with every line before it writes.
void refill(LineReader& reader) {
    std::size_t kept = reader.buffer.end - reader.buffer.begin;
    if (reader.hooks.release_lines != nullptr &&
        reader.buffer.capacity <= 2 * reader.buffer.block &&
        reader.buffer.capacity - kept >= reader.buffer.block)
        switch_buffers(reader);
    else
        make_room_in_place(reader);
    if (reader.hooks.before_read != nullptr)
        reader.hooks.before_read(reader.hooks.before_read_context);
    char* start = text_in(reader.buffer.data) + reader.buffer.end;
    std::ptrdiff_t got =
        read_text(reader.source, start, reader.buffer.capacity - reader.buffer.end);
    if (got <= 0) {
        reader.at_end = true;
        reader.read_failed = got < 0;
        // After a read error the text not yet handed out ends in the middle of a line, which
        // would otherwise pass for a last line without LF: it is dropped, so no part of a line
        // is handed out.
        if (reader.read_failed) reader.buffer.begin = reader.buffer.scanned = reader.buffer.end;
        return;
    }
    char* stop = start + got;
    if (auto* end_of_text =
            static_cast<char*>(std::memchr(start, kEndOfText, static_cast<std::size_t>(got)))) {
        stop = end_of_text;
        reader.at_end = true;
    }
    const std::uint64_t read_before = reader.check.digest.bytes;
    if (read_before < kByteOrderMark.size() &&
        std::memchr(start, kCarriageReturn,
                    std::min<std::size_t>(static_cast<std::size_t>(stop - start),
                                          kByteOrderMark.size() - read_before)) != nullptr)
        reader.notes.carriage_return_first = true;
    add_bytes(reader.check.digest, *reader.check.digest_key, start,
              static_cast<std::size_t>(stop - start));
    if (reader.check.expected != nullptr &&
        reader.check.digest.bytes > reader.check.expected->bytes) {
        stop_changed_listing(reader);
        return;
    }
    char* kept_to = drop_carriage_returns(start, stop);
    // Whether a CR ended no line, and whether the listing has an LF at all: a listing of CRs
    // without an LF (old Mac line ends) reads as one line, which the user should hear of. Once
    // an LF is seen the search is never made again.
    if (kept_to != stop) reader.notes.stray_carriage_return = true;
    if (!reader.notes.line_feed_read)
        reader.notes.line_feed_read =
            std::memchr(start, '\n', static_cast<std::size_t>(kept_to - start)) != nullptr;
    reader.buffer.end = static_cast<std::size_t>(kept_to - text_in(reader.buffer.data));
}

}  // namespace

void open_reader(LineReader& reader, ByteSource source, const DigestKey& key,
                 const ListingDigest* expected, std::size_t block, TextEncoding encoding) {
    reader.source = text_source(source, encoding);
    reader.buffer.begin = reader.buffer.scanned = reader.buffer.end = 0;
    reader.at_end = false;
    reader.read_failed = false;
    reader.buffer.block = block;
    reader.check.digest_key = &key;
    reader.check.digest = {};
    reader.check.expected = expected;
    reader.check.changed = false;
    reader.notes.byte_order_mark_known = false;
    reader.notes.byte_order_mark = false;
    reader.notes.carriage_return_first = false;
    reader.notes.line_feed_read = false;
    reader.notes.stray_carriage_return = false;
    reader.buffer.calls = reader.buffer.calls_before_switch = 0;
}

namespace {

// Takes the lines that end in LF from what is already in the buffer, up to `most` nonempty ones
// (the empty ones are passed over), and returns how many; fewer only when the buffer holds no
// further LF, or when the listing has more nonempty lines than the expected one (then the reader
// stops there). Works on copies of the positions, which the stores to `lines` cannot change, so
// they stay in registers.
std::size_t take_buffered_lines(LineReader& reader, std::string_view* lines, std::size_t most) {
    const char* base = text_in(reader.buffer.data);
    const std::size_t end = reader.buffer.end;
    // The nonempty lines the expected listing still has: once they are taken, the next
    // nonempty line shows a changed listing. Beyond `most` the limit cannot be reached here.
    const std::uint64_t left = reader.check.expected ? reader.check.expected->nonempty_lines -
                                                           reader.check.digest.nonempty_lines
                                                     : ~0ull;
    const std::size_t limit = left < most ? static_cast<std::size_t>(left) : most;
    std::string_view* taken = lines;  // the next line goes here
    std::string_view* const full = lines + limit;
    LineFeedScan line_feeds = start_line_feed_scan(base, reader.buffer.scanned, end);
    bool exhausted = false;                         // no LF is left in the buffer
    const char* line = base + reader.buffer.begin;  // the next line's start
    while (taken != full) {
        if (line_feeds.line_feeds == 0 && !next_line_feed_chunk(line_feeds)) {
            exhausted = true;
            break;
        }
        const char* stop = line_feeds.chunk + lowest_bit(line_feeds.line_feeds);
        line_feeds.line_feeds &= line_feeds.line_feeds - 1;
        // The line less the CR of a CR LF end. The byte before `stop` is readable, and no CR
        // when it comes before `line`: the LF or mark before the line, or the buffer's leading
        // byte.
        const char* line_end = stop - (stop[-1] == kCarriageReturn);
        // Stored whatever its length; an empty one is written over by the next.
        *taken = std::string_view(line, static_cast<std::size_t>(line_end - line));
        if (line_end != line) ++taken;
        line = stop + 1;
    }
    const auto count = static_cast<std::size_t>(taken - lines);
    reader.check.digest.nonempty_lines += count;
    if (count == limit && limit != most) {
        // The expected listing has no nonempty line left: only empty lines may follow. As
        // above, through pointers: the byte before an LF at the text's start is the leading one.
        for (const char* stop; (stop = next_line_feed(line_feeds)) != line_feeds.end;) {
            if (stop - (stop[-1] == kCarriageReturn) != line) {
                ++reader.check.digest.nonempty_lines;
                stop_changed_listing(reader);
                return count;
            }
            line = stop + 1;
        }
        exhausted = true;
    }
    reader.buffer.begin = static_cast<std::size_t>(line - base);
    reader.buffer.scanned = exhausted ? end : reader.buffer.begin;
    return count;
}

// At the end of the input, takes the rest of the text, which no LF ends; false when none is left.
// When the listing must be the expected one, and its bytes, all read now, are not that
// listing's, the rest may be a line cut off (the file was cut or saved again while this pass
// read it) rather than a last line: none is taken.
bool take_last_line(LineReader& reader, std::string_view& line) {
    if (reader.buffer.begin == reader.buffer.end) return false;
    if (reader.check.expected &&
        (!same_bytes(reader.check.digest, *reader.check.expected) ||
         reader.check.digest.nonempty_lines == reader.check.expected->nonempty_lines)) {
        stop_changed_listing(reader);
        return false;
    }
    ++reader.check.digest.nonempty_lines;  // a line with no LF holds at least one byte
    line = std::string_view(text_in(reader.buffer.data) + reader.buffer.begin,
                            reader.buffer.end - reader.buffer.begin);
    reader.buffer.begin = reader.buffer.scanned = reader.buffer.end;
    return true;
}

// Takes a byte order mark from the start of the text, reading until there are three bytes to
// look at or the input ends. Only the input's very first bytes are the mark: after a CR, which
// the text no longer holds, they are ordinary characters.
void take_byte_order_mark(LineReader& reader) {
    reader.notes.byte_order_mark_known = true;
    for (;;) {
        std::size_t have = reader.buffer.end - reader.buffer.begin;
        std::size_t look = std::min(have, kByteOrderMark.size());
        if (reader.notes.carriage_return_first ||
            std::string_view(text_in(reader.buffer.data) + reader.buffer.begin, look) !=
                kByteOrderMark.substr(0, look))
            return;
        if (look == kByteOrderMark.size()) {
            reader.buffer.begin += look;
            reader.buffer.scanned = std::max(reader.buffer.scanned, reader.buffer.begin);
            reader.notes.byte_order_mark = true;
            return;
        }
        if (reader.at_end) return;
        refill(reader);
    }
}

}  // namespace

std::size_t read_lines(LineReader& reader, std::string_view* lines, std::size_t most) {
    if (!reader.notes.byte_order_mark_known) take_byte_order_mark(reader);
    std::size_t count = 0;
    while (count < most) {
        count += take_buffered_lines(reader, lines + count, most - count);
        if (count == most || reader.check.changed) break;
        if (reader.at_end) {  // what is left has no LF
            if (take_last_line(reader, lines[count])) ++count;
            break;
        }
        if (count != 0) break;  // a read could write over the lines already taken
        refill(reader);
    }
    ++reader.buffer.calls;
    return count;
}
