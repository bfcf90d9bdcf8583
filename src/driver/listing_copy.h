// The copy of a listing read from an unnamed pipe, which no later opening reads from its start:
// the first pass keeps every byte it reads in a file no name reaches, in the temporary folder,
// and the later passes read that file. It is gone however the run ends: it has no name.
#pragma once

#include <string>

#include "byte_stream.h"

struct ListingCopy {
    int pipe_fd = -1;      // the pipe the first pass reads; -1 when the listing needs no copy
    int copy_fd = -1;      // the copy, holding every byte the pipe has given so far; -1 when the
                           // listing needs none or it could not be made
    std::string folder;    // the temporary folder the copy lives in, set once it is tried
    int read_failure = 0;  // the system's code for why a read of the pipe failed; 0 while none
    int copy_failure = 0;  // the system's code for why the copy could not be made or written;
                           // 0 while it could
    std::string why_not_copied;  // relabel's words for that failure, naming the folder; empty
                                 // while it could
};

// True when the input open at `fd` must be copied as its first pass reads it.
bool needs_copy(int fd);

// True when the input open at `fd` is the unnamed pipe standard input reads: the listing, whose
// next line no name asked for may take.
bool is_standard_input_pipe(int fd);

// Makes the (empty) copy of the listing the pipe `pipe_fd` gives; false when it cannot be made,
// with why in `copy`.
bool start_copy(ListingCopy& copy, int pipe_fd);

// A source for the first pass: it reads the pipe and keeps every byte read in the copy; a read
// whose bytes cannot be kept fails, with why in `copy`.
ByteSource copying_source(ListingCopy& copy);

// Sets `source` to read the copy from its start, for a later pass; false when that fails, with
// why in `copy`.
bool reread_copy(ListingCopy& copy, ByteSource& source);

// Closes the copy, which takes it away.
void end_copy(ListingCopy& copy);
