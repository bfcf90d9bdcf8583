#include "passes.h"

#include <cstdint>
#include <limits>
#include <new>

#include "label_text.h"
#include "line_fields.h"

// Each pass takes the lines in batches and keeps a few names ahead: it finds a line's names
// and starts loading their slots, and meanwhile looks up the names of a line some way back
// (kAhead names in all), whose slots have had time to arrive. The table's cache misses
// overlap, and they are spread evenly over the pass rather than asked for in bursts.
//
// A location ends at the first separator, so an operand with a separator in it (such as
// "R1, R2", or one with a trailing blank) can never be a location and never gets a label:
// the table need not hold it, and the rewriting pass need not look it up.

namespace {

constexpr std::size_t kBatch = 128;
constexpr std::size_t kAhead = 16;  // names whose slots are on their way

}  // namespace

[[gnu::flatten]] void collect_operands(LineReader& input, LabelTable& table) {
    std::string_view lines[kBatch];
    NameKey operands[kBatch];
    while (std::size_t count = read_lines(input, lines, kBatch)) {
        std::size_t found = 0;
        std::size_t done = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (lines[i].empty()) continue;
            LineFields fields = split_fields(lines[i]);
            if (!fields.operand_is_word) continue;
            operands[found] = make_key(table, fields.operand);
            prefetch_slot(table, operands[found++]);
            if (found - done > kAhead) mark_referenced(table, operands[done++]);
        }
        while (done < found) mark_referenced(table, operands[done++]);
    }
}

[[gnu::flatten]] void number_locations(LineReader& input, LabelTable& table) {
    std::int32_t next_label = 0;
    auto number = [&](const NameKey& location, std::uint64_t line) {
        LabelSlot* slot = find_name(table, location);
        if (slot == nullptr) return;
        if (slot->label != kMarker) {  // labelled at an earlier line
            if (table.labelled_lines.complete) give_up_labelled_lines(table.labelled_lines);
            return;
        }
        // Each label needs a distinct name in memory, so running out of numbers is
        // running out of memory.
        if (next_label == std::numeric_limits<std::int32_t>::max()) throw std::bad_alloc();
        slot->label = next_label++;
        if (table.labelled_lines.complete) note_labelled_line(table.labelled_lines, line);
    };
    std::string_view lines[kBatch];
    NameKey locations[kBatch];
    std::uint64_t batch_start = 0;  // the number of nonempty lines before this batch
    while (std::size_t count = read_lines(input, lines, kBatch)) {
        std::size_t found = 0;
        std::size_t done = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (lines[i].empty()) continue;
            locations[found] = make_key(table, location_of(lines[i]));
            prefetch_slot(table, locations[found++]);
            if (found - done > kAhead) {
                number(locations[done], batch_start + done);
                ++done;
            }
        }
        for (; done < found; ++done) number(locations[done], batch_start + done);
        batch_start += found;
    }
    keep_labelled_only(table);
}

[[gnu::flatten]] bool rewrite_listing(LineReader& input, const LabelTable& table,
                                      OutputWriter& output) {
    std::string_view lines[kBatch];
    LineFields fields[kBatch];
    NameKey locations[kBatch];
    NameKey operands[kBatch];
    // While the numbering pass could note every labelled line, a line's location label
    // follows from counting lines, and no location needs a lookup.
    const bool count_lines = table.labelled_lines.complete;
    LabelledLineCursor labelled = first_labelled_line(table.labelled_lines);
    std::uint64_t next_line = 0;           // counts the nonempty lines
    std::int64_t location_labels[kBatch];  // when count_lines: the label, or -1
    auto write_line = [&](std::size_t i) {
        const LineFields& line = fields[i];
        // The output line is never longer than the input line with two labels for names.
        char* at = room_for(output, lines[i].size() + 2 * kMaxLabelText + 4);
        std::int64_t location_label =
            count_lines ? location_labels[i] : label_of(table, locations[i]);
        if (location_label >= 0) at += format_label(location_label, at);
        *at++ = '\t';
        if (line.has_operation) {
            at = copy_text(at, line.operation);
            if (line.has_operand) {
                *at++ = '\t';
                std::int64_t label = line.operand_is_word ? label_of(table, operands[i]) : -1;
                if (label >= 0)
                    at += format_label(label, at);
                else
                    at = copy_text(at, line.operand);
            }
        }
        commit(output, at);
        end_line(output);
    };
    input.flush_before_read = &output;
    // A byte order mark that began the input begins the output too, before any line.
    bool output_started = false;
    auto start_output = [&] {
        if (!output_started && input.byte_order_mark) {
            put_bytes(output, kByteOrderMark);
            complete_bytes(output);
        }
        output_started = true;
    };
    while (std::size_t count = read_lines(input, lines, kBatch)) {
        start_output();
        std::size_t found = 0;
        std::size_t done = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (lines[i].empty()) continue;
            lines[found] = lines[i];
            fields[found] = split_fields(lines[i]);
            if (count_lines) {
                location_labels[found] = -1;
                if (next_line++ == labelled.line) {
                    location_labels[found] = labelled.label;
                    step(labelled);
                }
            } else {
                locations[found] = make_key(table, fields[found].location);
                prefetch_slot(table, locations[found]);
            }
            if (fields[found].operand_is_word) {
                operands[found] = make_key(table, fields[found].operand);
                prefetch_slot(table, operands[found]);
            }
            if (++found - done > kAhead / 2) write_line(done++);  // two names a line
        }
        while (done < found) write_line(done++);
        if (output.failed) break;
    }
    if (!input.changed && !input.read_failed) start_output();  // a listing of nothing but a mark
    input.flush_before_read = nullptr;
    return flush_writer(output);
}
