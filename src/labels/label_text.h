// The text of a label: the marker "L" and the label's number, zero padded to five digits.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest label text: "L", then up to 19 digits.
inline constexpr std::size_t kMaxLabelText = 20;

// Writes the label text of `number` ("L" and at least five digits, zero padded) to `out`,
// which holds kMaxLabelText bytes; returns its length. The bytes after the text may change.
std::size_t format_label(std::int64_t number, char* out);
