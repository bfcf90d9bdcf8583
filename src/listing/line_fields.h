// Splits a listing line into its location, operation and operand. Only space and TAB
// separate fields; every other byte, NUL and bytes above 0x7F included, is a character.
// Every line given here must be followed by kReadAhead readable bytes (see byte_words.h).
#pragma once

#include <string_view>

struct LineFields {
    std::string_view location;   // before the first separator; empty when the line starts with one
    std::string_view operation;  // the first word after the first separator
    std::string_view operand;    // from the next word to the end of the line, separators and all
    bool has_operation = false;
    bool has_operand = false;
    bool operand_is_word = false;  // there is an operand and it holds no separator, so it
                                   // could be some line's location
};

// Returns the fields of `line`; the views point into `line`.
LineFields split_fields(std::string_view line);

// The same, written over `fields`, where a caller keeps them: every field is written.
void split_fields(std::string_view line, LineFields& fields);

// Returns the location alone: the bytes before the first separator, or the whole line.
std::string_view location_of(std::string_view line);

// Returns the operand when it is one word, which could be some line's location; else an empty
// view (an operand is never empty).
std::string_view operand_word_of(std::string_view line);
