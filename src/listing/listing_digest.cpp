#include "listing_digest.h"

#include "byte_words.h"

namespace {

void add_word(ListingDigest& digest, std::uint64_t word) {
    digest.sum += word;
    digest.sum_of_sums += digest.sum;
}

}  // namespace

void add_bytes(ListingDigest& digest, const char* bytes, std::size_t count) {
    auto add_byte = [&](char byte) {
        digest.partial |= std::uint64_t{static_cast<unsigned char>(byte)} << 8 * (digest.bytes % 8);
        if (++digest.bytes % 8 == 0) {
            add_word(digest, digest.partial);
            digest.partial = 0;
        }
    };
    std::size_t i = 0;
    for (; i < count && digest.bytes % 8 != 0; ++i) add_byte(bytes[i]);  // an unfinished word
    // Whole words, four at a time: the same sums as one word at a time, with a short chain of
    // additions from one group to the next, so the check costs little beside the read.
    std::uint64_t sum = digest.sum;
    std::uint64_t sum_of_sums = digest.sum_of_sums;
    std::size_t words_from = i;
    for (; i + 32 <= count; i += 32) {
        std::uint64_t w0 = load_word(bytes + i), w1 = load_word(bytes + i + 8);
        std::uint64_t w2 = load_word(bytes + i + 16), w3 = load_word(bytes + i + 24);
        sum_of_sums += 4 * sum + 4 * w0 + 3 * w1 + 2 * w2 + w3;
        sum += (w0 + w1) + (w2 + w3);
    }
    for (; i + 8 <= count; i += 8) {
        sum += load_word(bytes + i);
        sum_of_sums += sum;
    }
    digest.sum = sum;
    digest.sum_of_sums = sum_of_sums;
    digest.bytes += i - words_from;
    for (; i < count; ++i) add_byte(bytes[i]);
}

bool same_listing(const ListingDigest& a, const ListingDigest& b) {
    return a.bytes == b.bytes && a.nonempty_lines == b.nonempty_lines && a.sum == b.sum &&
           a.sum_of_sums == b.sum_of_sums && a.partial == b.partial;
}
