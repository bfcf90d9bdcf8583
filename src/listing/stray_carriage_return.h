// Whether a block of text holds a CR that does not end a line: the check that spares the
// reader from dropping CRs in nearly every listing, in vectors as wide as the processor has.
#pragma once

#include <cstddef>

// True when [from, to) holds a CR that is not followed by an LF (the block's last byte counts
// as followed by none).
bool has_stray_carriage_return(const char* from, const char* to);

// The same, a byte at a time in one loop with no early exit, which compilers turn into vector
// code for any processor: the answer every other way is held to.
bool has_stray_carriage_return_in_bytes(const char* from, const char* to);
