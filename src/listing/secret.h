// Secrets that keyed hashes mix in, so that no input can be made to collide in advance: drawn
// from the system's random source, or from the clock and memory when that source fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system_io.h"

// Fills words[0, count) with a secret from `random_source` (the system's by default), or,
// when that fails, with fallback_secret.
void draw_secret(std::uint64_t* words, std::size_t count,
                 bool (*random_source)(void* into, std::size_t bytes) = fill_random);

// Fills words[0, count) with the secret used when no random source works: the clock, where
// `words` lives and how many secrets were made before, spread by a 64-bit mixer. Nobody can
// make a file for it in advance, though someone who sees the process could guess it.
void fallback_secret(std::uint64_t* words, std::size_t count);
