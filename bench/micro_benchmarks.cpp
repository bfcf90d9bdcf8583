// The per-line pieces on their own: splitting a line, and looking names up in a table of the
// size a million-line listing gives; and the three passes in memory on a typical listing and
// on one whose names were chosen to collide under a secret the table starts with.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "byte_words.h"
#include "in_memory_run.h"
#include "label_table.h"
#include "line_fields.h"
#include "listing_generator.h"

namespace {

// The splitter and the hashing read a little past the text they are given, as lines from the
// reader allow: each text here is kept with kReadAhead bytes after it.
std::string padded(std::string text) { return text.append(kReadAhead, ' '); }
std::string_view text_of(const std::string& padded) {
    return {padded.data(), padded.size() - kReadAhead};
}

std::vector<std::string> hex_names(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::string> names;
    char text[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, "%06llX",
                      static_cast<unsigned long long>(random() % 0xFFFFFF));
        names.push_back(padded(text));
    }
    return names;
}

void SplitFields(benchmark::State& state) {
    const std::string lines[] = {padded("010000 JMP 01A2F0"), padded("010003 ADD R2, #17A0"),
                                 padded("010005 RET"), padded("\tNOP"),
                                 padded("010008 LD (06C2A)")};
    for (auto _ : state)
        for (const std::string& line : lines) benchmark::DoNotOptimize(split_fields(text_of(line)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(lines)));
}
BENCHMARK(SplitFields);

void LookUp(benchmark::State& state) {
    LabelTable table;
    for (const std::string& name : hex_names(state.range(0), 1))
        mark_referenced(table, hash_name(table, text_of(name)));
    std::vector<std::string> probes = hex_names(1 << 16, 2);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_name(table, hash_name(table, text_of(probes[next]))));
        next = (next + 1) & ((1 << 16) - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LookUp)->Arg(1 << 10)->Arg(270'000)->Arg(575'000);

constexpr std::size_t kListingLines = 1'000'000;
constexpr HashSecret kKnownSecret{{0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0, 7}};

// Distinct 8-byte names whose hashes under kKnownSecret all fall in 1024 neighbouring home slots
// of a table of 2^17 slots, and so of every smaller one: what an attacker who knew the secret
// would write. Found by brute force, as the attacker would.
std::vector<std::string> names_crafted_against_known_secret(std::size_t count) {
    LabelTable table;
    use_hash_secret(table, kKnownSecret);
    std::vector<std::string> names;
    char text[16];
    for (std::uint32_t i = 0; names.size() < count; ++i) {
        std::snprintf(text, sizeof text, "%08X", i);
        if ((hash_name(table, text_of(padded(text))).hash & ((1u << 17) - 1)) < 1024)
            names.emplace_back(text);
    }
    return names;
}

const std::string& listing_of(std::int64_t kind) {
    static const std::string typical = generate_listing(ListingProfile::Typical, kListingLines);
    static const std::string crafted = [] {
        std::vector<std::string> names = names_crafted_against_known_secret(50'000);
        std::string listing;
        for (std::size_t i = 0; i < kListingLines; ++i) {
            listing.append(names[i % names.size()]).append(" JMP ");
            listing.append(names[(i * 7 + 3) % names.size()]).append("\r\n");
        }
        return listing;
    }();
    return kind == 0 ? typical : crafted;
}

// The three passes over a million lines held in memory, the table starting with kKnownSecret.
void RelabelInMemory(benchmark::State& state) {
    const std::string& listing = listing_of(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            relabel_in_memory(listing, SIZE_MAX, kReadBlock, &kKnownSecret).size());
    }
    state.SetLabel(state.range(0) == 0 ? "typical" : "names crafted against the secret");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kListingLines));
}
BENCHMARK(RelabelInMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
