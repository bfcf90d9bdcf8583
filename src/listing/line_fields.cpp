#include "line_fields.h"

#include <cstdint>

#include "byte_words.h"

namespace {

// Walks a line 64 bytes at a time, knowing the edges of its runs of separators in the current
// block: the bytes where a run of separators starts or ends. The fields lie between them, so
// each search of the splitting rule takes the next edge. Bytes past the line's end count as
// separators, so the edge after a last character is the end, and none follows it.
struct SeparatorScan {
    const char* line;
    std::size_t size;
    std::size_t block = 0;    // where the block starts in the line: a multiple of 64
    std::uint64_t edges = 0;  // bit i: byte block + i is an edge not yet taken
    std::uint64_t last = 0;   // 1 when the byte before the block is a separator, else 0; the
                              // byte before the line counts as a character
};

void load_block(SeparatorScan& scan, std::size_t block) {
    std::size_t left = scan.size - block;
    std::uint64_t bits = separator_bits(scan.line + block);
    // The second 32 bytes are readable only when the line reaches them.
    if (left > 32) bits |= std::uint64_t{separator_bits(scan.line + block + 32)} << 32;
    if (left < 64) bits |= ~std::uint64_t{0} << left;
    scan.block = block;
    scan.edges = bits ^ (bits << 1 | scan.last);
    scan.last = bits >> 63;
}

SeparatorScan start_scan(std::string_view line) {
    SeparatorScan scan{line.data(), line.size()};
    load_block(scan, 0);
    return scan;
}

// Returns the next edge, where the previous search stopped a run; the line's size when no edge
// is left before its end.
std::size_t next_edge(SeparatorScan& scan) {
    while (scan.edges == 0) {
        if (scan.size - scan.block <= 64) return scan.size;
        load_block(scan, scan.block + 64);
    }
    const std::size_t at = scan.block + lowest_bit(scan.edges);
    scan.edges &= scan.edges - 1;
    return at;
}

// Returns [from, to) of `line`, where from <= to <= line.size(): the searches never find a
// place past the end, so no check of substr's is needed.
std::string_view part(std::string_view line, std::size_t from, std::size_t to) {
    return {line.data() + from, to - from};
}

}  // namespace

// The four searches of the splitting rule, each starting where the one before stopped: each
// the next edge. A search that reaches the end of the line finds nothing, and the fields after
// it are missing.
void split_fields(std::string_view line, LineFields& fields) {
    fields = LineFields{};
    SeparatorScan scan = start_scan(line);
    std::size_t location_end = next_edge(scan);
    fields.location = part(line, 0, location_end);
    std::size_t operation_start = next_edge(scan);
    if (operation_start == line.size()) return;
    std::size_t operation_end = next_edge(scan);
    fields.operation = part(line, operation_start, operation_end);
    fields.has_operation = true;
    std::size_t operand_start = next_edge(scan);
    if (operand_start == line.size()) return;
    fields.operand = part(line, operand_start, line.size());
    fields.has_operand = true;
    fields.operand_is_word = next_edge(scan) == line.size();
}

LineFields split_fields(std::string_view line) {
    LineFields fields;
    split_fields(line, fields);
    return fields;
}

std::string_view location_of(std::string_view line) {
    SeparatorScan scan = start_scan(line);
    return part(line, 0, next_edge(scan));
}

std::string_view operand_word_of(std::string_view line) {
    LineFields fields = split_fields(line);
    return fields.operand_is_word ? fields.operand : std::string_view{};
}
