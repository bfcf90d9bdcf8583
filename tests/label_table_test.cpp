// The label table: every name found again after growth, shrinking and rebuilds, names crafted
// to collide, the label text and the memory the arrays live in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "case_name.h"
#include "label_table.h"
#include "label_text.h"
#include "padded_text.h"
#include "system_io.h"
#include "table_memory.h"

namespace {

// A name hashed as the passes hash it: from text with bytes after it that are not its own.
struct Hashed {
    PaddedText text;
    HashedName name;
    Hashed(const LabelTable& table, std::string_view name)
        : text(name), name(hash_name(table, text.view())) {}
};

TEST(FormatLabel, FiveDigitsZeroPaddedThenMoreWhenNeeded) {
    const std::pair<LabelNumber, const char*> cases[] = {{0, "L00000"},
                                                         {42, "L00042"},
                                                         {99999, "L99999"},
                                                         {100000, "L100000"},
                                                         {999999, "L999999"},
                                                         {1000000, "L1000000"},
                                                         {1234567, "L1234567"},
                                                         {999999999, "L999999999"},
                                                         {1000000000, "L1000000000"},
                                                         {INT32_MAX, "L2147483647"}};
    for (auto [number, text] : cases) {
        char out[kLongestLabelText];
        EXPECT_EQ(std::string(out, format_label(number, out)), text);
    }
}

// Every label below two million, where the last six digits come from one fixed-point number,
// and a spread of larger ones, against the decimal text of the number.
TEST(FormatLabel, MatchesTheDecimalTextOfTheNumber) {
    auto expected = [](std::uint64_t number) {
        char text[16];
        std::snprintf(text, sizeof text, "L%05llu", static_cast<unsigned long long>(number));
        return std::string(text);
    };
    char out[kLongestLabelText];
    for (LabelNumber number = 0; number < 2000000; ++number)
        ASSERT_EQ(std::string(out, format_label(number, out)), expected(number)) << number;
    for (std::uint64_t number = 2000000; number <= std::numeric_limits<LabelNumber>::max();
         number = number * 3 + 7) {
        auto label = static_cast<LabelNumber>(number);
        ASSERT_EQ(std::string(out, format_label(label, out)), expected(number)) << number;
    }
}

// Numbers go out in order; the largest never does, and asking for it is running out of memory.
TEST(LabelNumber, TakenInOrderUntilTheLargest) {
    constexpr LabelNumber kLargest = std::numeric_limits<LabelNumber>::max();
    LabelNumber next = 0;
    EXPECT_EQ(take_label_number(next), 0);
    EXPECT_EQ(take_label_number(next), 1);
    next = kLargest - 1;
    EXPECT_EQ(take_label_number(next), kLargest - 1);
    EXPECT_THROW(take_label_number(next), std::bad_alloc);
    EXPECT_EQ(next, kLargest);
}

TEST(LabelTable, NamesAreExactByteStrings) {
    LabelTable table;
    // Around every length where the table stores a name differently (3, 4, 8, 11, 12 bytes),
    // and names that differ only by trailing NULs, which zero padding could confuse.
    // clang-format off
    const std::string names[] = {
        "a", "ab", "a ", "A", std::string("a\0", 2), "", "\xff", "abc", "abcd", "abcdefgh",
        "abcdefghi", "abcdefghijk", "abcdefghijkl", std::string("abcdefgh\0", 9),
        std::string("abcdefghij\0", 11), std::string("abcdefghijk\0", 12),
        std::string(100, 'z'), std::string(101, 'z')};
    // clang-format on
    for (const std::string& name : names) mark_referenced(table, Hashed(table, name).name);
    mark_referenced(table, Hashed(table, "ab").name);
    EXPECT_EQ(table.entries, std::size(names)) << "marking a name twice keeps one entry";
    for (std::size_t i = 0; i < std::size(names); ++i) {
        LabelSlot* slot = find_name(table, Hashed(table, names[i]).name);
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot->label, kNoLabel);
        slot->label = static_cast<LabelNumber>(i);
    }
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(label_of(table, Hashed(table, names[i]).name), i);
    EXPECT_EQ(find_name(table, Hashed(table, "abcde").name), nullptr);
    EXPECT_EQ(find_name(table, Hashed(table, "abcdefghij").name), nullptr);
    EXPECT_EQ(find_name(table, Hashed(table, std::string(102, 'z')).name), nullptr);
    EXPECT_EQ(find_name(table, Hashed(table, "b").name), nullptr);
    EXPECT_EQ(label_of(LabelTable{}, Hashed(LabelTable{}, "a").name), kNoLabel)
        << "an empty table finds nothing";
}

TEST(LabelTable, KeepsEveryNameAcrossGrowth) {
    LabelTable table;
    constexpr int kNames = 200'000;
    for (int i = 0; i < kNames; ++i) {
        mark_referenced(table, Hashed(table, std::to_string(i * 2)).name);
        // Grown before any insertion would pass the load of 5/8, and not before: half as many
        // slots would not hold the entries. Its mask follows the size.
        ASSERT_LE(8 * table.entries, 5 * table.slots.size()) << i;
        if (table.slots.size() > 1024) {
            ASSERT_GT(8 * table.entries, 5 * table.slots.size() / 2) << i;
        }
        ASSERT_EQ(table.mask, table.slots.size() - 1) << i;
    }
    EXPECT_EQ(table.entries, static_cast<std::size_t>(kNames));
    for (int i = 0; i < kNames; ++i) {
        ASSERT_NE(find_name(table, Hashed(table, std::to_string(i * 2)).name), nullptr) << i;
        ASSERT_EQ(find_name(table, Hashed(table, std::to_string(i * 2 + 1)).name), nullptr) << i;
    }
}

TEST(LabelTable, KeepingLabelledNamesOnlyKeepsTheirLabels) {
    LabelTable table;
    constexpr int kNames = 10'000;
    const std::string long_prefix(40, 'n');  // some names too long for a slot
    auto name = [&](int i) { return (i % 3 ? "" : long_prefix) + std::to_string(i); };
    for (int i = 0; i < kNames; ++i) mark_referenced(table, Hashed(table, name(i)).name);
    for (int i = 0; i < kNames; i += 10) find_name(table, Hashed(table, name(i)).name)->label = i;
    std::size_t slots_before = table.slots.size();
    keep_labelled_only(table);
    EXPECT_LT(table.slots.size(), slots_before);
    EXPECT_EQ(table.entries, static_cast<std::size_t>(kNames / 10));
    for (int i = 0; i < kNames; ++i)
        EXPECT_EQ(label_of(table, Hashed(table, name(i)).name), i % 10 ? -1 : i) << i;
}

// Names chosen, as an attacker who knew the secret would choose them, so that all share one
// home slot. While rebuilds are left, the first insertion that has to probe far makes the
// table draw another secret, and from then on every name is found close to its home; after its
// last allowed rebuild the table keeps its secret however far names sit from home: slower,
// never wrong.
struct CraftedNames {
    const char* why;
    std::uint32_t rebuilds_before;  // rebuilds the table has made before the names come
    bool draws_another;             // the table takes another secret
};
PRINT_CASE_AS_ITS_REASON(CraftedNames)

const CraftedNames kCraftedNames[] = {
    {"rebuilds left, another secret scatters the names", 0, true},
    {"after the last rebuild the secret stays, every name still found", kMostRebuilds, false},
};

class CraftedAgainstTheSecret : public testing::TestWithParam<CraftedNames> {};

TEST_P(CraftedAgainstTheSecret, NamesAreAllFound) {
    const CraftedNames& c = GetParam();
    const HashSecret known{{0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0, 7}};
    LabelTable table;
    use_hash_secret(table, known);
    table.rebuilds = c.rebuilds_before;
    std::vector<std::string> crafted;
    for (std::uint64_t i = 0; crafted.size() < 600; ++i) {
        std::string name = "N" + std::to_string(i);
        if ((Hashed(table, name).name.hash & 1023) == 0) crafted.push_back(name);
    }
    for (const std::string& name : crafted) mark_referenced(table, Hashed(table, name).name);
    EXPECT_EQ(table.entries, crafted.size());
    std::size_t farthest = 0;
    for (const std::string& name : crafted) {
        ASSERT_NE(find_name(table, Hashed(table, name).name), nullptr) << name;
        farthest = std::max(farthest, distance_from_home(table, Hashed(table, name).name));
    }
    if (c.draws_another) {
        EXPECT_GE(table.rebuilds, 1u);
        EXPECT_NE(table.secret.words[0], known.words[0]);
        EXPECT_LT(farthest, 64u) << "the new secret scatters the names";
    } else {
        EXPECT_EQ(table.rebuilds, kMostRebuilds);
        EXPECT_EQ(table.secret.words[0], known.words[0]);
        EXPECT_GT(distance_from_home(table, Hashed(table, crafted.back()).name), kLongProbe);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedAgainstTheSecret, testing::ValuesIn(kCraftedNames),
                         case_name<CraftedNames>);

// A name hashed before the table drew its first secret, at its first insertion, is hashed
// again there, not put where no lookup under the secret looks.
TEST(LabelTable, NamesHashedBeforeTheFirstSecretAreFound) {
    LabelTable table;
    Hashed early(table, "early");
    mark_referenced(table, early.name);
    EXPECT_NE(table.generation, 0u);
    EXPECT_NE(find_name(table, Hashed(table, "early").name), nullptr);
}

// Names one bit apart are different names, at every length where the table stores a name
// otherwise (in the slot's head, its tail, the length byte, the arena) and at every bit.
TEST(LabelTable, NamesOneBitApartAreDifferentNames) {
    for (std::size_t length = 1; length <= 34; ++length) {
        LabelTable table;
        std::string base;
        for (std::size_t i = 0; i < length; ++i) base += static_cast<char>(0x41 + 7 * i % 50);
        std::vector<std::string> names{base};
        for (std::size_t byte = 0; byte < length; ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                std::string flipped = base;
                flipped[byte] = static_cast<char>(flipped[byte] ^ (1 << bit));
                names.push_back(flipped);
            }
        }
        for (const std::string& name : names) mark_referenced(table, Hashed(table, name).name);
        ASSERT_EQ(table.entries, names.size()) << "length " << length;
        for (std::size_t i = 0; i < names.size(); ++i)
            find_name(table, Hashed(table, names[i]).name)->label = static_cast<LabelNumber>(i);
        for (std::size_t i = 0; i < names.size(); ++i)
            ASSERT_EQ(label_of(table, Hashed(table, names[i]).name), static_cast<LabelNumber>(i))
                << "length " << length << ", name " << i;
    }
}

// Arrays of a huge page or more start on a huge-page boundary, so that the system can back
// them with huge pages; every byte asked for is there.
TEST(TableMemory, LargeArraysAreAlignedToHugePages) {
    for (std::size_t bytes : {kHugePage, kHugePage + 1, 3 * kHugePage / 2, 4 * kHugePage}) {
        void* memory = allocate_table_memory(bytes);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % kHugePage, 0u) << bytes;
        std::memset(memory, 0x5A, bytes);
        free_table_memory(memory, bytes);
    }
}

}  // namespace
