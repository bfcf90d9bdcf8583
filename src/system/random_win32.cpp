// The random source on Windows: the system's preferred generator, BCryptGenRandom, which
// needs no algorithm handle opened first.
#include "system_io.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>

bool fill_random(void* into, std::size_t bytes) {
    // One call takes at most a ULONG of bytes: a larger room is filled in pieces, never cut.
    auto* at = static_cast<PUCHAR>(into);
    while (bytes != 0) {
        ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes, ULONG{0x7FFFFFFF}));
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, at, piece, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        at += piece;
        bytes -= piece;
    }
    return true;
}
