#include "utf16_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "byte_stream.h"
#include "byte_words.h"

namespace {

// ---- UTF-16 to text ----

constexpr unsigned char kMarkText[] = {0xEF, 0xBB, 0xBF};  // U+FEFF as UTF-8
constexpr std::uint64_t kLaneLowBytes = 0x00FF00FF00FF00FFull;

bool is_high_surrogate(unsigned unit) { return (unit & 0xFC00) == 0xD800; }
bool is_low_surrogate(unsigned unit) { return (unit & 0xFC00) == 0xDC00; }

template <bool kBigEndian>
unsigned unit_at(const unsigned char* at) {
    return kBigEndian ? (at[0] << 8 | at[1]) : (at[0] | at[1] << 8);
}

// Writes `value` (a unit, or a code point from a pair) as UTF-8 at `out`; returns the end.
unsigned char* put_utf8(unsigned char* out, std::uint32_t value) {
    if (value < 0x80) {
        *out++ = static_cast<unsigned char>(value);
    } else if (value < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | value >> 6);
        *out++ = static_cast<unsigned char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | value >> 12);
        *out++ = static_cast<unsigned char>(0x80 | (value >> 6 & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (value & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | value >> 18);
        *out++ = static_cast<unsigned char>(0x80 | (value >> 12 & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (value >> 6 & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (value & 0x3F));
    }
    return out;
}

// Writes the low bytes of four 16-bit lanes of `word` at `out`, first lane first.
void put_lane_bytes(unsigned char* out, std::uint64_t word) {
    word &= kLaneLowBytes;
    word = (word | word >> 8) & 0x0000FFFF0000FFFFull;
    word = (word | word >> 16) & 0xFFFFFFFFull;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(word >> (8 * i));
}

// Decodes the whole characters at the start of [in, in + size) into text at `out` and returns
// its end; `*used` is set to the bytes decoded. What is left is the start of a character: half
// a unit, or a high surrogate (and half a unit) whose next unit has not come yet. The text
// takes at most 3 bytes for every 2 decoded, and each character is read before its text is
// written, so `in` may lie ahead of `out` in one buffer (see decode_in_place).
// Decodes the units of ASCII from `*i` on, 16 or 4 at a time, into text at `*out`, moving
// both on; stops before the first group that holds another unit, or that the bytes up to
// `size` do not fill. Most listings are nothing else.
template <bool kBigEndian>
void decode_ascii_units(const unsigned char* in, std::size_t size, std::size_t* i,
                        unsigned char** out) {
#if defined(__SSE2__)
    for (; *i + 32 <= size; *i += 32, *out += 16) {
        __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + *i));
        __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + *i + 16));
        if (kBigEndian) {
            first = _mm_or_si128(_mm_slli_epi16(first, 8), _mm_srli_epi16(first, 8));
            second = _mm_or_si128(_mm_slli_epi16(second, 8), _mm_srli_epi16(second, 8));
        }
        __m128i above_ascii =
            _mm_and_si128(_mm_or_si128(first, second), _mm_set1_epi16(static_cast<short>(0xFF80)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(above_ascii, _mm_setzero_si128())) != 0xFFFF) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(*out), _mm_packus_epi16(first, second));
    }
#endif
    for (; *i + 8 <= size; *i += 8, *out += 4) {
        std::uint64_t word = load_word(in + *i);
        if (kBigEndian) word = (word >> 8 & kLaneLowBytes) | (word & kLaneLowBytes) << 8;
        if ((word & 0xFF80FF80FF80FF80ull) != 0) break;
        put_lane_bytes(*out, word);
    }
}

template <bool kBigEndian>
unsigned char* decode_units(const unsigned char* in, std::size_t size, unsigned char* out,
                            std::size_t* used) {
    std::size_t i = 0;
    while (i + 2 <= size) {
        decode_ascii_units<kBigEndian>(in, size, &i, &out);
        if (i + 2 > size) break;
        unsigned unit = unit_at<kBigEndian>(in + i);
        if (is_high_surrogate(unit)) {
            if (i + 4 > size) break;  // its low half may come with the next read
            unsigned low = unit_at<kBigEndian>(in + i + 2);
            if (is_low_surrogate(low)) {
                out = put_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 4;
                continue;
            }
        }
        out = put_utf8(out, unit);  // an unpaired surrogate too, as its three bytes
        i += 2;
    }
    *used = i;
    return out;
}

unsigned char* decode(bool big_endian, const unsigned char* in, std::size_t size,
                      unsigned char* out, std::size_t* used) {
    return big_endian ? decode_units<true>(in, size, out, used)
                      : decode_units<false>(in, size, out, used);
}

// Writes the text of what the file left unfinished at its end: a high surrogate alone, and an
// odd last byte as its two bytes (F8..FB, 80..BF). Returns the end.
unsigned char* decode_end(bool big_endian, const unsigned char* held, std::size_t count,
                          unsigned char* out) {
    if (count >= 2) {
        out = put_utf8(out, big_endian ? unit_at<true>(held) : unit_at<false>(held));
        held += 2;
        count -= 2;
    }
    if (count == 1) {
        *out++ = static_cast<unsigned char>(0xF8 | held[0] >> 6);
        *out++ = static_cast<unsigned char>(0x80 | (held[0] & 0x3F));
    }
    return out;
}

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

// Reads the first two bytes of the file (in as many reads as it takes) and decides how it
// reads: UTF-16 after a mark, whose text is kept to hand out; else Bytes, with those bytes
// kept to hand out first. False on a read error.
bool sniff(ByteSource& source) {
    Utf16Reading& state = source.utf16;
    unsigned char head[2];
    std::size_t got = 0;
    while (got < 2) {
        std::ptrdiff_t more = read_bytes(source, reinterpret_cast<char*>(head) + got, 2 - got);
        if (more < 0) return false;
        if (more == 0) break;
        got += static_cast<std::size_t>(more);
    }
    if (got == 2 && head[0] == 0xFF && head[1] == 0xFE) {
        state.encoding = TextEncoding::Utf16LE;
    } else if (got == 2 && head[0] == 0xFE && head[1] == 0xFF) {
        state.encoding = TextEncoding::Utf16BE;
    } else {
        state.sniffed = true;
        keep_text(state, head, got);
        return true;
    }
    keep_text(state, kMarkText, sizeof kMarkText);
    return true;
}

// Below this many bytes of room, text is made in the source's own small buffer.
constexpr std::size_t kInPlaceRoom = 32;

// Reads once into the back of [into, into + capacity) and decodes what came into its front;
// returns the bytes of text made (0 when no character is whole yet, or at the end, when the
// unfinished end's text is kept to hand out), -1 on a read error. The text of `n` bytes takes
// at most 3n/2, so the front never overtakes the bytes still to decode.
std::ptrdiff_t decode_in_place(ByteSource& source, unsigned char* into, std::size_t capacity) {
    Utf16Reading& state = source.utf16;
    const bool big_endian = state.encoding == TextEncoding::Utf16BE;
    // Room in front of the raw bytes for the held ones and for the text to stay behind them:
    // with h <= 3 held and n read, the gap needs 3h/2 + n/2 bytes.
    std::size_t raw_size = (capacity - 6) / 3 * 2;
    unsigned char* raw = into + capacity - raw_size;
    std::ptrdiff_t got = read_bytes(source, reinterpret_cast<char*>(raw), raw_size);
    if (got < 0) return -1;
    if (got == 0) {
        state.ended = true;
        unsigned char end[5];
        keep_text(
            state, end,
            static_cast<std::size_t>(decode_end(big_endian, state.hold, state.held, end) - end));
        state.held = 0;
        return 0;
    }
    unsigned char* start = raw - state.held;
    std::memcpy(start, state.hold, state.held);
    std::size_t size = state.held + static_cast<std::size_t>(got);
    std::size_t used = 0;
    unsigned char* end = decode(big_endian, start, size, into, &used);
    state.held = static_cast<unsigned char>(size - used);
    std::memcpy(state.hold, start + used, state.held);
    return end - into;
}

// As decode_in_place, for a caller with little room: a few bytes read, their text kept to
// hand out. Returns 0, or -1 on a read error.
std::ptrdiff_t decode_small(ByteSource& source) {
    Utf16Reading& state = source.utf16;
    const bool big_endian = state.encoding == TextEncoding::Utf16BE;
    unsigned char raw[3 + 8];  // held bytes, then at most 8 read: text of at most 16 bytes
    std::memcpy(raw, state.hold, state.held);
    std::ptrdiff_t got = read_bytes(source, reinterpret_cast<char*>(raw) + state.held, 8);
    if (got < 0) return -1;
    unsigned char text[20];
    unsigned char* end = text;
    if (got == 0) {
        state.ended = true;
        end = decode_end(big_endian, raw, state.held, text);
        state.held = 0;
    } else {
        std::size_t size = state.held + static_cast<std::size_t>(got);
        std::size_t used = 0;
        end = decode(big_endian, raw, size, text, &used);
        state.held = static_cast<unsigned char>(size - used);
        std::memcpy(state.hold, raw + used, state.held);
    }
    keep_text(state, text, static_cast<std::size_t>(end - text));
    return 0;
}

// ---- text to UTF-16 ----

// Bytes the encoder makes at once on the stack, when the sink has no room of its own.
constexpr std::size_t kChunk = std::size_t{32} * 1024;
// Bytes left free at the end of a piece: room for one more step and the odd byte.
constexpr std::size_t kPieceSlack = 40;
static_assert(utf16_room_for(0) >= kPieceSlack);
constexpr int kNoOddByte = -1;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

template <bool kBigEndian>
unsigned char* put_unit(unsigned char* out, unsigned unit) {
    out[kBigEndian ? 1 : 0] = static_cast<unsigned char>(unit);
    out[kBigEndian ? 0 : 1] = static_cast<unsigned char>(unit >> 8);
    return out + 2;
}

// Encodes the character that starts [in, end) (or the one byte that starts none) at `*out`,
// moving it on, and returns the text bytes it took. `*odd` is an odd byte still to write,
// after the next LF, or kNoOddByte. Writes at most 5 bytes.
template <bool kBigEndian>
std::size_t encode_character(const unsigned char* in, const unsigned char* end, unsigned char** out,
                             int* odd) {
    const unsigned lead = in[0];
    const auto left = static_cast<std::size_t>(end - in);
    unsigned char*& at = *out;
    if (lead < 0x80) {
        at = put_unit<kBigEndian>(at, lead);
        if (lead == '\n' && *odd != kNoOddByte) {
            *at++ = static_cast<unsigned char>(*odd);
            *odd = kNoOddByte;
        }
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && is_continuation(in[1])) {
        at = put_unit<kBigEndian>(at, (lead & 0x1F) << 6 | (in[1] & 0x3F));
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && is_continuation(in[1]) &&
        is_continuation(in[2]) && (lead != 0xE0 || in[1] >= 0xA0)) {
        at = put_unit<kBigEndian>(at, (lead & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && is_continuation(in[1]) &&
        is_continuation(in[2]) && is_continuation(in[3]) && (lead != 0xF0 || in[1] >= 0x90) &&
        (lead != 0xF4 || in[1] < 0x90)) {
        std::uint32_t value =
            (lead & 0x07) << 18 | (in[1] & 0x3F) << 12 | (in[2] & 0x3F) << 6 | (in[3] & 0x3F);
        value -= 0x10000;
        at = put_unit<kBigEndian>(at, 0xD800 | value >> 10);
        at = put_unit<kBigEndian>(at, 0xDC00 | (value & 0x3FF));
        return 4;
    }
    if (lead >= 0xF8 && lead <= 0xFB && left >= 2 && is_continuation(in[1])) {
        if (*odd != kNoOddByte) *at++ = static_cast<unsigned char>(*odd);
        *odd = static_cast<int>((lead & 0x03) << 6 | (in[1] & 0x3F));
        return 2;
    }
    at = put_unit<kBigEndian>(at, lead);
    return 1;
}

// Encodes sixteen, or else eight, ASCII bytes at `from` as their units at `at`, when the text
// up to `end` has that many and they are all ASCII; returns how many bytes it took, 0 when none.
template <bool kBigEndian>
std::size_t encode_ascii_bytes(const unsigned char* from, const unsigned char* end,
                               unsigned char* at) {
#if defined(__SSE2__)
    if (end - from >= 16) {
        __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (_mm_movemask_epi8(text) == 0) {
            const __m128i zero = _mm_setzero_si128();
            __m128i low =
                kBigEndian ? _mm_unpacklo_epi8(zero, text) : _mm_unpacklo_epi8(text, zero);
            __m128i high =
                kBigEndian ? _mm_unpackhi_epi8(zero, text) : _mm_unpackhi_epi8(text, zero);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), high);
            return 16;
        }
    }
#endif
    if (end - from >= 8) {
        std::uint64_t word = load_word(from);
        if ((word & kHighBits) == 0) {
            auto spread = [](std::uint64_t half) {
                half = (half | half << 16) & 0x0000FFFF0000FFFFull;
                half = (half | half << 8) & kLaneLowBytes;
                return kBigEndian ? half << 8 : half;
            };
            store_word(at, spread(word & 0xFFFFFFFFull));
            store_word(at + 8, spread(word >> 32));
            return 8;
        }
    }
    return 0;
}

// Encodes text from `*in` on into `chunk` (`size` bytes) until it is nearly full or the text
// ends, moving `*in` on; at the end of the text an odd byte still waiting is written too.
// Returns the bytes made.
template <bool kBigEndian>
std::size_t encode_chunk(const unsigned char** in, const unsigned char* end, unsigned char* chunk,
                         std::size_t size, int* odd) {
    const unsigned char* from = *in;
    unsigned char* at = chunk;
    unsigned char* const full = chunk + size - kPieceSlack;
    while (from != end && at <= full) {
        if (*odd == kNoOddByte) {
            std::size_t ascii = encode_ascii_bytes<kBigEndian>(from, end, at);
            if (ascii != 0) {
                at += 2 * ascii;
                from += ascii;
                continue;
            }
        }
        from += encode_character<kBigEndian>(from, end, &at, odd);
    }
    if (from == end && *odd != kNoOddByte) {
        *at++ = static_cast<unsigned char>(*odd);
        *odd = kNoOddByte;
    }
    *in = from;
    return static_cast<std::size_t>(at - chunk);
}

// Where the first `file_bytes` bytes of the UTF-16 of a text end in it.
struct TextReach {
    std::size_t text = 0;       // the text whose whole UTF-16 lies within them
    std::uint64_t file = 0;     // its UTF-16 bytes
    std::size_t line_text = 0;  // the same up to the last LF among them
    std::uint64_t line_file = 0;
};

// Encodes [in, in + count) character by character, without writing, to find what the first
// `file_bytes` bytes of its UTF-16 hold whole. A character followed by an odd byte's place is
// whole only once that byte is written.
template <bool kBigEndian>
TextReach reach_of(const unsigned char* in, std::size_t count, std::uint64_t file_bytes) {
    TextReach reach;
    const unsigned char* const end = in + count;
    const unsigned char* at = in;
    std::uint64_t file = 0;
    int odd = kNoOddByte;
    while (at != end) {
        unsigned char scratch[8];
        unsigned char* out = scratch;
        bool line_end = *at == '\n';
        at += encode_character<kBigEndian>(at, end, &out, &odd);
        if (at == end && odd != kNoOddByte) *out++ = 0;  // the odd byte, written last
        file += static_cast<std::uint64_t>(out - scratch);
        if (file > file_bytes) break;
        if (odd != kNoOddByte) continue;
        reach.text = static_cast<std::size_t>(at - in);
        reach.file = file;
        if (line_end) {
            reach.line_text = reach.text;
            reach.line_file = file;
        }
    }
    return reach;
}

// Where the text of the next piece, from `in`, ends: all of it when its UTF-16 fits a chunk of
// `chunk_size` bytes, else after the last LF whose line fits, so that no write ends inside a
// line. A line longer than that (no LF fits) goes in as much as fits, in whole characters.
const unsigned char* piece_end(const unsigned char* in, const unsigned char* end,
                               std::size_t chunk_size) {
    const std::size_t fits = (chunk_size - kPieceSlack) / 2;
    if (static_cast<std::size_t>(end - in) <= fits) return end;
    std::size_t lf = std::string_view(reinterpret_cast<const char*>(in), fits).rfind('\n');
    return lf == std::string_view::npos ? end : in + lf + 1;
}

template <bool kBigEndian>
bool write_utf16_as(ByteSink& sink, const char* bytes, std::size_t count, std::size_t* written) {
    Utf16Writing& state = sink.utf16;
    const std::uint64_t start_text = state.text_held;
    const std::uint64_t start_file = state.file_held;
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
        std::size_t size =
            encode_chunk<kBigEndian>(&in, piece_end(in, end, chunk_size), chunk, chunk_size, &odd);
        std::size_t taken = 0;
        if (write_bytes(sink, reinterpret_cast<const char*>(chunk), size, &taken)) {
            state.text_held += static_cast<std::uint64_t>(in - from);
            state.file_held += size;
            continue;
        }
        // The file took only part: find the text it holds whole, and cut away the part of a
        // character that may follow.
        std::uint64_t file_taken = state.file_held + taken - start_file;
        TextReach reach =
            reach_of<kBigEndian>(reinterpret_cast<const unsigned char*>(bytes), count, file_taken);
        if (reach.file != file_taken) cut_bytes(sink, start_file + reach.file);
        state.text_held = start_text + reach.text;
        state.file_held = start_file + reach.file;
        state.line_end_text = start_text + reach.line_text;
        state.line_end_file = start_file + reach.line_file;
        *written = reach.text;
        return false;
    }
    *written = count;
    return true;
}

}  // namespace

void read_as(ByteSource& source, TextEncoding encoding) {
    source.utf16 = {};
    source.utf16.encoding = encoding;
}

TextEncoding encoding_read(const ByteSource& source) {
    TextEncoding encoding = source.utf16.encoding;
    return encoding == TextEncoding::Sniff ? TextEncoding::Bytes : encoding;
}

void write_as(ByteSink& sink, TextEncoding encoding) {
    sink.utf16 = {};
    sink.utf16.encoding = encoding;
}

// The two entries are kept out of line: inlined into the reader's refill or the writer's flush,
// and so into every pass, they crowd the registers of the per-line loops (10% more
// instructions per line, UTF-8 listings too).
[[gnu::noinline]] std::ptrdiff_t read_utf16(ByteSource& source, char* into, std::size_t capacity) {
    Utf16Reading& state = source.utf16;
    if (state.encoding == TextEncoding::Sniff && !state.sniffed && !sniff(source)) return -1;
    for (;;) {
        std::size_t given = hand_out(state, into, capacity);
        if (state.encoding == TextEncoding::Sniff) {
            // No mark: the bytes read to look for one go first, then the file as it is.
            if (state.ready == 0) state.encoding = TextEncoding::Bytes;
            return static_cast<std::ptrdiff_t>(given);
        }
        if (given != 0) return static_cast<std::ptrdiff_t>(given);
        if (state.ended) return 0;
        std::ptrdiff_t made =
            capacity >= kInPlaceRoom
                ? decode_in_place(source, reinterpret_cast<unsigned char*>(into), capacity)
                : decode_small(source);
        if (made != 0) return made;
        // Nothing whole yet (half a unit, or a surrogate waiting for its other half), or the
        // end, whose text is kept: hand out what there is, or read again.
    }
}

[[gnu::noinline]] bool write_utf16(ByteSink& sink, const char* bytes, std::size_t count,
                                   std::size_t* written) {
    return sink.utf16.encoding == TextEncoding::Utf16BE
               ? write_utf16_as<true>(sink, bytes, count, written)
               : write_utf16_as<false>(sink, bytes, count, written);
}

bool cut_utf16(ByteSink& sink, std::uint64_t size) {
    Utf16Writing& state = sink.utf16;
    std::uint64_t file_size = 0;
    if (size == state.text_held) {
        file_size = state.file_held;
    } else if (size == state.line_end_text) {
        file_size = state.line_end_file;
    } else {
        return false;
    }
    if (!cut_bytes(sink, file_size)) return false;
    state.text_held = size;
    state.file_held = file_size;
    return true;
}
