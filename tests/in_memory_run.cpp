#include "in_memory_run.h"

#include <utility>

namespace {

// The listing as each pass finds it, kept while the pass reads it.
struct Passes {
    const PassBytes* pass_bytes;
    MemoryBytes bytes[3];
    int opened = 0;
};

bool open_pass(Passes& passes, ByteSource& source) {
    if (passes.opened == 3) return false;  // a fourth pass has no listing to read
    std::optional<MemoryBytes> found = (*passes.pass_bytes)(passes.opened);
    MemoryBytes& bytes = passes.bytes[passes.opened++];
    if (!found) return false;
    bytes = *found;
    source = memory_source(bytes);
    return true;
}

bool reopen(void* context, ByteSource& source) {
    return open_pass(*static_cast<Passes*>(context), source);
}

}  // namespace

InMemoryRun run_in_memory(const PassBytes& pass_bytes, const InMemoryShape& shape) {
    Passes passes{&pass_bytes, {}, 0};
    ListingInput input;
    if (!open_pass(passes, input.first)) throw std::bad_optional_access();
    input.reopen = reopen;
    input.context = &passes;
    input.block = shape.block;
    LabelTable table;
    if (shape.secret != nullptr) use_hash_secret(table, *shape.secret);
    MemoryFile file{"", shape.room, {}};
    OutputWriter output;
    open_writer(output, memory_sink(file), shape.writer_block);
    InMemoryRun run;
    RunNotes notes;
    run.end = relabel_listing(input, table, output, &notes);
    run.change = notes.change;
    run.carriage_returns_only = notes.carriage_returns_only;
    flush_writer(output);
    run.written = std::move(file.bytes);
    return run;
}

std::string relabel_in_memory(std::string_view input, std::size_t most_per_read, std::size_t block,
                              const HashSecret* secret) {
    // The second pass reads in other sizes than the others, and on its own thread as from a
    // pipe, where the others read ahead on a second thread: what a pass read must not depend
    // on how the reads cut the bytes nor on who read them, or the run would take the listing
    // for a changed one.
    auto same_listing = [&](int pass) {
        std::size_t most = most_per_read;
        if (pass == 1) most = most == kUnlimited ? 7 : kUnlimited;
        return std::optional<MemoryBytes>{
            {.bytes = input, .most_per_read = most, .reads_end_soon = pass != 1}};
    };
    InMemoryRun run = run_in_memory(same_listing, {.block = block, .secret = secret});
    if (run.end != RunEnd::Done) run.written += "\n(the run did not end as done)";
    return run.written;
}
