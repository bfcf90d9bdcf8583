// The help-like names and the usage line. The build gives the version and where the manual is
// on the system it builds for (RELABEL_VERSION, RELABEL_MANUAL).
#include "usage.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 13> kHelpRequests = {
    "/?",     "-?", "/h", "-h",       "--h",      "/help",    "-help",
    "--help", "/v", "-v", "/version", "-version", "--version"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

bool looks_like_help_request(std::string_view name) {
    return std::any_of(kHelpRequests.begin(), kHelpRequests.end(),
                       [name](std::string_view request) { return same_letters(name, request); });
}

std::string_view usage_hint() {
    return "relabel " RELABEL_VERSION
           " takes no options. Usage: relabel [INPUT [OUTPUT]]\n"
           "Manual: " RELABEL_MANUAL;
}
