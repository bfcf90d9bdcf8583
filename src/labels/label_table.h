// The table that links the three passes: every operand text seen, and for each the number of
// its label, or kNoLabel while no line has been given one. Lookups never insert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "label_number.h"
#include "table_memory.h"

inline constexpr std::size_t kLongestSlotName = 11;  // names up to this long live in their slot

// The secret that every name's hash is mixed with. Drawn from the system's random source for
// each table, so that nobody can choose names that all land in the same few slots.
struct HashSecret {
    std::uint64_t words[4];
};

// A name as the table looks for it, hashed once so that its place can be fetched early. The
// table takes it only while it still hashes with the secret the name was hashed under: a name
// hashed before the table drew another secret must be hashed again.
struct HashedName {
    std::string_view text;
    std::uint64_t hash;  // under the secret of the table or key it was hashed with
    std::uint64_t head;  // as in LabelSlot; 0 for a long name
    std::uint32_t tail;  // as in LabelSlot
};

// 16 bytes, so four slots fill a cache line and none straddles two.
struct alignas(16) LabelSlot {
    std::uint64_t head;  // a short name's first 8 bytes, zero padded; a long name's offset in
                         // `names`
    std::uint32_t tail;  // a short name's bytes 8 to 10, zero padded, and its length in the top
                         // byte; kLongTail for a long name
    LabelNumber label;   // kNoLabel until a line gets the name's label
};

inline constexpr std::uint32_t kLongTail = 0xFFu << 24;

// Open addressing with linear probing. Each slot has a one-byte tag in `tags`, 0 when the
// slot is free, else 0x80 and 7 bits of the name's hash; the tags are small enough to stay in
// the cache, so most lookups of an absent name never touch `slots`.
struct LabelTable {
    // slots.size() + 8 bytes; the last 8 repeat the first 8, so 8 tags can be read at once
    // from any slot
    std::vector<std::uint8_t, TableAllocator<std::uint8_t>> tags;
    std::vector<LabelSlot, TableAllocator<LabelSlot>> slots;  // size 0, or a power of two >= 1024
    std::size_t mask = 0;     // slots.size() - 1, or 0 while there are no slots: a hash's home slot
                              // is hash & mask
    std::string names;        // each long name once: its length (8 bytes), then its bytes
    std::size_t entries = 0;  // used slots; at most 5/8 of slots.size()
    HashSecret secret{};      // what every hash in the table is made with
    std::uint32_t generation = 0;  // counts the secrets drawn or given; 0 until the first,
                                   // which draw_first_secret draws before any name is hashed
    std::uint32_t rebuilds = 0;    // secrets drawn because an insertion probed too far
};

// Returns `text` hashed under the secret of `table`; `text` must be followed by kReadAhead
// readable bytes, as every line from a LineReader and every field of one is.
HashedName hash_name(const LabelTable& table, std::string_view text);

// What hashing needs of a table: its secret, and which one it is. A copy hashes names on
// another thread while the table changes; once the table's `generation` is no longer the
// copy's, the table has drawn another secret, and the names hashed with the copy must be
// hashed again.
struct HashKey {
    HashSecret secret;
    std::uint32_t generation;
};

inline HashKey hash_key(const LabelTable& table) { return {table.secret, table.generation}; }

// Returns `text` hashed under `key`; as above.
HashedName hash_name(const HashKey& key, std::string_view text);

// Draws the table's secret now, unless it has one, so that names hashed before its first
// insertion need no second hash.
void draw_first_secret(LabelTable& table);

// Makes `table`, which must have no slots yet, hash with `secret` instead of a random one: for
// tests, which need collisions they can predict. Later rebuilds still draw random secrets.
void use_hash_secret(LabelTable& table, const HashSecret& secret);

// An insertion that probes further than this from its home slot (32 groups of 8 tags), far
// beyond what the load allows, makes the table draw a new secret and rebuild; after kMostRebuilds
// it carries on as it is.
inline constexpr std::size_t kLongProbe = 256;
inline constexpr std::uint32_t kMostRebuilds = 4;

// Asks the processor to start loading the tags and the first slot where `name`, hashed under the
// table's secret, belongs.
// A table with no slots has a mask of 0 and null arrays: the prefetches then ask for address 0,
// which a prefetch may, and load nothing.
inline void prefetch_slot(const LabelTable& table, const HashedName& name) {
    std::size_t home = name.hash & table.mask;
    __builtin_prefetch(table.slots.data() + home);
    __builtin_prefetch(table.tags.data() + home);
}

// Adds the name, hashed under the table's secret (or before the table had one), with no label
// yet, unless it is there already. It may make the table draw another secret: names hashed
// before then must be hashed again. Throws std::bad_alloc.
void mark_referenced(LabelTable& table, const HashedName& name);

// Drops every name that has no label, which no later lookup needs, when the rest fits in a
// smaller table: its lookups then touch less memory. Throws std::bad_alloc.
void keep_labelled_only(LabelTable& table);

// Returns the slot holding the name, hashed under the table's secret, or nullptr when no operand
// was ever that name.
const LabelSlot* find_name(const LabelTable& table, const HashedName& name);
inline LabelSlot* find_name(LabelTable& table, const HashedName& name) {
    return const_cast<LabelSlot*>(find_name(static_cast<const LabelTable&>(table), name));
}

// Returns how many slots past its home slot a lookup of the name went: to the slot holding it,
// or to the free slot that ends the search. 0 for an empty table. Only tests call it, to see
// names crafted to collide pile up; it stays here because it follows the table's own probe.
std::size_t distance_from_home(const LabelTable& table, const HashedName& name);

// Returns the label number of the name, or kNoLabel when it has none.
inline LabelNumber label_of(const LabelTable& table, const HashedName& name) {
    const LabelSlot* slot = find_name(table, name);
    return slot ? slot->label : kNoLabel;
}
