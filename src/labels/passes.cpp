#include "passes.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "batch_sharing.h"
#include "label_text.h"
#include "line_fields.h"
#include "speed_tricks.h"

// A pass works on its lines in batches, shared between two threads where it can be (see
// batch_sharing.h): the work on a batch that needs no other batch (splitting lines, hashing
// names, looking names up in a table that does not change, composing output lines) is done
// by whichever thread is free; what must follow file order or changes the table (numbering,
// inserting, writing) is done by the pass's own thread, as it takes the batches in order.
//
// Looking names up, either thread first finds the names of a few lines and asks the processor
// to start loading their slots, and only some names later looks them up, when the slots have
// had time to arrive: the table's cache misses overlap.
//
// A location ends at the first separator, so an operand with a separator in it (such as
// "R1, R2", or one with a trailing blank) can never be a location and never gets a label:
// the table need not hold it, and the rewriting pass need not look it up.

namespace {

constexpr std::size_t kNamesAhead = kLookAhead ? 16 : 0;  // names whose slots are on their way

// Runs `start(i)` for i from 0 to count - 1 and `resume(i)` for each i, in the same order, as
// soon as `kLag` more have started, and on the rest at the end.
template <std::size_t kLag, typename Start, typename Resume>
void staggered(std::size_t count, Start start, Resume resume) {
    const std::size_t lead = count < kLag ? count : kLag;
    for (std::size_t i = 0; i < lead; ++i) start(i);
    for (std::size_t i = lead; i < count; ++i) {
        start(i);
        resume(i - kLag);
    }
    for (std::size_t i = count - lead; i < count; ++i) resume(i);
}

// Gives the location found in `slot` (null when no operand is that name) the next label, unless
// an earlier line took it.
void number_location(LabelNumber& next_label, LabelSlot* slot) {
    if (slot != nullptr && slot->label == kNoLabel) slot->label = take_label_number(next_label);
}

// What the rewriting pass keeps of a line between finding its names and composing it.
struct LineToWrite {
    LineFields fields;
    HashedName location;
    HashedName operand;  // when the operand is one word
};

// Bytes an output line may take beyond its input line: two labels for names, a TAB, CR LF.
constexpr std::size_t kLongestGrowth = 2 * kLongestLabelText + 4;

// The most room a batch's output lines are composed in at once, on either thread. A batch
// that needs more is left to the pass, which writes it a line at a time, as without a helper:
// the composed batches then take a few blocks at most, however long the lines, and a long line
// is held by the reader and the writer alone, never a third time on its way.
constexpr std::size_t kMostComposed = 4 * kReadBlock;

// Writes the line at `at` as its location's label or nothing, TAB, the operation and, when
// there is an operand, TAB and the operand or its label; then CR LF. Returns the end; `at` has
// room for the line's size and kLongestGrowth, and kCopySlack after that.
char* compose_line(char* at, const LineToWrite& line, LabelNumber location_label,
                   LabelNumber operand_label) {
    const LineFields& fields = line.fields;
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
    *at++ = '\r';
    *at++ = '\n';
    return at;
}

// The output lines of one batch, composed on either thread.
struct ComposedLines {
    std::unique_ptr<char[]> data;  // [0, size) the first `lines` lines, each ending in CR LF
    std::size_t size = 0;          // size <= capacity
    std::size_t capacity = 0;
    std::size_t lines = 0;  // the batch's count, or 0 when there was no memory for them
};

// Returns room for `count` bytes at the start of `lines`, and kCopySlack after them. Throws
// std::bad_alloc.
char* room_for_lines(ComposedLines& lines, std::size_t count) {
    if (lines.capacity < count + kCopySlack) {
        std::size_t wanted = std::max(count + kCopySlack, 2 * lines.capacity);
        lines.data = std::make_unique_for_overwrite<char[]>(wanted);
        lines.capacity = wanted;
    }
    return lines.data.get();
}

// Starts the output with a byte order mark when one began the input, complete at once.
void start_output(const LineReader& input, OutputWriter& output) {
    if (!input.notes.byte_order_mark) return;
    put_bytes(output, kByteOrderMark);
    complete_bytes(output);
}

// The collecting pass: either thread splits the lines of a batch and hashes their operands,
// under a copy of the table's key; the pass inserts them.
struct Collecting {
    HashKey key;
    struct Operands {
        HashedName names[kLineBatch];
        std::size_t count = 0;
    } operands[kBatchesInFlight];
};

RELABEL_FLATTEN void hash_operands(void* context, const LineBatch& batch, std::size_t slot, bool) {
    Collecting& pass = *static_cast<Collecting*>(context);
    Collecting::Operands& found = pass.operands[slot];
    // Counted in a register: the stores of the names could otherwise change the count.
    std::size_t count = 0;
    for (std::size_t i = 0; i < batch.count; ++i) {
        std::string_view operand = operand_word_of(batch.lines[i]);
        if (!operand.empty()) found.names[count++] = hash_name(pass.key, operand);
    }
    found.count = count;
}

// The numbering pass: either thread looks up the locations of a batch; the pass numbers them
// in file order.
struct Numbering {
    LabelTable* table;
    struct alignas(64) OneThread {
        HashedName locations[kLineBatch];
    } threads[2];
    LabelSlot* found[kBatchesInFlight][kLineBatch];
};

RELABEL_FLATTEN void find_locations(void* context, const LineBatch& batch, std::size_t slot,
                                    bool helper) {
    Numbering& pass = *static_cast<Numbering*>(context);
    HashedName* locations = pass.threads[helper].locations;
    LabelSlot** found = pass.found[slot];
    // Taken once: the stores below could otherwise change them, as far as the compiler knows.
    LabelTable& table = *pass.table;
    const std::string_view* lines = batch.lines;
    staggered<kNamesAhead>(
        batch.count,
        [&](std::size_t i) {
            locations[i] = hash_name(table, location_of(lines[i]));
            if constexpr (kLookAhead) prefetch_slot(table, locations[i]);
        },
        [&](std::size_t i) { found[i] = find_name(table, locations[i]); });
}

// The rewriting pass: either thread composes the output lines of a batch; the pass writes them
// in file order. A batch whose lines take more than kMostComposed, or do not fit in memory at
// once, is left to the pass, which writes it a line at a time: memory then runs out at the
// line that needs more, after every line before it is complete.
struct Rewriting {
    const LabelTable* table;
    // One array of lines for each thread, in cache lines of its own.
    struct alignas(64) OneThread {
        LineToWrite lines[kLineBatch];
    } threads[2];
    ComposedLines composed[kBatchesInFlight];
};

// Splits `text` into `line`, finds its names and starts loading their slots.
void find_names(const Rewriting& pass, std::string_view text, LineToWrite& line) {
    const LabelTable& table = *pass.table;
    split_fields(text, line.fields);
    line.location = hash_name(table, line.fields.location);
    if constexpr (kLookAhead) prefetch_slot(table, line.location);
    if (line.fields.operand_is_word) {
        line.operand = hash_name(table, line.fields.operand);
        if constexpr (kLookAhead) prefetch_slot(table, line.operand);
    }
}

// Composes `line`, whose names find_names found, at `at`; returns the end.
char* compose_found(const Rewriting& pass, char* at, const LineToWrite& line) {
    const LabelTable& table = *pass.table;
    LabelNumber operand_label =
        line.fields.operand_is_word ? label_of(table, line.operand) : kNoLabel;
    return compose_line(at, line, label_of(table, line.location), operand_label);
}

// Finds the names of `text` and composes it at once at `at`, for the pass's own
// line-at-a-time writing; returns the end.
char* compose_now(const Rewriting& pass, std::string_view text, char* at) {
    LineToWrite line;
    find_names(pass, text, line);
    return compose_found(pass, at, line);
}

// Composes the lines of `batch` at `at` with the lines of one thread; returns the end.
char* compose_batch(const Rewriting& pass, const LineBatch& batch, char* at, LineToWrite* lines) {
    const std::string_view* texts = batch.lines;
    staggered<kNamesAhead / 2>(  // two names a line
        batch.count, [&](std::size_t i) { find_names(pass, texts[i], lines[i]); },
        [&](std::size_t i) { at = compose_found(pass, at, lines[i]); });
    return at;
}

RELABEL_FLATTEN void compose_lines(void* context, const LineBatch& batch, std::size_t slot,
                                   bool helper) {
    Rewriting& pass = *static_cast<Rewriting*>(context);
    LineToWrite* lines = pass.threads[helper].lines;
    std::size_t room = 0;  // the output lines are never longer than this
    for (std::size_t i = 0; i < batch.count; ++i) room += batch.lines[i].size() + kLongestGrowth;
    ComposedLines& composed = pass.composed[slot];
    composed.size = composed.lines = 0;
    if (room > kMostComposed) return;  // left to the pass
    char* start;
    try {
        start = room_for_lines(composed, room);
    } catch (const std::bad_alloc&) {
        return;  // left to the pass
    }
    char* at = compose_batch(pass, batch, start, lines);
    composed.size = static_cast<std::size_t>(at - start);
    composed.lines = batch.count;
}

// Writes the lines of a worked batch to the output: those composed, then any left to the pass,
// one by one. Throws std::bad_alloc.
void write_batch(Rewriting& pass, const LineBatch& batch, std::size_t slot, OutputWriter& output) {
    const ComposedLines& composed = pass.composed[slot];
    std::size_t first_left = composed.lines;  // the first line the pass composes itself
    try {
        put_bytes(output, {composed.data.get(), composed.size});
        complete_bytes(output);
    } catch (const std::bad_alloc&) {
        // The writer cannot take the batch at once: its lines go a line at a time, so that
        // memory runs out, if it does, at the line that needs more.
        first_left = 0;
    }
    for (std::size_t i = first_left; i < batch.count && !output.failed; ++i) {
        const std::string_view text = batch.lines[i];
        char* at = room_for(output, text.size() + kLongestGrowth);
        commit(output, compose_now(pass, text, at));
        complete_bytes(output);
        if (output.size >= output.flush_at) flush_writer(output);
    }
    if (output.size >= output.flush_at) flush_writer(output);
}

}  // namespace

RELABEL_FLATTEN void collect_operands(LineReader& input, LabelTable& table) {
    draw_first_secret(table);
    auto pass = std::make_unique<Collecting>();
    pass->key = hash_key(table);
    SharedBatches shared;
    start_sharing(shared, input, hash_operands, pass.get());
    std::size_t slot;
    while (next_worked_batch(shared, slot).count != 0) {
        Collecting::Operands& found = pass->operands[slot];
        staggered<kNamesAhead>(
            found.count,
            [&](std::size_t i) {
                if constexpr (kLookAhead) prefetch_slot(table, found.names[i]);
            },
            [&](std::size_t i) {
                HashedName& name = found.names[i];
                // A name hashed before the table drew another secret is hashed again.
                if (table.generation != pass->key.generation) name = hash_name(table, name.text);
                mark_referenced(table, name);
            });
    }
}

RELABEL_FLATTEN void number_locations(LineReader& input, LabelTable& table) {
    LabelNumber next_label = 0;
    auto pass = std::make_unique<Numbering>();
    pass->table = &table;
    {
        SharedBatches shared;
        start_sharing(shared, input, find_locations, pass.get());
        std::size_t slot;
        for (const LineBatch* batch; (batch = &next_worked_batch(shared, slot))->count != 0;) {
            LabelSlot* const* found = pass->found[slot];
            staggered<kNamesAhead>(
                batch->count,
                [&](std::size_t i) {
                    if (kLookAhead && found[i] != nullptr) __builtin_prefetch(found[i], 1);
                },
                [&](std::size_t i) { number_location(next_label, found[i]); });
        }
    }
    keep_labelled_only(table);
}

RELABEL_FLATTEN bool rewrite_listing(LineReader& input, const LabelTable& table,
                                     OutputWriter& output) {
    auto pass = std::make_unique<Rewriting>();
    pass->table = &table;
    // The lines written so far go out whenever the pass may wait for the input.
    auto flush = [](void* writer) { flush_writer(*static_cast<OutputWriter*>(writer)); };
    bool output_started = false;  // the output starts before the first line, once it is known
                                  // whether a byte order mark began the input
    {
        SharedBatches shared;
        start_sharing(shared, input, compose_lines, pass.get(), flush, &output);
        std::size_t slot;
        for (const LineBatch* batch; (batch = &next_worked_batch(shared, slot))->count != 0;) {
            if (!output_started) start_output(input, output);
            output_started = true;
            write_batch(*pass, *batch, slot, output);
            if (output.failed) break;
        }
    }
    // A listing of nothing but a byte order mark keeps it.
    if (!output_started && !input.check.changed && !input.read_failed) start_output(input, output);
    return flush_writer(output);
}
