#include "label_text.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

std::size_t format_label(LabelNumber number, char* out) {
    auto value = static_cast<std::uint64_t>(number);
    out[0] = 'L';
    std::size_t count = 5;  // digits
    for (std::uint64_t above = 100000; count < 10 && value >= above; above *= 10) ++count;
    // Two digits at a time, from the last.
    std::size_t at = count;  // the last digit not yet written
    for (; at >= 2; at -= 2, value /= 100) std::memcpy(out + at - 1, kPairs + 2 * (value % 100), 2);
    if (at == 1) out[1] = static_cast<char>('0' + value);
    return count + 1;
}
