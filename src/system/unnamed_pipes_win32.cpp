// Unnamed pipes on Windows: no name reaches standard input's pipe, so no input is ever one
// that must be copied to be read again, and nothing here is called.
#include "system_io.h"

bool is_unnamed_pipe(int) { return false; }

std::string temporary_folder() { return {}; }

int open_unnamed_file(const std::string&) { return -1; }

bool rewind_file(int) { return false; }
