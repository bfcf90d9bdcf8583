// Writes a generated listing to standard output (see listing_generator.h).
//
//   generate_listing typical|heavy LINES [SEED] > listing.lst
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "listing_generator.h"

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "typical") != 0 && std::strcmp(argv[1], "heavy") != 0)) {
        std::fprintf(stderr, "usage: generate_listing typical|heavy LINES [SEED]\n");
        return 2;
    }
    ListingProfile profile =
        std::strcmp(argv[1], "heavy") == 0 ? ListingProfile::Heavy : ListingProfile::Typical;
    std::string listing = generate_listing(profile, std::strtoull(argv[2], nullptr, 10),
                                           argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
