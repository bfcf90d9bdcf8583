#include "utf16_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "utf16_conversion.h"

namespace {

// ---- reading ----

// Hands out text made earlier and not yet taken; returns how many bytes.
std::size_t hand_out(Utf16Reading& state, char* into, std::size_t capacity) {
    std::size_t count = std::min<std::size_t>(state.ready - state.next, capacity);
    if (count == 0) return 0;
    std::memcpy(into, state.text + state.next, count);
    state.next = static_cast<unsigned char>(state.next + count);
    if (state.next == state.ready) state.next = state.ready = 0;
    return count;
}

void keep_text(Utf16Reading& state, const unsigned char* text, std::size_t count) {
    std::memcpy(state.text + state.ready, text, count);
    state.ready = static_cast<unsigned char>(state.ready + count);
}

// Ends the reading: the text of the bytes left unread is kept to hand out.
void end_reading(Utf16Reading& state) {
    state.ended = true;
    unsigned char text[5];
    unsigned char* end = decode_utf16_end(state.big_endian, state.unread, state.unread_size, text);
    keep_text(state, text, static_cast<std::size_t>(end - text));
    state.unread_size = 0;
}

// Decodes the `size` bytes at `bytes`, the unread ones first, into text at `out` and returns
// its end; what is left of a character not yet whole is kept unread.
unsigned char* decode_and_keep_rest(Utf16Reading& state, const unsigned char* bytes,
                                    std::size_t size, unsigned char* out) {
    std::size_t used = 0;
    unsigned char* end = decode_utf16(state.big_endian, bytes, size, out, &used);
    state.unread_size = static_cast<unsigned char>(size - used);
    std::memcpy(state.unread, bytes + used, state.unread_size);
    return end;
}

// Below this many bytes of room, text is made in the state's own small buffer.
constexpr std::size_t kInPlaceRoom = 32;

// Reads once into the back of [into, into + capacity) and decodes what came into its front;
// returns the bytes of text made (0 when no character is whole yet, or at the end, when the
// unfinished end's text is kept to hand out), -1 on a read error. The text of `n` bytes takes
// at most 3n/2, so the front never overtakes the bytes still to decode.
std::ptrdiff_t decode_in_place(ByteSource& source, Utf16Reading& state, unsigned char* into,
                               std::size_t capacity) {
    // Room in front of the raw bytes for the unread ones and for the text to stay behind them:
    // with u <= 3 unread and n read, the gap needs 3u/2 + n/2 bytes.
    std::size_t raw_size = (capacity - 6) / 3 * 2;
    unsigned char* raw = into + capacity - raw_size;
    std::ptrdiff_t got = read_bytes(source, reinterpret_cast<char*>(raw), raw_size);
    if (got < 0) return -1;
    if (got == 0) {
        end_reading(state);
        return 0;
    }
    unsigned char* start = raw - state.unread_size;
    std::memcpy(start, state.unread, state.unread_size);
    return decode_and_keep_rest(state, start, state.unread_size + static_cast<std::size_t>(got),
                                into) -
           into;
}

// As decode_in_place, for a caller with little room: a few bytes read, their text kept to
// hand out. Returns 0, or -1 on a read error.
std::ptrdiff_t decode_small(ByteSource& source, Utf16Reading& state) {
    unsigned char raw[3 + 8];  // unread bytes, then at most 8 read: text of at most 16 bytes
    std::memcpy(raw, state.unread, state.unread_size);
    std::ptrdiff_t got = read_bytes(source, reinterpret_cast<char*>(raw) + state.unread_size, 8);
    if (got < 0) return -1;
    if (got == 0) {
        end_reading(state);
        return 0;
    }
    unsigned char text[20];
    unsigned char* end =
        decode_and_keep_rest(state, raw, state.unread_size + static_cast<std::size_t>(got), text);
    keep_text(state, text, static_cast<std::size_t>(end - text));
    return 0;
}

// ---- writing ----

// Bytes the encoder makes at once on the stack, when the sink has no room of its own.
constexpr std::size_t kChunk = std::size_t{32} * 1024;
static_assert(utf16_room_for(0) >= kEncodeSlack);

// Where the text of the next piece, from `in`, ends: all of it when its UTF-16 fits a chunk of
// `chunk_size` bytes, else after the last LF whose line fits, so that no write ends inside a
// line. A line longer than that (no LF fits) goes in as much as fits, in whole characters.
const unsigned char* piece_end(const unsigned char* in, const unsigned char* end,
                               std::size_t chunk_size) {
    const std::size_t fits = (chunk_size - kEncodeSlack) / 2;
    if (static_cast<std::size_t>(end - in) <= fits) return end;
    std::size_t lf = std::string_view(reinterpret_cast<const char*>(in), fits).rfind('\n');
    return lf == std::string_view::npos ? end : in + lf + 1;
}

}  // namespace

Utf16Reading start_utf16_reading(bool big_endian, const unsigned char* read_already,
                                 std::size_t count) {
    Utf16Reading state;
    state.big_endian = big_endian;
    state.unread_size = static_cast<unsigned char>(count);
    if (count != 0) std::memcpy(state.unread, read_already, count);
    return state;
}

// The two entries are kept out of line: inlined into the reader's refill or the writer's flush,
// and so into every pass, they crowd the registers of the per-line loops (10% more
// instructions per line, UTF-8 listings too).
[[gnu::noinline]] std::ptrdiff_t read_utf16(ByteSource& source, Utf16Reading& state, char* into,
                                            std::size_t capacity) {
    for (;;) {
        if (std::size_t given = hand_out(state, into, capacity); given != 0)
            return static_cast<std::ptrdiff_t>(given);
        if (state.ended) return 0;
        std::ptrdiff_t made =
            capacity >= kInPlaceRoom
                ? decode_in_place(source, state, reinterpret_cast<unsigned char*>(into), capacity)
                : decode_small(source, state);
        if (made != 0) return made;
        // Nothing whole yet (half a unit, or a surrogate waiting for its other half), or the
        // end, whose text is kept: hand out what there is, or read again.
    }
}

[[gnu::noinline]] bool write_utf16(ByteSink& sink, Utf16Writing& state, const char* bytes,
                                   std::size_t count, std::size_t* written) {
    const std::uint64_t start_text = state.text_in_file;
    const std::uint64_t start_file = state.file_size;
    state.line_end_text = start_text;
    state.line_end_file = start_file;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = in + count;
    int odd = kNoOddByte;
    unsigned char stack_chunk[kChunk];
    unsigned char* const chunk = state.room != nullptr ? state.room : stack_chunk;
    const std::size_t chunk_size = state.room != nullptr ? state.room_size : kChunk;
    while (in != end) {
        const unsigned char* from = in;
        std::size_t size = encode_utf16(state.big_endian, &in, piece_end(in, end, chunk_size),
                                        chunk, chunk_size, &odd);
        std::size_t taken = 0;
        if (write_bytes(sink, reinterpret_cast<const char*>(chunk), size, &taken)) {
            state.text_in_file += static_cast<std::uint64_t>(in - from);
            state.file_size += size;
            continue;
        }
        // The file took only part: find the text it holds whole, and cut away the part of a
        // character that may follow.
        std::uint64_t file_taken = state.file_size + taken - start_file;
        Utf16Reach reach = utf16_reach(
            state.big_endian, reinterpret_cast<const unsigned char*>(bytes), count, file_taken);
        if (reach.file != file_taken) cut_bytes(sink, start_file + reach.file);
        state.text_in_file = start_text + reach.text;
        state.file_size = start_file + reach.file;
        state.line_end_text = start_text + reach.line_text;
        state.line_end_file = start_file + reach.line_file;
        *written = reach.text;
        return false;
    }
    *written = count;
    return true;
}

bool cut_utf16(ByteSink& sink, Utf16Writing& state, std::uint64_t size) {
    std::uint64_t file_size = 0;
    if (size == state.text_in_file) {
        file_size = state.file_size;
    } else if (size == state.line_end_text) {
        file_size = state.line_end_file;
    } else {
        return false;
    }
    if (!cut_bytes(sink, file_size)) return false;
    state.text_in_file = size;
    state.file_size = file_size;
    return true;
}
