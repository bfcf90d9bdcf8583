#include "in_memory_run.h"

#include "run.h"

namespace {

// The listing read again for each later pass.
struct Passes {
    std::string_view input;
    std::size_t most_per_read;
    MemoryBytes later[2];
    int opened = 0;
};

bool reopen(void* context, ByteSource& source) {
    auto& passes = *static_cast<Passes*>(context);
    MemoryBytes& bytes = passes.later[passes.opened++];
    // The second pass reads in other sizes than the others: what a pass read must not depend
    // on how the reads cut the bytes, or the run would take the listing for a changed one.
    std::size_t most = passes.most_per_read;
    if (passes.opened == 1) most = most == kUnlimited ? 7 : kUnlimited;
    bytes = {passes.input, most};
    source = memory_source(bytes);
    return true;
}

}  // namespace

std::string relabel_in_memory(std::string_view input, std::size_t most_per_read, std::size_t block,
                              const HashSecret* secret) {
    LabelTable table;
    if (secret != nullptr) use_hash_secret(table, *secret);
    MemoryBytes first{input, most_per_read};
    Passes passes{input, most_per_read, {}, 0};
    MemoryFile file;
    OutputWriter writer;
    open_writer(writer, memory_sink(file), 64);
    RunEnd end = relabel_listing({memory_source(first), reopen, &passes, block}, table, writer);
    if (end != RunEnd::Done) file.bytes += "\n(the run did not end as done)";
    return file.bytes;
}
