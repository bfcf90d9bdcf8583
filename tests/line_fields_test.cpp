// Splitting a line into location, operation and operand, as a table of lines and their fields.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "case_name.h"
#include "line_fields.h"
#include "padded_text.h"

namespace {

struct SplitCase {
    const char* why;
    std::string line;
    std::string location;
    std::optional<std::string> operation;
    std::optional<std::string> operand;
};
PRINT_CASE_AS_ITS_REASON(SplitCase)

const SplitCase kSplitCases[] = {
    {"three words", "P Q R", "P", "Q", "R"},
    {"a TAB separates like a blank", "P\tQ", "P", "Q", std::nullopt},
    {"the operand runs to the end of the line", "P Q R S", "P", "Q", "R S"},
    {"trailing blanks stay in the operand", "P Q R  ", "P", "Q", "R  "},
    {"a run of mixed separators is one gap", "P  \t  Q", "P", "Q", std::nullopt},
    {"a leading separator leaves the location empty", "\tQ R", "", "Q", "R"},
    {"one word is all location", "P", "P", std::nullopt, std::nullopt},
    {"a word and a blank", "P ", "P", std::nullopt, std::nullopt},
    {"separators only", "   ", "", std::nullopt, std::nullopt},
    {"separators around every field", "  Q \t R\t", "", "Q", "R\t"},
    {"a run of separators before the operand is skipped", "P Q \t  R", "P", "Q", "R"},
    {"vertical tab, form feed and NUL are characters", std::string("P\vX\fY Q\0Z R", 11), "P\vX\fY",
     std::string("Q\0Z", 3), "R"},
    {"an operand with a separator inside", "P Q R1, R2", "P", "Q", "R1, R2"},
    {"other control bytes inside an operand", "P Q A\vB\fC", "P", "Q", "A\vB\fC"},
    {"a NUL inside an operand", std::string("P Q a\0b", 7), "P", "Q", std::string("a\0b", 3)},
    // Separators before, at and after the end of an eight-byte word.
    {"a separator at the last byte of a word", "0123456 OPERATION X", "0123456", "OPERATION", "X"},
    {"a separator just after a word", "LOCATION\tOPERATION\tOPERAND ONE", "LOCATION", "OPERATION",
     "OPERAND ONE"},
    {"long fields", "01234567890123456789 ABCDEFGHIJKLMNOPQRSTU \t  v w", "01234567890123456789",
     "ABCDEFGHIJKLMNOPQRSTU", "v w"},
    // Lines are searched 32 or 64 bytes at a time: separators and line ends at the blocks'
    // edges, and fields and runs of separators that span blocks.
    {"a separator at the last byte of a block", "0123456789012345678901234567890 OP X",
     "0123456789012345678901234567890", "OP", "X"},
    {"a separator at the first byte of a block", "01234567890123456789012345678901\tOP\tX",
     "01234567890123456789012345678901", "OP", "X"},
    {"a line that ends with a block", "L OP 012345678901234567890123456", "L", "OP",
     "012345678901234567890123456"},
    {"a line one byte longer than a block", "L OP 0123456789012345678901234567", "L", "OP",
     "0123456789012345678901234567"},
    {"an operand that is one word only in its first block",
     "L OP 01234567890123456789012345678901234567 9", "L", "OP",
     "01234567890123456789012345678901234567 9"},
    {"separators across a block's edge", "L                                      OP X", "L", "OP",
     "X"},
    {"a location longer than two blocks",
     "0123456789012345678901234567890123456789012345678901234567890123456789 OP",
     "0123456789012345678901234567890123456789012345678901234567890123456789", "OP", std::nullopt},
    {"separators to the end of a long line", "L OP                                 ", "L", "OP",
     std::nullopt},
    // A 64-byte block is loaded in two halves, the second only when the line reaches it:
    // separators in the second half, and lines that end just before, at and after a block's end.
    {"a location that ends in the second half of a short line",
     "0123456789012345678901234567890123456789 OP X", "0123456789012345678901234567890123456789",
     "OP", "X"},
    {"a 62-byte line ending in a blank",
     "L OP 01234567890123456789012345678901234567890123456789012345 ", "L", "OP",
     "01234567890123456789012345678901234567890123456789012345 "},
    {"a 62-byte line ending in blanks",
     "L OP 0123456789012345678901234567890123456789012345678901234  ", "L", "OP",
     "0123456789012345678901234567890123456789012345678901234  "},
    {"a 62-byte line, one word of operand",
     "L OP 012345678901234567890123456789012345678901234567890123456", "L", "OP",
     "012345678901234567890123456789012345678901234567890123456"},
    {"a 62-byte line, all blanks", std::string(62, ' '), "", std::nullopt, std::nullopt},
    {"a 62-byte line, one word", std::string(62, 'W'), std::string(62, 'W'), std::nullopt,
     std::nullopt},
    {"a 63-byte line ending in a blank",
     "L OP 012345678901234567890123456789012345678901234567890123456 ", "L", "OP",
     "012345678901234567890123456789012345678901234567890123456 "},
    {"a 63-byte line, one word of operand",
     "L OP 0123456789012345678901234567890123456789012345678901234567", "L", "OP",
     "0123456789012345678901234567890123456789012345678901234567"},
    {"a 64-byte line, one word of operand",
     "L OP 01234567890123456789012345678901234567890123456789012345678", "L", "OP",
     "01234567890123456789012345678901234567890123456789012345678"},
    {"a separator at the last byte of a 64-byte block",
     "012345678901234567890123456789012345678901234567890123456789012 OP X",
     "012345678901234567890123456789012345678901234567890123456789012", "OP", "X"},
    {"a separator at the first byte of the second 64-byte block",
     "0123456789012345678901234567890123456789012345678901234567890123\tOP\tX",
     "0123456789012345678901234567890123456789012345678901234567890123", "OP", "X"},
    {"bytes above 0x7F are characters", "\xE9t\xE9 \xFF \x80\x81", "\xE9t\xE9", "\xFF", "\x80\x81"},
};

// What operand_word_of gives for a line split into `fields`: the operand when it is one word,
// else nothing.
std::string_view word_operand(const LineFields& fields) {
    return fields.operand_is_word ? fields.operand : std::string_view{};
}

class SplitFields : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitFields, FindsLocationOperationAndOperand) {
    const SplitCase& c = GetParam();
    PaddedText line(c.line);
    LineFields fields = split_fields(line.view());
    EXPECT_EQ(fields.location, c.location);
    EXPECT_EQ(location_of(line.view()), c.location);
    ASSERT_EQ(fields.has_operation, c.operation.has_value());
    if (c.operation) {
        EXPECT_EQ(fields.operation, *c.operation);
    }
    ASSERT_EQ(fields.has_operand, c.operand.has_value());
    if (c.operand) {
        EXPECT_EQ(fields.operand, *c.operand);
        EXPECT_EQ(fields.operand_is_word, c.operand->find_first_of(" \t") == std::string::npos);
    } else {
        EXPECT_FALSE(fields.operand_is_word);
    }
    EXPECT_EQ(operand_word_of(line.view()), word_operand(fields));
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFields, testing::ValuesIn(kSplitCases), case_name<SplitCase>);

// Split into fields a caller keeps, which still hold another line's: every field is written,
// those the line lacks too.
TEST(SplitFields, WritesOverFieldsKeptFromAnotherLine) {
    const PaddedText full_short("P Q R S");
    const PaddedText full_long(std::string(70, 'P') + " Q R S");
    for (const SplitCase& c : kSplitCases) {
        for (const PaddedText* before : {&full_short, &full_long}) {
            PaddedText line(c.line);
            LineFields kept = split_fields(before->view());
            split_fields(line.view(), kept);
            LineFields fresh = split_fields(line.view());
            EXPECT_EQ(kept.location, fresh.location) << c.why;
            EXPECT_EQ(kept.operation, fresh.operation) << c.why;
            EXPECT_EQ(kept.operand, fresh.operand) << c.why;
            EXPECT_EQ(kept.has_operation, fresh.has_operation) << c.why;
            EXPECT_EQ(kept.has_operand, fresh.has_operand) << c.why;
            EXPECT_EQ(kept.operand_is_word, fresh.operand_is_word) << c.why;
        }
    }
}

// The splitting rule searched for byte by byte.
LineFields plain_split(std::string_view line) {
    auto is_separator = [](char byte) { return byte == ' ' || byte == '\t'; };
    auto find = [&](std::size_t from, bool separator) {
        while (from < line.size() && is_separator(line[from]) != separator) ++from;
        return from;
    };
    LineFields fields;
    std::size_t location_end = find(0, true);
    fields.location = line.substr(0, location_end);
    std::size_t operation_start = find(location_end, false);
    if (operation_start == line.size()) return fields;
    std::size_t operation_end = find(operation_start, true);
    fields.operation = line.substr(operation_start, operation_end - operation_start);
    fields.has_operation = true;
    std::size_t operand_start = find(operation_end, false);
    if (operand_start == line.size()) return fields;
    fields.operand = line.substr(operand_start);
    fields.has_operand = true;
    fields.operand_is_word = find(operand_start, true) == line.size();
    return fields;
}

// Random lines of every length up to past three 64-byte blocks, many short words or a few long
// ones, against the rule searched for byte by byte.
TEST(SplitFields, AgreesWithThePlainRuleOnRandomLines) {
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::size_t size = random() % 200;
        unsigned one_in = 2u << random() % 7;  // a separator every 2 to 128 bytes
        std::string text(size, 'x');
        for (char& byte : text) byte = random() % one_in == 0 ? " \t"[random() % 2] : 'a';
        PaddedText line(text);
        LineFields got = split_fields(line.view());
        LineFields expected = plain_split(line.view());
        ASSERT_EQ(got.location, expected.location) << '"' << text << '"';
        ASSERT_EQ(location_of(line.view()), expected.location) << '"' << text << '"';
        ASSERT_EQ(got.has_operation, expected.has_operation) << '"' << text << '"';
        ASSERT_EQ(got.operation, expected.operation) << '"' << text << '"';
        ASSERT_EQ(got.has_operand, expected.has_operand) << '"' << text << '"';
        ASSERT_EQ(got.operand, expected.operand) << '"' << text << '"';
        ASSERT_EQ(got.operand_is_word, expected.operand_is_word) << '"' << text << '"';
        ASSERT_EQ(operand_word_of(line.view()), word_operand(expected)) << '"' << text << '"';
    }
}

// Lines of every length up to a block whose following bytes are all separators, as when the
// next line is indented: the separator run that holds the line's end then reaches past it, and
// a search for its end must still stop there.
TEST(SplitFields, StopsAtTheEndWhenSeparatorsFollowTheLine) {
    for (std::size_t size = 0; size < 64; ++size) {
        for (const std::string& text :
             {std::string(size, 'a'), size == 0 ? std::string() : std::string(size - 1, 'a') + '\t',
              std::string(size / 2, 'a') + std::string(size - size / 2, ' ')}) {
            std::string bytes = text + std::string(64 + kReadAhead, ' ');
            std::string_view line(bytes.data(), text.size());
            LineFields got = split_fields(line);
            LineFields expected = plain_split(line);
            ASSERT_EQ(got.location, expected.location) << '"' << text << '"';
            ASSERT_EQ(location_of(line), expected.location) << '"' << text << '"';
            ASSERT_EQ(got.has_operation, expected.has_operation) << '"' << text << '"';
            ASSERT_EQ(got.has_operand, expected.has_operand) << '"' << text << '"';
            ASSERT_EQ(operand_word_of(line), word_operand(expected)) << '"' << text << '"';
        }
    }
}

}  // namespace
