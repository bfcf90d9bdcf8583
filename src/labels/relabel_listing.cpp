#include "relabel_listing.h"

#include "line_reader.h"
#include "passes.h"

namespace {

// What the pass just ended read other than the first pass; None when it read all of that
// listing and nothing else. A reader that stopped early stopped at the first byte or the first
// nonempty line too many, or at the end of the input, before a last line without LF that
// cannot be the first pass's; one that read to the end can only have found less, or other
// bytes.
ListingChange change_from_first(const LineReader& reader, const ListingDigest& first) {
    const ListingDigest& read = reader.check.digest;
    if (read.bytes > first.bytes) return ListingChange::Longer;
    if (read.nonempty_lines > first.nonempty_lines) return ListingChange::MoreLines;
    if (read.bytes != first.bytes) return ListingChange::Shorter;
    if (reader.check.changed)  // stopped before a last line without LF that is not the first's
        return same_bytes(read, first) ? ListingChange::MoreLines : ListingChange::OtherBytes;
    if (read.nonempty_lines != first.nonempty_lines) return ListingChange::FewerLines;
    return same_listing(read, first) ? ListingChange::None : ListingChange::OtherBytes;
}

// True when the pass just ended read all of the listing the first pass read, and nothing else;
// otherwise notes in `*change`, when given, what differed.
bool read_the_first_listing(const LineReader& reader, const ListingDigest& first,
                            ListingChange* change) {
    ListingChange found = change_from_first(reader, first);
    if (change != nullptr) *change = found;
    return found == ListingChange::None;
}

// Ends a run whose pass could not read the listing, noting why.
RunEnd read_failed(const LineReader& reader, RunNotes* notes) {
    if (notes != nullptr) notes->read_failure = reader.source.bytes.failure;
    return RunEnd::ReadFailed;
}

}  // namespace

RunEnd relabel_listing(const ListingInput& input, LabelTable& table, OutputWriter& output,
                       RunNotes* notes) {
    ListingChange* change = notes != nullptr ? &notes->change : nullptr;
    // A file saved again, regenerated or fed anew between passes would be relabelled with the
    // labels of another listing: each later pass must read exactly what the first one read,
    // which a digest under a key drawn now tells, whatever the change.
    const DigestKey key = draw_digest_key();
    LineReader reader;
    // The first pass tells from the first two bytes whether the listing is UTF-16; the later
    // passes read it, and the output is written, as that pass found it, so a listing saved
    // again in another encoding reads as other text.
    open_reader(reader, input.first, key, nullptr, input.block, TextEncoding::Sniff);
    collect_operands(reader, table);
    if (reader.read_failed) return read_failed(reader, notes);
    if (notes != nullptr)
        notes->carriage_returns_only = reader.notes.stray_carriage_return &&
                                       !reader.notes.line_feed_read &&
                                       reader.check.digest.nonempty_lines != 0;
    const ListingDigest first = reader.check.digest;
    const TextEncoding encoding = encoding_read(reader.source);

    ByteSource again;
    if (!input.reopen(input.context, again)) return RunEnd::CannotReopen;
    open_reader(reader, again, key, &first, input.block, encoding);
    number_locations(reader, table);
    if (reader.read_failed) return read_failed(reader, notes);
    if (!read_the_first_listing(reader, first, change)) return RunEnd::Changed;

    if (!input.reopen(input.context, again)) return RunEnd::CannotReopen;
    open_reader(reader, again, key, &first, input.block, encoding);
    // Nothing is complete in the output before this pass, so no exit action reads the sink yet.
    write_text_as(output, encoding);
    if (!rewrite_listing(reader, table, output)) return RunEnd::WriteFailed;
    if (reader.read_failed) return read_failed(reader, notes);
    if (!read_the_first_listing(reader, first, change)) return RunEnd::Changed;
    return RunEnd::Done;
}
