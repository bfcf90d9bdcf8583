#include "label_text.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the six digits of `value`, below a million, at `out`: `value` times 2^32 / 10^4,
// rounded up, holds the first two digits above its low 32 bits and the rest as a fraction
// below them, exact enough for every value below a million; each multiply by 100 brings the
// next two up. No division.
void write_six_digits(std::uint64_t value, char* out) {
    constexpr std::uint64_t kFraction = 0xFFFFFFFFu;
    std::uint64_t fixed = value * 429497u;
    std::memcpy(out, kPairs + 2 * (fixed >> 32), 2);
    fixed = (fixed & kFraction) * 100;
    std::memcpy(out + 2, kPairs + 2 * (fixed >> 32), 2);
    fixed = (fixed & kFraction) * 100;
    std::memcpy(out + 4, kPairs + 2 * (fixed >> 32), 2);
}

}  // namespace

std::size_t format_label(LabelNumber number, char* out) {
    auto value = static_cast<std::uint64_t>(number);
    std::size_t count = 5;  // digits
    for (std::uint64_t above = 100000; count < 10 && value >= above; above *= 10) ++count;
    if (count > 6) {  // the digits above the last six, two at a time from the last
        std::uint64_t high = value / 1000000;
        value %= 1000000;
        std::size_t at = count - 6;  // the last digit not yet written
        for (; at >= 2; at -= 2, high /= 100)
            std::memcpy(out + at - 1, kPairs + 2 * (high % 100), 2);
        if (at == 1) out[1] = static_cast<char>('0' + high);
    }
    // The last six digits at once; a five-digit label's first is a 0 that the "L" replaces.
    write_six_digits(value, out + count - 5);
    out[0] = 'L';
    return count + 1;
}
