// Code pages on Windows: which one the text between relabel and a file or a pipe is in (names
// piped in, messages redirected), and messages written in it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>

// The code page that bytes piped or redirected into standard input are in when they are not
// UTF-8: the console's input code page where a person may have typed in it or chosen it (chcp),
// on a console with a window; else, without a console or on one made without a window
// (CREATE_NO_WINDOW), whose code page nobody chose, the ANSI code page of the system's locale.
UINT input_code_page();

// The code page messages to a file or a pipe are in: the console's output code page, chosen as
// input_code_page chooses the input one (on a console without a window, the ANSI code page
// piped names are read in), and UTF-8 without a console.
UINT messages_code_page();

// Writes UTF-8 text to `file` as text in `code_page`, for `type` and PowerShell to read back as
// written: text that is all ASCII, and any text where the code page is UTF-8, as it is; a
// character the code page lacks as `?`, which no Windows name holds, never as a look-alike; in
// a code page that cannot be converted to in that way (a stateful one), as UTF-8. A byte that
// is no UTF-8 is the character of its number. `*written` (when given) counts the bytes of the
// characters the file took whole. Allocates nothing.
bool write_in_code_page(HANDLE file, UINT code_page, const char* bytes, std::size_t count,
                        std::size_t* written);
