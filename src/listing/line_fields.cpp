#include "line_fields.h"

#include <cstdint>

#include "byte_words.h"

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

}  // namespace

// The four searches of the splitting rule, each starting where the one before stopped; a
// search that reaches the end of the line finds nothing, and the fields after it are missing.
void split_fields(std::string_view line, LineFields& fields) {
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
    SeparatorScan scan = start_scan(line);
    return part(line, 0, find_in_line<true>(scan, 0));
}

std::string_view operand_word_of(std::string_view line) {
    LineFields fields = split_fields(line);
    return fields.operand_is_word ? fields.operand : std::string_view{};
}
