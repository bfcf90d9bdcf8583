#include "listing_generator.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Profile {
    double labelled;   // share of lines some branch names
    double branch;     // share of lines that jump to or call a labelled line
    double immediate;  // share of lines with an immediate operand
    double memory;     // share of lines with a memory address operand
    unsigned immediate_range;
    unsigned memory_range;
};

constexpr Profile kTypical{0.12, 0.20, 0.30, 0.15, 6000, 1u << 16};
constexpr Profile kHeavy{0.50, 0.55, 0.15, 0.10, 4000, 1u << 14};

const char* const kBranches[] = {"JMP", "CALL", "JNZ", "JZ", "JC", "DJNZ"};
const char* const kPlain[] = {"MOV", "ADD", "SUB", "CMP", "AND", "OR", "XOR", "PUSH", "POP"};
const char* const kBare[] = {"RET", "NOP", "HALT", "EI", "DI"};

// The parts long names are made of: a module, a class and a routine, then a number.
const char* const kModules[] = {"network_transport_layer", "storage_engine_btree_pages",
                                "user_interface_widget_toolkit", "compiler_backend_register_alloc"};
const char* const kClasses[] = {"ConnectionManagerImplementation", "PageCacheEvictionPolicy",
                                "LayoutConstraintSolverState", "InterferenceGraphColouring"};
const char* const kRoutines[] = {"handle_incoming_request_with_retry", "flush_dirty_pages_to_disk",
                                 "recompute_preferred_sizes", "spill_least_used_virtual_register"};

// Returns a name of 150 to 200 bytes, the same for the same number and length: three parts
// from the lists above, padded with a block suffix, ending in the number.
std::string long_name(std::uint64_t number, std::size_t length) {
    std::string name = std::string(kModules[number % 4]) + "::" + kClasses[number / 4 % 4] +
                       "::" + kRoutines[number / 16 % 4] + "::";
    char digits[24];
    int n =
        std::snprintf(digits, sizeof digits, "_%08llX", static_cast<unsigned long long>(number));
    while (name.size() + static_cast<std::size_t>(n) < length) name += "block_";
    name.resize(length - static_cast<std::size_t>(n));
    return name + digits;
}

// A listing of the typical mix whose names are long: every location a long name, branches to
// them, memory operands that are long names no line has, and register operands.
std::string generate_long_names(std::size_t lines, std::uint64_t seed) {
    const Profile& profile = kTypical;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    auto length = [&] { return 150 + static_cast<std::size_t>(random() % 51); };
    std::vector<std::size_t> location_length(lines);
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < lines; ++i) {
        location_length[i] = length();
        if (chance(random) < profile.labelled) targets.push_back(i);
    }
    std::string out;
    out.reserve(lines * 360);
    std::size_t branches = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        out += long_name(i, location_length[i]);
        double kind = chance(random);
        if (kind < profile.branch && !targets.empty()) {
            std::size_t target =
                branches < targets.size() ? targets[branches] : targets[random() % targets.size()];
            ++branches;
            out += std::string(" ") + kBranches[random() % 6] + " ";
            out += long_name(target, location_length[target]);
        } else if ((kind -= profile.branch) < profile.memory) {
            out += random() % 2 ? " LD " : " ST ";
            // Numbers past every line's: names that no line has.
            out += long_name(lines + random() % profile.memory_range, length());
        } else {
            out += std::string(" ") + kPlain[random() % 9] + " R" + std::to_string(random() % 16) +
                   ", " + long_name(lines + random() % profile.memory_range, length());
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace

std::string generate_listing(ListingProfile kind_of_listing, std::size_t lines,
                             std::uint64_t seed) {
    if (kind_of_listing == ListingProfile::LongNames) return generate_long_names(lines, seed);
    const Profile& profile = kind_of_listing == ListingProfile::Heavy ? kHeavy : kTypical;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);

    std::vector<std::uint64_t> address(lines);
    std::vector<std::size_t> targets;
    std::uint64_t at = 0x10000;
    for (std::size_t i = 0; i < lines; ++i) {
        address[i] = at;
        at += 1 + random() % 6;
        if (chance(random) < profile.labelled) targets.push_back(i);
    }

    std::string out;
    out.reserve(lines * 20);
    std::size_t branches = 0;
    char text[128];
    for (std::size_t i = 0; i < lines; ++i) {
        double kind = chance(random);
        int n;
        if (kind < profile.branch && !targets.empty()) {
            // The first branches name every target once, in order, so all of them get a label.
            std::size_t target =
                branches < targets.size() ? targets[branches] : targets[random() % targets.size()];
            ++branches;
            n = std::snprintf(text, sizeof text, "%06llX %s %06llX\r\n",
                              static_cast<unsigned long long>(address[i]), kBranches[random() % 6],
                              static_cast<unsigned long long>(address[target]));
        } else if ((kind -= profile.branch) < profile.immediate) {
            n = std::snprintf(text, sizeof text, "%06llX %s R%d, #%X\r\n",
                              static_cast<unsigned long long>(address[i]), kPlain[random() % 9],
                              static_cast<int>(random() % 16),
                              static_cast<unsigned>(random() % profile.immediate_range));
        } else if ((kind -= profile.immediate) < profile.memory) {
            n = std::snprintf(text, sizeof text, "%06llX %s (%05X)\r\n",
                              static_cast<unsigned long long>(address[i]),
                              random() % 2 ? "LD" : "ST",
                              static_cast<unsigned>(random() % profile.memory_range));
        } else if (random() % 4 != 0) {
            n = std::snprintf(text, sizeof text, "%06llX %s R%d, R%d\r\n",
                              static_cast<unsigned long long>(address[i]), kPlain[random() % 9],
                              static_cast<int>(random() % 16), static_cast<int>(random() % 16));
        } else {
            n = std::snprintf(text, sizeof text, "%06llX %s\r\n",
                              static_cast<unsigned long long>(address[i]), kBare[random() % 5]);
        }
        out.append(text, static_cast<std::size_t>(n));
    }
    return out;
}
