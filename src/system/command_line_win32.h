// The words of a Windows command line, split as Windows programs split them: the system hands
// a program its command line as one UTF-16 string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Returns the arguments after the program's name in `line`, split by the documented rules:
// blanks and TABs separate words; "..." quotes, and "" inside quotes is a quote that ends
// them; 2n backslashes before a quote are n backslashes, 2n+1 are n and a literal quote;
// other backslashes are themselves. The program's name ends at its closing quote when it
// starts with one, else at the first blank or TAB, and takes no escapes.
std::vector<std::wstring> split_command_line(std::wstring_view line);
