// The note of labelled lines: gaps of every size written and walked back in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "labelled_lines.h"

namespace {

std::vector<std::uint64_t> read_back(const LabelledLines& lines) {
    std::vector<std::uint64_t> read;
    LabelNumber expected_label = 0;
    for (LabelledLineCursor at = first_labelled_line(lines); at.line != kNoLine;
         advance_to_next_labelled_line(at)) {
        EXPECT_EQ(at.label, expected_label++) << "labels count up from 0 with the lines";
        read.push_back(at.line);
    }
    return read;
}

TEST(LabelledLines, GivesBackEveryLineNotedWhateverTheGaps) {
    // A first line at 0, then gaps at the edges of one, two and three bytes, and one of ten.
    const std::vector<std::uint64_t> noted = {0, 1, 128, 256, 16'639, 33'023, UINT64_MAX - 1};
    LabelledLines lines;
    for (std::uint64_t line : noted) note_labelled_line(lines, line);
    EXPECT_EQ(read_back(lines), noted);

    LabelledLines later_start;
    note_labelled_line(later_start, 300);
    EXPECT_EQ(read_back(later_start), std::vector<std::uint64_t>{300});
}

TEST(LabelledLines, NoneNotedOrGivenUpMeansNoLabelledLine) {
    LabelledLines lines;
    EXPECT_EQ(first_labelled_line(lines).line, kNoLine);
    note_labelled_line(lines, 5);
    give_up_labelled_lines(lines);
    EXPECT_FALSE(lines.complete);
    EXPECT_EQ(first_labelled_line(lines).line, kNoLine);
}

}  // namespace
