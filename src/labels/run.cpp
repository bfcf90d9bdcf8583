#include "run.h"

#include "line_reader.h"
#include "passes.h"

namespace {

// True when the pass just ended read all of the listing the first pass read, and nothing else.
bool read_the_first_listing(const LineReader& reader, const ListingDigest& first) {
    return !reader.changed && same_listing(reader.digest, first);
}

}  // namespace

RunEnd relabel_listing(const ListingInput& input, LabelTable& table, OutputWriter& output) {
    // A file saved again, regenerated or fed anew between passes would be relabelled with the
    // labels of another listing: each later pass must read exactly what the first one read,
    // which a digest under a key drawn now tells, whatever the change.
    const DigestKey key = draw_digest_key();
    LineReader reader;
    open_reader(reader, input.first, key, nullptr, input.block);
    collect_operands(reader, table);
    if (reader.read_failed) return RunEnd::ReadFailed;
    const ListingDigest first = reader.digest;

    ByteSource again;
    if (!input.reopen(input.context, again)) return RunEnd::CannotReopen;
    open_reader(reader, again, key, &first, input.block);
    number_locations(reader, table);
    if (reader.read_failed) return RunEnd::ReadFailed;
    if (!read_the_first_listing(reader, first)) return RunEnd::Changed;

    if (!input.reopen(input.context, again)) return RunEnd::CannotReopen;
    open_reader(reader, again, key, &first, input.block);
    if (!rewrite_listing(reader, table, output)) return RunEnd::WriteFailed;
    if (reader.read_failed) return RunEnd::ReadFailed;
    if (!read_the_first_listing(reader, first)) return RunEnd::Changed;
    return RunEnd::Done;
}
