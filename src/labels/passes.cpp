#include "passes.h"

#include <cstdint>

#include "label_text.h"
#include "line_fields.h"
#include "read_ahead.h"
#include "speed_tricks.h"

// A pass does its work on a line in two steps, a few names apart. It takes the lines in
// batches; on each nonempty line it first finds the names and asks the processor to start
// loading their slots, and only some names later looks them up, when the slots have had time
// to arrive. The table's cache misses overlap, and they are spread evenly over the pass rather
// than asked for in bursts. handle_batch is that loop; each pass says what its two steps do
// with one line.
//
// A location ends at the first separator, so an operand with a separator in it (such as
// "R1, R2", or one with a trailing blank) can never be a location and never gets a label:
// the table need not hold it, and the rewriting pass need not look it up.

namespace {

constexpr std::size_t kNamesAhead = kLookAhead ? 16 : 0;  // names whose slots are on their way

// Runs the lines of `batch` through the two steps of a pass: `start(line, pending)` on each
// line in order, which fills `pending` and returns whether the line has a second step;
// `resume(pending)` on each started line in the same order, as soon as `kLag` more lines have
// started, and on the rest at the end of the batch. `pending` has room for a batch.
template <std::size_t kLag, typename Pending, typename Start, typename Resume>
void handle_batch(const LineBatch& batch, Pending* pending, Start start, Resume resume) {
    Pending* started = pending;  // past the last line started
    Pending* resumed = pending;  // past the last line resumed
    for (std::size_t i = 0; i < batch.count; ++i) {
        if (!start(batch.lines[i], *started)) continue;
        if (++started > resumed + kLag) resume(*resumed++);
    }
    while (resumed < started) resume(*resumed++);
}

// Returns `text` hashed, having asked the processor to start loading its slot.
HashedName start_lookup(const LabelTable& table, std::string_view text) {
    HashedName name = hash_name(table, text);
    if constexpr (kLookAhead) prefetch_slot(table, name);
    return name;
}

// Gives the location of `line` (counted from 0 among the nonempty lines) the next label, when
// an operand refers to it and no earlier line took the label, and notes the line; a location
// that already has its label ends the note.
void number_location(LabelTable& table, LabelNumber& next_label, const HashedName& location,
                     std::uint64_t line) {
    LabelSlot* slot = find_name(table, location);
    if (slot == nullptr) return;
    LabelledLines& noted = table.labelled_lines;
    if (slot->label != kNoLabel) {  // labelled at an earlier line
        if (noted.complete) give_up_labelled_lines(noted);
        return;
    }
    slot->label = take_label_number(next_label);
    if (noted.complete) note_labelled_line(noted, line);
}

// What the rewriting pass keeps of a nonempty line between finding its names and writing it.
struct LineToWrite {
    std::string_view text;
    LineFields fields;
    HashedName location;         // when the locations are looked up
    HashedName operand;          // when the operand is one word
    LabelNumber location_label;  // when the labelled lines are counted instead
};

// Returns the label that the noted labelled lines give `line`, which comes after every line
// asked about before, and moves `labelled` past it.
LabelNumber label_of_line(LabelledLineCursor& labelled, std::uint64_t line) {
    if (line != labelled.line) return kNoLabel;
    LabelNumber label = labelled.label;
    advance_to_next_labelled_line(labelled);
    return label;
}

// Writes the line as its location's label or nothing, TAB, the operation and, when there is
// an operand, TAB and the operand or its label; then CR LF.
void write_line(OutputWriter& output, const LineToWrite& line, LabelNumber location_label,
                LabelNumber operand_label) {
    const LineFields& fields = line.fields;
    // The output line is never longer than the input line with two labels for names.
    char* at = room_for(output, line.text.size() + 2 * kLongestLabelText + 4);
    if (location_label != kNoLabel) at += format_label(location_label, at);
    *at++ = '\t';
    if (fields.has_operation) {
        at = copy_text(at, fields.operation);
        if (fields.has_operand) {
            *at++ = '\t';
            if (operand_label != kNoLabel)
                at += format_label(operand_label, at);
            else
                at = copy_text(at, fields.operand);
        }
    }
    commit(output, at);
    end_line(output);
}

// Starts the output with a byte order mark when one began the input, complete at once.
void start_output(const LineReader& input, OutputWriter& output) {
    if (!input.byte_order_mark) return;
    put_bytes(output, kByteOrderMark);
    complete_bytes(output);
}

}  // namespace

RELABEL_FLATTEN void collect_operands(LineReader& input, LabelTable& table) {
    auto start = [&](std::string_view line, HashedName& operand) {
        LineFields fields = split_fields(line);
        if (fields.operand_is_word) operand = start_lookup(table, fields.operand);
        return fields.operand_is_word;
    };
    auto resume = [&](const HashedName& operand) { mark_referenced(table, operand); };
    HashedName pending[kLineBatch];
    ReadAhead ahead;
    start_read_ahead(ahead, input);
    for (const LineBatch* batch; (batch = &next_batch(ahead))->count != 0;)
        handle_batch<kNamesAhead>(*batch, pending, start, resume);
}

RELABEL_FLATTEN void number_locations(LineReader& input, LabelTable& table) {
    if constexpr (!kLabelledLineNote) give_up_labelled_lines(table.labelled_lines);
    LabelNumber next_label = 0;
    std::uint64_t next_line = 0;  // counts the nonempty lines
    auto start = [&](std::string_view line, HashedName& location) {
        location = start_lookup(table, location_of(line));
        return true;
    };
    auto resume = [&](const HashedName& location) {
        number_location(table, next_label, location, next_line++);
    };
    HashedName pending[kLineBatch];
    {
        ReadAhead ahead;
        start_read_ahead(ahead, input);
        for (const LineBatch* batch; (batch = &next_batch(ahead))->count != 0;)
            handle_batch<kNamesAhead>(*batch, pending, start, resume);
    }
    keep_labelled_only(table);
}

RELABEL_FLATTEN bool rewrite_listing(LineReader& input, const LabelTable& table,
                                     OutputWriter& output) {
    // While the numbering pass could note every labelled line, a line's location label
    // follows from counting lines, and no location needs a lookup.
    const bool count_lines = table.labelled_lines.complete;
    LabelledLineCursor labelled = first_labelled_line(table.labelled_lines);
    std::uint64_t next_line = 0;  // counts the nonempty lines
    auto start = [&](std::string_view text, LineToWrite& line) {
        line.text = text;
        line.fields = split_fields(text);
        if (count_lines)
            line.location_label = label_of_line(labelled, next_line++);
        else
            line.location = start_lookup(table, line.fields.location);
        if (line.fields.operand_is_word) line.operand = start_lookup(table, line.fields.operand);
        return true;
    };
    auto resume = [&](const LineToWrite& line) {
        LabelNumber location_label =
            count_lines ? line.location_label : label_of(table, line.location);
        LabelNumber operand_label =
            line.fields.operand_is_word ? label_of(table, line.operand) : kNoLabel;
        write_line(output, line, location_label, operand_label);
    };
    // The lines written so far go out whenever the pass may wait for the input.
    auto flush = [](void* writer) { flush_writer(*static_cast<OutputWriter*>(writer)); };
    bool output_started = false;  // the output starts before the first line, once it is known
                                  // whether a byte order mark began the input
    LineToWrite pending[kLineBatch];
    {
        ReadAhead ahead;
        start_read_ahead(ahead, input, flush, &output);
        for (const LineBatch* batch; (batch = &next_batch(ahead))->count != 0;) {
            if (!output_started) start_output(input, output);
            output_started = true;
            handle_batch<kNamesAhead / 2>(*batch, pending, start, resume);  // two names a line
            if (output.failed) break;
        }
    }
    // A listing of nothing but a byte order mark keeps it.
    if (!output_started && !input.changed && !input.read_failed) start_output(input, output);
    return flush_writer(output);
}
