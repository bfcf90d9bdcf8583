#include "label_text.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Labels below a million, nearly all there are, take their digits from one fixed-point
// number: value * kTenThousandth / 2^32 is value / 10^4 plus less than 10^6 * 0.28 / 2^32,
// which is below 10^-4: the fraction is too large by less than one in its last of four
// digits, so each multiply by 100 brings the next two digits above the point exactly (a unit
// test checks every number). No division and a fixed number of steps.
constexpr std::uint64_t kTenThousandth = 429497;  // 2^32 / 10^4, rounded up
constexpr std::uint64_t kFraction = 0xFFFFFFFF;   // the 32 bits below the point

}  // namespace

std::size_t format_label(LabelNumber number, char* out) {
    auto value = static_cast<std::uint64_t>(number);
    out[0] = 'L';
    if (value < 1000000) {
        std::uint64_t fixed = value * kTenThousandth;
        std::uint64_t first = fixed >> 32;  // value / 10^4: one digit below 100000, else two
        std::size_t count = 5;
        if (value < 100000) {
            out[1] = static_cast<char>('0' + first);
        } else {
            std::memcpy(out + 1, kPairs + 2 * first, 2);
            count = 6;
        }
        fixed = (fixed & kFraction) * 100;
        std::memcpy(out + count - 3, kPairs + 2 * (fixed >> 32), 2);
        fixed = (fixed & kFraction) * 100;
        std::memcpy(out + count - 1, kPairs + 2 * (fixed >> 32), 2);
        return count + 1;
    }
    std::size_t count = 7;  // digits
    for (std::uint64_t above = 10000000; count < 10 && value >= above; above *= 10) ++count;
    // Two digits at a time, from the last.
    std::size_t at = count;  // the last digit not yet written
    for (; at >= 2; at -= 2, value /= 100) std::memcpy(out + at - 1, kPairs + 2 * (value % 100), 2);
    if (at == 1) out[1] = static_cast<char>('0' + value);
    return count + 1;
}
