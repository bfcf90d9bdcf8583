// Writes a generated listing to standard output (see listing_generator.h), as UTF-8 or saved
// as UTF-16 with its byte order mark.
//
//   generate_listing typical|heavy|long LINES [SEED [utf16le|utf16be]] > listing.lst
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "listing_generator.h"

int main(int argc, char** argv) {
    const char* encoding = argc > 4 ? argv[4] : "utf8";
    bool little_endian = std::strcmp(encoding, "utf16le") == 0;
    bool big_endian = std::strcmp(encoding, "utf16be") == 0;
    const char* kind = argc > 1 ? argv[1] : "";
    bool known = std::strcmp(kind, "typical") == 0 || std::strcmp(kind, "heavy") == 0 ||
                 std::strcmp(kind, "long") == 0;
    if (argc < 3 || !known || (argc > 4 && !little_endian && !big_endian)) {
        std::fprintf(stderr,
                     "usage: generate_listing typical|heavy|long LINES [SEED [utf16le|utf16be]]\n");
        return 2;
    }
    ListingProfile profile = std::strcmp(kind, "heavy") == 0  ? ListingProfile::Heavy
                             : std::strcmp(kind, "long") == 0 ? ListingProfile::LongNames
                                                              : ListingProfile::Typical;
    std::string listing = generate_listing(profile, std::strtoull(argv[2], nullptr, 10),
                                           argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    if (little_endian || big_endian) {  // the listing is ASCII: each byte is one unit
        std::string utf16(little_endian ? "\xFF\xFE" : "\xFE\xFF");
        utf16.reserve(2 * listing.size() + 2);
        for (char byte : listing) {
            utf16 += little_endian ? byte : '\0';
            utf16 += little_endian ? '\0' : byte;
        }
        listing.swap(utf16);
    }
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
