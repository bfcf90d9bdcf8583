// Which files relabel takes for its input and its output: never a file that holds, or hands its
// reader, relabel's own console words, and never the input itself as the output, by any name.
#pragma once

#include <string>
#include <string_view>

// What became of a name offered for the output.
struct OutputAdmission {
    int fd = -1;               // open for writing, not yet emptied, when admitted; else -1
    std::string_view refusal;  // when not admitted and the name is to be asked for again: why,
                               // in relabel's words; empty otherwise
    int failure = 0;           // when neither admitted nor refused: the system's code for why
                               // the file could not be opened
    bool is_input = false;     // refused as the input itself: the name is not the output's
};

// Why the open file `fd` cannot be the input, in relabel's words, or nothing when it can.
std::string_view input_refusal(int fd);

// Opens the file `name` for the output, once, and admits it unless it is the input (named
// `input_name`, open at `input_fd`) or a console stream's file, disk or pipe.
OutputAdmission admit_output(const std::string& name, const std::string& input_name, int input_fd);
