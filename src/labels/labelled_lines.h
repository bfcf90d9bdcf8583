// The lines that got a label, noted by the numbering pass in label order (which is file
// order), so that the rewriting pass can tell a line's location label by counting lines
// instead of looking every location up. About one byte a label.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "label_number.h"

// Lines are counted from 0 among the nonempty lines of the listing.
struct LabelledLines {
    // Each noted line as its distance from the one before (the first from line 0): seven bits
    // a byte, low bits first, the high bit set on every byte of a distance but its last.
    std::vector<unsigned char> gaps;
    std::uint64_t last = 0;  // the last line noted, or 0
    // False once a labelled location stood on a later line too: that line carries the label
    // but is not noted, so the list can no longer tell every labelled line; `gaps` is then
    // emptied and no longer kept.
    bool complete = true;
};

// Notes that `line`, which follows every line noted before, got the next label.
// Throws std::bad_alloc.
inline void note_labelled_line(LabelledLines& lines, std::uint64_t line) {
    std::uint64_t gap = line - lines.last;
    lines.last = line;
    for (; gap >= 0x80; gap >>= 7) lines.gaps.push_back(static_cast<unsigned char>(gap | 0x80));
    lines.gaps.push_back(static_cast<unsigned char>(gap));
}

// Marks the list as no longer telling every labelled line, and frees it.
inline void give_up_labelled_lines(LabelledLines& lines) {
    lines.complete = false;
    std::vector<unsigned char>().swap(lines.gaps);
}

inline constexpr std::uint64_t kNoLine = std::numeric_limits<std::uint64_t>::max();

// Walks a LabelledLines in order: the next labelled line and its label.
struct LabelledLineCursor {
    const unsigned char* next;     // the next gap not yet read
    const unsigned char* end;      // past the last gap; next <= end
    std::uint64_t line = 0;        // the next labelled line, or kNoLine when there is none
    LabelNumber label = kNoLabel;  // its label number
};

// Moves `cursor` to the next labelled line, whose label is one more.
inline void advance_to_next_labelled_line(LabelledLineCursor& cursor) {
    ++cursor.label;
    if (cursor.next == cursor.end) {
        cursor.line = kNoLine;
        return;
    }
    std::uint64_t gap = 0;
    for (unsigned shift = 0;; shift += 7) {
        unsigned char byte = *cursor.next++;
        gap |= std::uint64_t{byte & 0x7Fu} << shift;
        if (byte < 0x80 || cursor.next == cursor.end) break;
    }
    cursor.line += gap;
}

// Returns a cursor at the first labelled line of `lines`.
inline LabelledLineCursor first_labelled_line(const LabelledLines& lines) {
    LabelledLineCursor cursor{lines.gaps.data(), lines.gaps.data() + lines.gaps.size()};
    advance_to_next_labelled_line(cursor);
    return cursor;
}
