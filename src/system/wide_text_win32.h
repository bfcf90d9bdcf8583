// Text inside relabel is UTF-8 bytes; Windows takes and gives UTF-16. These conversions keep
// every name exact (a lone surrogate, which a Windows name may hold, travels as its three-byte
// form) and work in fixed buffers where the console needs them to allocate nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utf8_utf16.h"

// Sets `wide` to `text` in UTF-16 and returns true; false when `text` is not UTF-8 (lone
// surrogates in their three-byte form are taken).
bool utf8_to_wide(std::string_view text, std::wstring& wide);

// Returns `wide` in UTF-8, a lone surrogate in its three-byte form: nothing is lost.
std::string wide_to_utf8(std::wstring_view wide);

// Writes [units, units + count) in UTF-8 at `into`, which has room for kUtf8BytesPerUnit bytes
// a unit, and returns the number of bytes written.
std::size_t convert_wide(const wchar_t* units, std::size_t count, char* into);

// Converts the first whole characters of [bytes, bytes + count) that fit in `room` units to
// UTF-16 at `into`, for showing: a byte that starts no UTF-8 character shows as the character
// of its number. Returns the units written; `*used` is set to the bytes they show.
std::size_t convert_for_showing(const char* bytes, std::size_t count, wchar_t* into,
                                std::size_t room, std::size_t* used);

// Returns how many of [bytes, bytes + count) the first `units` units that convert_for_showing
// gives for them show, counting whole characters only.
std::size_t bytes_shown_by(const char* bytes, std::size_t count, std::size_t units);
