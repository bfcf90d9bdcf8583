// The whole relabelling of one listing: the three passes over a listing that is opened again
// before each later pass, every later pass checked to read exactly what the first one read.
#pragma once

#include <cstddef>

#include "byte_stream.h"
#include "label_table.h"
#include "output_writer.h"

// Where the listing comes from: `first` reads it from its start; `reopen`, which every input
// must have, sets `source` to read it from its start again, before the second and the third
// pass, and returns false when it cannot be opened.
struct ListingInput {
    ByteSource first;
    bool (*reopen)(void* context, ByteSource& source) = nullptr;
    void* context = nullptr;
    std::size_t block = kReadBlock;  // bytes a read asks for
};

// How a run ended. Running out of memory is no ending here: it throws std::bad_alloc.
enum class RunEnd {
    Done,          // every line written to the output (still to be flushed)
    CannotReopen,  // the listing could not be opened again for a later pass
    ReadFailed,    // a read of the listing failed, in any pass
    Changed,       // a later pass read other bytes or other lines than the first
    WriteFailed,   // writing to the output failed
};

// What a later pass found other than the first pass did, when a run ends Changed.
enum class ListingChange {
    None,
    Longer,      // more bytes
    Shorter,     // fewer bytes
    MoreLines,   // as many bytes or fewer, cut into more nonempty lines
    FewerLines,  // as many bytes, cut into fewer nonempty lines
    OtherBytes,  // as many bytes and lines, other bytes
};

// What a run found out about the listing, beyond how it ended.
struct RunNotes {
    ListingChange change = ListingChange::None;  // when it ended Changed: what differed
    bool carriage_returns_only = false;  // the listing has CRs that end no line and no LF at
                                         // all (old Mac line ends), so it read as one nonempty
                                         // line
    int read_failure = 0;  // when it ended ReadFailed: the system's code for why the read failed,
                           // 0 when the source is no file
};

// Relabels the listing into `output`, which must be open, and empty once `input.reopen` has
// returned true (the program empties it beside the first pass), in the listing's own
// encoding (UTF-8 as read, or UTF-16 in the byte order it came in), with one secret for the
// check drawn for this run; in the third pass, lines written before a change shows stay
// written. Throws std::bad_alloc. `*notes` (when given) says what the run found out.
RunEnd relabel_listing(const ListingInput& input, LabelTable& table, OutputWriter& output,
                       RunNotes* notes = nullptr);
