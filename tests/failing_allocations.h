// Linked into a test program of its own, replaces the global operator new and delete: every
// allocation comes from malloc as usual until a test arms a failure, and then those of at least
// a given size throw std::bad_alloc (or give null, where asked for without exceptions), the
// next one only or every one from then on, on any thread. Memory running out at a chosen
// allocation, such as the one that grows a buffer, without running the machine out of it.
#pragma once

#include <cstddef>

// Makes the allocations of `size` bytes or more fail: only the next one when `once`, else all
// of them until disarmed. Clears the counts below.
void fail_allocations_from(std::size_t size, bool once);

// Lets every allocation succeed again, keeping the counts.
void stop_failing_allocations();

// How many allocations failed since the last arming, and the size the first of them asked for.
std::size_t failed_allocations();
std::size_t first_failed_size();
