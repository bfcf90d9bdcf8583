#include "line_fields.h"

#include <cstdint>

#include "byte_words.h"
#include "speed_tricks.h"

namespace {

// Walks a line 64 bytes at a time, knowing for each byte of the current block whether it is
// a separator. Bytes past the line's end count as both, so a search never runs past it.
struct SeparatorScan {
    const char* line;
    std::size_t size;
    std::size_t block = 0;         // where the block starts in the line: a multiple of 64
    std::uint64_t separators = 0;  // bit i: byte block + i is a separator or lies past the end
    std::uint64_t characters = 0;  // bit i: byte block + i is a character or lies past the end
};

void load_block(SeparatorScan& scan, std::size_t block) {
    std::size_t left = scan.size - block;
    std::uint64_t bits = separator_bits(scan.line + block);
    // The second 32 bytes are readable only when the line reaches them.
    if (left > 32) bits |= std::uint64_t{separator_bits(scan.line + block + 32)} << 32;
    std::uint64_t past_end = left >= 64 ? 0 : ~std::uint64_t{0} << left;
    scan.block = block;
    scan.separators = bits | past_end;
    scan.characters = ~bits | past_end;
}

SeparatorScan start_scan(std::string_view line) {
    SeparatorScan scan{line.data(), line.size()};
    load_block(scan, 0);
    return scan;
}

// Returns the first position at or after `from` (which is not before the current block)
// that holds a separator, or for kSeparator false a character; the line's size when none does.
template <bool kSeparator>
std::size_t find_in_line(SeparatorScan& scan, std::size_t from) {
    for (;;) {
        std::size_t offset = from - scan.block;
        if (offset >= 64) {
            if (from >= scan.size) return scan.size;
            load_block(scan, from & ~std::size_t{63});
            offset = from & 63;
        }
        if (std::uint64_t found = (kSeparator ? scan.separators : scan.characters) >> offset)
            return from + lowest_bit(found);
        from = scan.block + 64;
    }
}

// Returns [from, to) of `line`, where from <= to <= line.size(): the searches never find a
// place past the end, so no check of substr's is needed.
std::string_view part(std::string_view line, std::size_t from, std::size_t to) {
    return {line.data() + from, to - from};
}

// Short lines are shorter than this: the end's bit lies below bit 63, which stands for an edge
// past the end of every short line (see split_short_line).
constexpr std::size_t kShortLine = 63;

// A line shorter than kShortLine has all its separators in one word: each search of the
// splitting rule is then a count of trailing zeros, with no loop. Returns a word whose bit i
// says that byte i is a separator, or that i is the line's size: the end counts as one. Bits
// past the end's may be set too, for separators among the bytes after the line; they change
// no edge up to the end's bit, and no search looks past that.
std::uint64_t short_line_separators(std::string_view line) {
    const std::size_t size = line.size();
    std::uint64_t bits = separator_bits(line.data());
    // The 32 bytes past the first 32 are readable only when the line reaches them.
    if (size > 32) bits |= std::uint64_t{separator_bits(line.data() + 32)} << 32;
    return bits | std::uint64_t{1} << size;
}

// Returns the edges of the runs of separators of a short line, a bit for each: where a run
// starts and where it ends. Bit 63 stands for the end of a run that the bytes after the line
// carry past the word (see split_short_line).
std::uint64_t short_line_edges(std::string_view line) {
    const std::uint64_t separators = short_line_separators(line);
    return (separators ^ (separators << 1)) | std::uint64_t{1} << 63;
}

// Returns the lowest set bit's position of `edges` and clears it; one must be set.
std::size_t take_edge(std::uint64_t& edges) {
    const std::size_t at = lowest_bit(edges);
    edges &= edges - 1;
    return at;
}

// The fields are the runs between the edges of the separator runs, the end of the line
// counting as a separator: the four searches of the splitting rule are the first four edges,
// and a fifth before the end shows a separator in the operand. An edge at or past the end
// means the field is missing, and no edge is taken after one. One is always there to take: the
// run of separators that holds the end's bit starts at an edge at or before the end, and ends
// at an edge past it, or, where the separators among the bytes after the line reach the top of
// the word, at bit 63, set for that, which is past the end of every short line. Every field is
// written once, on each way out, with no copy made first: the rewriting pass splits into the
// line it keeps.
void split_short_line(std::string_view line, LineFields& fields) {
    const std::size_t size = line.size();
    std::uint64_t edges = short_line_edges(line);
    std::size_t location_end = take_edge(edges);
    fields.location = part(line, 0, location_end);
    std::size_t operation_start = take_edge(edges);
    fields.has_operation = operation_start < size;
    if (!fields.has_operation) {
        fields.operation = fields.operand = {};
        fields.has_operand = fields.operand_is_word = false;
        return;
    }
    std::size_t operation_end = take_edge(edges);
    fields.operation = part(line, operation_start, operation_end);
    std::size_t operand_start = take_edge(edges);
    fields.has_operand = operand_start < size;
    if (!fields.has_operand) {
        fields.operand = {};
        fields.operand_is_word = false;
        return;
    }
    fields.operand = part(line, operand_start, size);
    fields.operand_is_word = take_edge(edges) >= size;
}

}  // namespace

// The four searches of the splitting rule, each starting where the one before stopped; a
// search that reaches the end of the line finds nothing, and the fields after it are missing.
void split_fields(std::string_view line, LineFields& fields) {
    if (kShortLineSplit && line.size() < kShortLine) return split_short_line(line, fields);
    fields = LineFields{};
    SeparatorScan scan = start_scan(line);
    std::size_t location_end = find_in_line<true>(scan, 0);
    fields.location = part(line, 0, location_end);
    std::size_t operation_start = find_in_line<false>(scan, location_end);
    if (operation_start == line.size()) return;
    std::size_t operation_end = find_in_line<true>(scan, operation_start);
    fields.operation = part(line, operation_start, operation_end);
    fields.has_operation = true;
    std::size_t operand_start = find_in_line<false>(scan, operation_end);
    if (operand_start == line.size()) return;
    fields.operand = part(line, operand_start, line.size());
    fields.has_operand = true;
    fields.operand_is_word = find_in_line<true>(scan, operand_start) == line.size();
}

LineFields split_fields(std::string_view line) {
    LineFields fields;
    split_fields(line, fields);
    return fields;
}

std::string_view location_of(std::string_view line) {
    if (kShortLineSplit && line.size() < kShortLine)
        return part(line, 0, lowest_bit(short_line_separators(line)));
    SeparatorScan scan = start_scan(line);
    return part(line, 0, find_in_line<true>(scan, 0));
}

// The splitting rule's searches as split_short_line makes them, stopping at the first that
// shows the operand is no word; a long line is split whole.
std::string_view operand_word_of(std::string_view line) {
    if (kShortLineSplit && line.size() < kShortLine) {
        const std::size_t size = line.size();
        std::uint64_t edges = short_line_edges(line);
        take_edge(edges);                         // the location's end
        if (take_edge(edges) >= size) return {};  // no operation
        take_edge(edges);                         // the operation's end
        std::size_t operand_start = take_edge(edges);
        if (operand_start >= size || take_edge(edges) < size) return {};
        return part(line, operand_start, size);
    }
    LineFields fields = split_fields(line);
    return fields.operand_is_word ? fields.operand : std::string_view{};
}
