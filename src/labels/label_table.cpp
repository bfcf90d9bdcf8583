#include "label_table.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "byte_words.h"
#include "secret.h"
#include "speed_tricks.h"

namespace {

constexpr std::size_t kFirstSize = 1024;
// The product of two words, folded to one: each bit of either word reaches the low bits (the
// home slot) and the top ones (the tag). With a secret word mixed into each factor, nobody who
// lacks the secret can tell which names collide, and no collision holds for every secret.
std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
    auto product = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Fills a short name's head and tail from two whole words, masking off the bytes past the
// name's end (they are read: names come from lines, which have kReadAhead bytes after them).
void pack_short_name(std::string_view name, std::uint64_t& head, std::uint32_t& tail) {
    std::size_t n = name.size();
    head = load_word(name.data()) & text_bytes_mask(n, 0);
    std::uint64_t rest = load_word(name.data() + 8) & text_bytes_mask(n, 8);
    tail = static_cast<std::uint32_t>(rest) | (static_cast<std::uint32_t>(n) << 24);
}

// One wide multiply of the name's two words, each mixed with a word of the secret.
std::uint64_t hash_short_name(const HashSecret& secret, std::uint64_t head, std::uint32_t tail) {
    if constexpr (!kKeyedHash)  // for the benchmark only: what the secret costs
        return fold_multiply(head ^ (tail * 0xC2B2AE3D27D4EB4Full), 0x9E3779B97F4A7C15ull);
    return fold_multiply(head ^ secret.words[0], tail ^ secret.words[1]);
}

// Sixteen bytes a multiply, each step's result mixed into the next; the length and the secret
// go in first and last, so names that differ only by trailing NULs differ.
std::uint64_t hash_long_name(const HashSecret& secret, std::string_view name) {
    std::uint64_t hash = secret.words[2] ^ name.size();
    std::size_t whole = name.size() & ~std::size_t{15};
    for (std::size_t i = 0; i < whole; i += 16) {
        hash = fold_multiply(load_word(name.data() + i) ^ secret.words[0],
                             load_word(name.data() + i + 8) ^ secret.words[1] ^ hash);
    }
    std::uint64_t rest[2] = {0, 0};
    std::memcpy(rest, name.data() + whole, name.size() - whole);
    hash = fold_multiply(rest[0] ^ secret.words[0], rest[1] ^ secret.words[1] ^ hash);
    return fold_multiply(hash ^ secret.words[3], name.size() ^ secret.words[2]);
}

// Hashes the name again under the table's secret.
std::uint64_t hash_again(const LabelTable& table, const HashedName& name) {
    if (name.tail == kLongTail) return hash_long_name(table.secret, name.text);
    return hash_short_name(table.secret, name.head, name.tail);
}

std::string_view long_name_at(const LabelTable& table, std::uint64_t offset) {
    std::uint64_t length;
    std::memcpy(&length, table.names.data() + offset, sizeof length);
    return {table.names.data() + offset + sizeof length, length};
}

std::uint8_t tag_of(std::uint64_t hash) { return static_cast<std::uint8_t>(0x80 | (hash >> 57)); }

bool holds(const LabelTable& table, const LabelSlot& slot, const HashedName& name) {
    if (slot.tail != name.tail) return false;
    if (slot.tail != kLongTail) return slot.head == name.head;
    return long_name_at(table, slot.head) == name.text;
}

// Where a probe ended: at the slot that holds the name, or at the free slot where it belongs.
struct ProbeEnd {
    std::size_t index;
    bool found;
};

// Probes 8 tags at a time from the home slot of `hash`, the hash of `name` under the table's
// secret. The table has at least one free slot.
ProbeEnd probe(const LabelTable& table, const HashedName& name, std::uint64_t hash) {
    const std::size_t mask = table.mask;
    std::uint64_t wanted = tag_of(hash) * kEveryByte;  // the tag in every byte
    for (std::size_t at = hash & mask;; at = (at + 8) & mask) {
        std::uint64_t group = load_word(&table.tags[at]);
        std::uint64_t free = ~group & kHighBits;  // exact: a used tag has its high bit set
        // A false alarm among the matches is weeded out by comparing the slot, and so is a match
        // past the first free slot, which cannot hold the name: no name lies past a free slot
        // from its home.
        std::uint64_t matches = zero_bytes(group ^ wanted);
        for (; matches != 0; matches &= matches - 1) {
            std::size_t i = (at + first_byte(matches)) & mask;
            if (holds(table, table.slots[i], name)) return {i, true};
        }
        if (free != 0) return {(at + first_byte(free)) & mask, false};
    }
}

void set_tag(LabelTable& table, std::size_t index, std::uint8_t tag) {
    table.tags[index] = tag;
    if (index < 8) table.tags[table.mask + 1 + index] = tag;
}

std::uint64_t hash_of_slot(const LabelTable& table, const LabelSlot& slot) {
    if (slot.tail == kLongTail) return hash_long_name(table.secret, long_name_at(table, slot.head));
    return hash_short_name(table.secret, slot.head, slot.tail);
}

// Calls `visit` with the index of every used slot, in order. Eight tags at a time, so that a
// free slot costs no branch of its own.
template <typename Visit>
void for_each_used(const LabelTable& table, Visit visit) {
    for (std::size_t group = 0; group < table.slots.size(); group += 8) {
        for (std::uint64_t used = load_word(&table.tags[group]) & kHighBits; used != 0;
             used &= used - 1)
            visit(group + first_byte(used));
    }
}

// Moves the entries that `keep` accepts into new slots of the given size; long names stay
// where they are in `names`.
template <typename Keep>
void move_entries(LabelTable& table, std::size_t size, Keep keep) {
    LabelTable moved;
    moved.slots.resize(size);
    moved.tags.assign(size + 8, 0);
    const std::size_t mask = size - 1;
    moved.mask = mask;
    for_each_used(table, [&](std::size_t i) {
        const LabelSlot& slot = table.slots[i];
        if (!keep(slot)) return;
        std::uint64_t hash = hash_of_slot(table, slot);
        std::size_t at = hash & mask;
        std::uint64_t free;
        while ((free = ~load_word(&moved.tags[at]) & kHighBits) == 0) at = (at + 8) & mask;
        at = (at + first_byte(free)) & mask;
        moved.slots[at] = slot;
        set_tag(moved, at, tag_of(hash));
        ++moved.entries;
    });
    table.slots.swap(moved.slots);
    table.tags.swap(moved.tags);
    table.mask = mask;
    table.entries = moved.entries;
}

// Keeps every entry; a lambda, so that the move inlines it rather than call it for each entry.
constexpr auto keep_every = [](const LabelSlot&) { return true; };

void draw_new_secret(LabelTable& table) {
    draw_secret(table.secret.words, std::size(table.secret.words));
    ++table.generation;
}

void grow(LabelTable& table) {
    if (table.generation == 0) draw_new_secret(table);
    move_entries(table, table.slots.empty() ? kFirstSize : 2 * table.slots.size(), keep_every);
}

// Places every entry again under a new secret, in as many slots as before.
void rebuild_with_new_secret(LabelTable& table) {
    draw_new_secret(table);
    ++table.rebuilds;
    move_entries(table, table.slots.size(), keep_every);
}

}  // namespace

namespace {

HashedName hash_with(const HashSecret& secret, std::string_view text) {
    HashedName name;  // each field set once: initialised whole, the padding would be too
    name.text = text;
    if (text.size() <= kLongestSlotName) {
        pack_short_name(text, name.head, name.tail);
        name.hash = hash_short_name(secret, name.head, name.tail);
    } else {
        name.head = 0;
        name.tail = kLongTail;
        name.hash = hash_long_name(secret, text);
    }
    return name;
}

}  // namespace

HashedName hash_name(const LabelTable& table, std::string_view text) {
    return hash_with(table.secret, text);
}

HashedName hash_name(const HashKey& key, std::string_view text) {
    return hash_with(key.secret, text);
}

void draw_first_secret(LabelTable& table) {
    if (table.generation == 0) draw_new_secret(table);
}

void use_hash_secret(LabelTable& table, const HashSecret& secret) {
    table.secret = secret;
    ++table.generation;
}

void keep_labelled_only(LabelTable& table) {
    std::size_t labelled = 0;
    for_each_used(table, [&](std::size_t i) { labelled += table.slots[i].label != kNoLabel; });
    std::size_t size = kFirstSize;
    while (8 * labelled > 5 * size) size *= 2;
    if (size >= table.slots.size()) return;  // as large as before: dropping gains nothing
    move_entries(table, size, [](const LabelSlot& slot) { return slot.label != kNoLabel; });
}

const LabelSlot* find_name(const LabelTable& table, const HashedName& name) {
    if (table.mask == 0) return nullptr;
    ProbeEnd end = probe(table, name, name.hash);
    return end.found ? &table.slots[end.index] : nullptr;
}

std::size_t distance_from_home(const LabelTable& table, const HashedName& name) {
    if (table.mask == 0) return 0;
    return (probe(table, name, name.hash).index - name.hash) & table.mask;
}

void mark_referenced(LabelTable& table, const HashedName& name) {
    std::uint64_t hash = name.hash;
    if (8 * (table.entries + 1) > 5 * (table.mask + 1)) {
        // The first growth draws the first secret, unless the table has one: a name hashed
        // before then is hashed again.
        std::uint32_t generation = table.generation;
        grow(table);
        if (table.generation != generation) hash = hash_again(table, name);
    }
    ProbeEnd end = probe(table, name, hash);
    if (end.found) return;
    // Under a random secret a free slot this far from home is all but impossible at this
    // load: the names were chosen against the secret, or the secret is unlucky. Either way
    // another secret scatters them.
    if (((end.index - hash) & table.mask) > kLongProbe && table.rebuilds < kMostRebuilds) {
        rebuild_with_new_secret(table);
        hash = hash_again(table, name);
        end = probe(table, name, hash);
    }
    LabelSlot slot{name.head, name.tail, kNoLabel};
    if (slot.tail == kLongTail) {
        std::uint64_t length = name.text.size();
        slot.head = table.names.size();
        table.names.append(reinterpret_cast<const char*>(&length), sizeof length);
        table.names.append(name.text);
    }
    table.slots[end.index] = slot;
    set_tag(table, end.index, tag_of(hash));
    ++table.entries;
}
