// Runs the three passes over a listing held in memory, through the same function the program
// runs them with over a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "label_table.h"
#include "memory_streams.h"

// Returns the relabelled listing of `input`, each read taking at most `most_per_read` bytes
// into a reader whose block is `block` bytes (the second pass reads in other sizes); the table
// starts with `secret` when one is given. A run that does not end as done says so after the
// output.
std::string relabel_in_memory(std::string_view input, std::size_t most_per_read = kUnlimited,
                              std::size_t block = std::size_t{256} * 1024,
                              const HashSecret* secret = nullptr);
