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
    // The first pass tells from the first two bytes whether the listing is UTF-16; the later
    // passes read it, and the output is written, as that pass found it, so a listing saved
    // again in another encoding reads as other text.
    ByteSource source = input.first;
    read_as(source, TextEncoding::Sniff);
    open_reader(reader, source, key, nullptr, input.block);
    collect_operands(reader, table);
    if (reader.read_failed) return RunEnd::ReadFailed;
    const ListingDigest first = reader.digest;
    const TextEncoding encoding = encoding_read(reader.source);

    ByteSource again;
    if (!input.reopen(input.context, again)) return RunEnd::CannotReopen;
    read_as(again, encoding);
    open_reader(reader, again, key, &first, input.block);
    number_locations(reader, table);
    if (reader.read_failed) return RunEnd::ReadFailed;
    if (!read_the_first_listing(reader, first)) return RunEnd::Changed;

    if (!input.reopen(input.context, again)) return RunEnd::CannotReopen;
    read_as(again, encoding);
    open_reader(reader, again, key, &first, input.block);
    // Nothing is complete in the output before this pass, so no exit action reads the sink yet.
    write_as(output.sink, encoding);
    if (!rewrite_listing(reader, table, output)) return RunEnd::WriteFailed;
    if (reader.read_failed) return RunEnd::ReadFailed;
    if (!read_the_first_listing(reader, first)) return RunEnd::Changed;
    return RunEnd::Done;
}
