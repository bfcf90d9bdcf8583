// A seeded, realistic listing for benchmarks: increasing hex addresses as locations, jumps
// and calls whose operands name other lines' addresses, register, memory and immediate
// operands, CR LF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// typical: about 12% of lines labelled and 270,000 distinct operands per million lines;
// heavy: about 50% labelled and 575,000 distinct operands per million lines;
// long names: the typical mix with locations and operands of 150 to 200 bytes (qualified
// symbol names that share long prefixes and differ near their end), lines of 300 bytes or more.
enum class ListingProfile { Typical, Heavy, LongNames };

// Returns `lines` lines of the profile, the same for the same seed.
std::string generate_listing(ListingProfile profile, std::size_t lines, std::uint64_t seed = 1);
