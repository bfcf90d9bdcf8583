#include "in_memory_run.h"

#include "passes.h"

std::string relabel_in_memory(std::string_view input, std::size_t most_per_read, std::size_t block,
                              const HashKey* key) {
    auto source = [&](std::size_t most) {
        ByteSource bytes;
        bytes.memory = input;
        bytes.most_per_read = most;
        return bytes;
    };
    LabelTable table;
    if (key != nullptr) use_hash_key(table, *key);
    LineReader reader;
    // The second pass reads in other sizes than the others: what a pass read must not depend
    // on how the reads cut the bytes, or the driver would take the listing for a changed one.
    open_reader(reader, source(most_per_read), block);
    collect_operands(reader, table);
    const ListingDigest first = reader.digest;
    bool same = true;
    open_reader(reader, source(most_per_read == SIZE_MAX ? 7 : SIZE_MAX), block);
    reader.expected = &first;
    number_locations(reader, table);
    same = same && !reader.changed && same_listing(reader.digest, first);
    open_reader(reader, source(most_per_read), block);
    reader.expected = &first;
    std::string output;
    ByteSink sink;
    sink.memory = &output;
    OutputWriter writer;
    open_writer(writer, sink, 64);
    rewrite_listing(reader, table, writer);
    same = same && !reader.changed && same_listing(reader.digest, first);
    if (!same) output += "\n(the passes read different listings)";
    return output;
}
