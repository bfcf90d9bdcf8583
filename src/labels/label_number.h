// The number of a label: labels are numbered from 0 in the order of the lines that carry them,
// and every part of relabel holds that number in this one type.
#pragma once

#include <cstdint>
#include <limits>
#include <new>

// 32 bits, so that a table slot stays 16 bytes.
using LabelNumber = std::int32_t;

// No label: the name or line has none. In the table it marks a name that some operand
// refers to and that no line has been given a label for yet.
inline constexpr LabelNumber kNoLabel = -1;

// Returns `next` and moves it on to the number after it. Throws std::bad_alloc when `next` is
// the largest LabelNumber, so that counting never overflows: each label needs a distinct name
// held in memory, so running out of numbers is running out of memory.
inline LabelNumber take_label_number(LabelNumber& next) {
    if (next == std::numeric_limits<LabelNumber>::max()) throw std::bad_alloc();
    return next++;
}
