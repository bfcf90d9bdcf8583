// What must hold for every input, whatever its bytes: the checks the fuzzers make, and the
// replay of their corpus in the test suite.
#pragma once

#include <string>
#include <string_view>

// Relabels `input` the plain way: the whole text in memory, std::map for the table, and
// the field rule written out with find_first_of. The fast program must agree byte for byte.
std::string reference_relabel(std::string_view input);

// Relabels `input` with the program's own passes, reading it in pieces chosen by `shape`, and
// checks the result against the reference and the layout every output has (a listing that
// starts with a UTF-16 mark: against the reference for the text it reads as). Returns an empty
// string when all holds, else what failed.
std::string check_relabel(std::string_view input, unsigned char shape);

// Relabels `input` (UTF-8, or any bytes) saved as a UTF-16 listing, with a mark, in the byte
// order `shape` chooses, with an odd last byte when it says so, and read in pieces it chooses:
// the output must be the UTF-16, in that byte order, of the reference's output for the text
// that file reads as. Returns an empty string when all holds, else what failed.
std::string check_relabel_utf16(std::string_view input, unsigned char shape);

// Checks split_fields on `line` against the four-position definition. Returns an empty
// string when all holds, else what failed.
std::string check_split(std::string_view line);
