#include "listing_digest.h"

#include <algorithm>
#include <cstring>

#include "byte_words.h"
#include "secret.h"

// Why this hash: any two different blocks of the same length give the same sum of products
// with a probability of at most 2^-64 over the key words (each pair of words is multiplied
// after the key is added, so no difference can cancel for every key, as it can in a sum), and
// two different sequences of n coefficients give the same polynomial value at a secret point
// with a probability of at most n / 2^126. A million-line listing (19 MB) has 19,000
// coefficients: 2^-64 + 2^-111 in all. The multiplications of a block are independent of each
// other, so the hash runs at about the speed of reading the bytes; one polynomial step per
// 2 KiB keeps the slower arithmetic modulo the prime out of the way (see docs/design.md).

namespace {

using Wide = unsigned __int128;

constexpr Wide kPrime = (Wide{1} << 127) - 1;
constexpr std::size_t kPair = 16;  // two 8-byte words, multiplied together
constexpr std::size_t kBlockPairs = kDigestBlock / kPair;

Wide wide(const std::uint64_t (&words)[2]) { return Wide{words[1]} << 64 | words[0]; }

void store(std::uint64_t (&words)[2], Wide value) {
    words[0] = static_cast<std::uint64_t>(value);
    words[1] = static_cast<std::uint64_t>(value >> 64);
}

// Returns a * b modulo 2^127 - 1, fully reduced, for a and b below 2^127.
Wide multiply_modulo_prime(Wide a, Wide b) {
    auto a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    auto b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    Wide low_product = Wide{a0} * b0;
    Wide middle = Wide{a0} * b1 + Wide{a1} * b0;  // each below 2^127: no overflow
    Wide low = low_product + (middle << 64);
    Wide high = Wide{a1} * b1 + (middle >> 64) + (low < low_product);  // a * b = high:low
    // 2^127 is 1 modulo the prime, so 2^128 is 2: fold the bits from 127 up onto the rest.
    Wide folded = (low & kPrime) + (low >> 127) + (high << 1);
    folded = (folded & kPrime) + (folded >> 127);
    return folded >= kPrime ? folded - kPrime : folded;
}

// One Horner step: (value + coefficient) * point, modulo the prime.
Wide horner_step(Wide value, std::uint64_t coefficient, Wide point) {
    value += coefficient;
    if (value >= kPrime) value -= kPrime;
    return multiply_modulo_prime(value, point);
}

// Returns the sum modulo 2^128 of the products of `pairs` pairs of words at `bytes`, each word
// with its key word from `key` added. Two sums, so that each addition waits less on the last.
Wide sum_of_products(const std::uint64_t* key, const char* bytes, std::size_t pairs) {
    Wide even = 0;
    Wide odd = 0;
    std::size_t i = 0;
#pragma GCC unroll 4  // four steps to a count and a test of the loop's
    for (; i + 2 <= pairs; i += 2) {
        const char* at = bytes + i * kPair;
        const std::uint64_t* k = key + 2 * i;
        even += Wide{load_word(at) + k[0]} * (load_word(at + 8) + k[1]);
        odd += Wide{load_word(at + 16) + k[2]} * (load_word(at + 24) + k[3]);
    }
    if (i < pairs)
        even += Wide{load_word(bytes + i * kPair) + key[2 * i]} *
                (load_word(bytes + i * kPair + 8) + key[2 * i + 1]);
    return even + odd;
}

// Adds `pairs` whole pairs at `bytes`, the first being pair number `first` of the listing.
void add_pairs(ListingDigest& digest, const DigestKey& key, std::uint64_t first, const char* bytes,
               std::size_t pairs) {
    Wide block = wide(digest.block);
    Wide blocks = wide(digest.blocks);
    const Wide point = wide(key.point);
    auto in_block = static_cast<std::size_t>(first % kBlockPairs);
    while (pairs != 0) {
        std::size_t now = std::min(pairs, kBlockPairs - in_block);
        block += sum_of_products(key.words + 2 * in_block, bytes, now);
        bytes += now * kPair;
        pairs -= now;
        in_block += now;
        if (in_block == kBlockPairs) {
            blocks = horner_step(blocks, static_cast<std::uint64_t>(block), point);
            blocks = horner_step(blocks, static_cast<std::uint64_t>(block >> 64), point);
            block = 0;
            in_block = 0;
        }
    }
    store(digest.block, block);
    store(digest.blocks, blocks);
}

}  // namespace

DigestKey draw_digest_key() {
    DigestKey key{};
    draw_secret(key.words, kDigestBlockWords);
    draw_secret(key.point, 2);
    key.point[1] &= (std::uint64_t{1} << 62) - 1;
    return key;
}

void add_bytes(ListingDigest& digest, const DigestKey& key, const char* bytes, std::size_t count) {
    // An unfinished pair first, completed from the front of these bytes when they suffice.
    if (std::size_t have = digest.bytes % kPair; have != 0) {
        std::size_t taken = std::min(count, kPair - have);
        std::memcpy(digest.pair + have, bytes, taken);
        digest.bytes += taken;
        bytes += taken;
        count -= taken;
        if (have + taken < kPair) return;
        char pair[kPair];
        std::memcpy(pair, digest.pair, kPair);
        std::memset(digest.pair, 0, kPair);
        add_pairs(digest, key, digest.bytes / kPair - 1, pair, 1);
    }
    std::size_t pairs = count / kPair;
    add_pairs(digest, key, digest.bytes / kPair, bytes, pairs);
    if (std::size_t rest = count % kPair; rest != 0)
        std::memcpy(digest.pair, bytes + pairs * kPair, rest);
    digest.bytes += count;
}

bool same_bytes(const ListingDigest& a, const ListingDigest& b) {
    return a.bytes == b.bytes && a.blocks[0] == b.blocks[0] && a.blocks[1] == b.blocks[1] &&
           a.block[0] == b.block[0] && a.block[1] == b.block[1] &&
           std::memcmp(a.pair, b.pair, sizeof a.pair) == 0;
}

bool same_listing(const ListingDigest& a, const ListingDigest& b) {
    return same_bytes(a, b) && a.nonempty_lines == b.nonempty_lines;
}
