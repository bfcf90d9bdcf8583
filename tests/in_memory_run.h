// Runs the three passes over a listing held in memory, through the same function the program
// runs them with over a file: each pass reads what the test hands it when it opens the listing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "byte_stream.h"
#include "label_table.h"
#include "memory_streams.h"
#include "relabel_listing.h"

// What pass 0, 1 or 2 reads when it opens the listing, and in reads of what sizes, or nothing
// when the listing cannot be opened then. The first pass must find a listing.
using PassBytes = std::function<std::optional<MemoryBytes>(int pass)>;

// The sizes of a run in memory, and the table's secret.
struct InMemoryShape {
    std::size_t block = kReadBlock;      // bytes a read asks for
    std::size_t writer_block = 64;       // the output writer's buffer
    std::size_t room = kUnlimited;       // bytes the output takes in all before it is full
    const HashSecret* secret = nullptr;  // the table's secret, or a drawn one
};

// How a run in memory ended, and what the output held after it was flushed.
struct InMemoryRun {
    RunEnd end = RunEnd::Done;
    ListingChange change = ListingChange::None;
    bool carriage_returns_only = false;  // as RunNotes says
    std::string written;
};

// Runs relabel_listing over what `pass_bytes` gives each pass, then flushes the output as the
// program does. Throws std::bad_optional_access when the first pass finds no listing.
InMemoryRun run_in_memory(const PassBytes& pass_bytes, const InMemoryShape& shape = {});

// Returns the relabelled listing of `input`, each read taking at most `most_per_read` bytes
// into a reader whose block is `block` bytes (the second pass reads in other sizes); the table
// starts with `secret` when one is given. A run that does not end as done says so after the
// output.
std::string relabel_in_memory(std::string_view input, std::size_t most_per_read = kUnlimited,
                              std::size_t block = kReadBlock, const HashSecret* secret = nullptr);
