#include "secret.h"

#include <atomic>
#include <chrono>

namespace {

// Fallback secrets made so far, so that two in the same tick of the clock differ.
std::atomic<std::uint64_t> secrets_made{0};

}  // namespace

void draw_secret(std::uint64_t* words, std::size_t count,
                 bool (*random_source)(void* into, std::size_t bytes)) {
    if (!random_source(words, count * sizeof *words)) fallback_secret(words, count);
}

void fallback_secret(std::uint64_t* words, std::size_t count) {
    auto state =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(words) ^
        (secrets_made.fetch_add(1, std::memory_order_relaxed) << 48);
    for (std::size_t i = 0; i < count; ++i) {
        state += 0x9E3779B97F4A7C15ull;  // splitmix64: a counter, mixed
        std::uint64_t z = (state ^ (state >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        words[i] = z ^ (z >> 31);
    }
}
