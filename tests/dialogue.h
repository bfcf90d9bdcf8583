// The program's fixed console words as a user sees them, written out once for every test:
// the tests hold the program to these words, so they are never taken from its own sources.
#pragma once

#include <string>

inline const std::string kGiveInput = "Give input name: ";
inline const std::string kGiveOutput = "Give output name: ";
inline const std::string kDone = "Succes. Please press enter: ";  // the closing prompt
inline const std::string kFailurePause = "Please press enter: ";  // after a failure's message
inline const std::string kAbnormalEnd = "\r\nAbnormal program termination\r\n";  // no memory

// The line that shows a name given as an argument: the input's, the output's.
inline std::string input_file(const std::string& name) { return "Input file: " + name + "\r\n"; }
inline std::string output_file(const std::string& name) { return "Output file: " + name + "\r\n"; }

// The lines that end a run that failed, naming its file.
inline std::string cant_open(const std::string& name) {
    return "Can't open file: " + name + "\r\n";
}
inline std::string cant_create(const std::string& name) {
    return "Can't open/create file: " + name + "\r\n";
}
inline std::string cant_read(const std::string& name) {
    return "Can't read file: " + name + "\r\n";
}
inline std::string cant_write(const std::string& name) {
    return "Can't write file: " + name + "\r\n";
}
inline std::string input_changed(const std::string& name) {
    return "Input changed: " + name + "\r\n";
}

// Standard error's line for an output name asked for again because it is the input file.
inline std::string the_input(const std::string& name) {
    return "relabel: " + name + ": it is the input file\r\n";
}
