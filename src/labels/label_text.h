// The text of a label: the marker "L" and the label's number, zero padded to five digits.
#pragma once

#include <cstddef>

#include "label_number.h"

// Largest label text: "L", then up to 10 digits.
inline constexpr std::size_t kLongestLabelText = 11;

// Writes the label text of `number`, which is not kNoLabel ("L" and at least five digits, zero
// padded), to `out`, which holds kLongestLabelText bytes; returns its length.
std::size_t format_label(LabelNumber number, char* out);
