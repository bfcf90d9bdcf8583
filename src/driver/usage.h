// The one word of help relabel gives: it takes no options, so a name that looks like a request
// for help or the version is still a file name, and only when no such file opens is the user
// told how relabel is used and where its manual is.
#pragma once

#include <string_view>

// True when `name` is one of the ways people ask a command-line program for help or its
// version (/?, -h, --help, /help, --version, ...), letter case aside.
bool looks_like_help_request(std::string_view name);

// Two lines, the last without its line end: that relabel takes no options, how it is used and
// its version; then where this system's users find its manual. Neither is over 79 columns, so
// that an 80-column console shows each without wrapping.
std::string_view usage_hint();
