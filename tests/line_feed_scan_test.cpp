// Finding the LFs of a buffer one after another, held to a plain search: lines of every length
// around the 32-byte blocks and past the length where memchr runs ahead, ends cut anywhere.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "line_feed_scan.h"

namespace {

// Every LF of [from, end) of `text`, then `end`, as a scan should give them.
std::vector<std::size_t> plain_line_feeds(const std::string& text, std::size_t from,
                                          std::size_t end) {
    std::vector<std::size_t> found;
    for (std::size_t i = from; i < end; ++i)
        if (text[i] == '\n') found.push_back(i);
    found.push_back(end);
    return found;
}

std::vector<std::size_t> scanned_line_feeds(const std::string& text, std::size_t from,
                                            std::size_t end) {
    LineFeedScan scan = start_line_feed_scan(text.data(), from, end);
    auto next = [&] { return static_cast<std::size_t>(next_line_feed(scan) - text.data()); };
    std::vector<std::size_t> found;
    do found.push_back(next());
    while (found.back() != end && found.size() <= text.size());
    // At its end a scan stays there.
    EXPECT_EQ(next(), end);
    return found;
}

// `text` with LFs after it, where the scan may read but must find nothing.
std::string padded(const std::string& text) { return text + std::string(kReadAhead, '\n'); }

TEST(LineFeedScan, FindsEveryLineFeedBeforeItsEnd) {
    // Lines of one length each, from none to well past the length where memchr takes over.
    for (std::size_t length : {0u, 1u, 15u, 30u, 31u, 32u, 33u, 63u, 64u, 65u, 96u, 97u, 200u}) {
        std::string text;
        for (int line = 0; line < 5; ++line) text += std::string(length, 'x') + '\n';
        std::string buffer = padded(text);
        for (std::size_t end = 0; end <= text.size(); ++end) {
            for (std::size_t from : {std::size_t{0}, end / 3, end}) {
                ASSERT_EQ(scanned_line_feeds(buffer, from, end),
                          plain_line_feeds(buffer, from, end))
                    << "lines of " << length << ", from " << from << " to " << end;
            }
        }
    }
    // Lines of mixed lengths, LF bytes next to others that differ in one bit.
    std::mt19937 random(3);
    const char bytes[] = {'\n', '\x0b', '\x8a', '\x0a', 'a', '\r', '\0'};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        while (text.size() < 600) {
            std::size_t length = random() % 4 == 0 ? random() % 300 : random() % 40;
            for (std::size_t i = 0; i < length; ++i) text += bytes[1 + random() % 6];
            text += bytes[random() % 3 == 0 ? 0 : random() % 7];
        }
        std::string buffer = padded(text);
        std::size_t end = random() % (text.size() + 1);
        std::size_t from = random() % (end + 1);
        ASSERT_EQ(scanned_line_feeds(buffer, from, end), plain_line_feeds(buffer, from, end))
            << round;
    }
}

// Runs of LFs fill whole chunks, first halves included: none of them is taken for part of a
// long line and passed over, wherever the scan starts and ends.
TEST(LineFeedScan, FindsEveryLineFeedOfALongRun) {
    const std::string text = std::string(70, 'x') + std::string(200, '\n') + "y\n";
    const std::string buffer = padded(text);
    for (std::size_t end = 0; end <= text.size(); end += 7) {
        for (std::size_t from = 0; from <= end; from += 5) {
            ASSERT_EQ(scanned_line_feeds(buffer, from, end), plain_line_feeds(buffer, from, end))
                << "from " << from << " to " << end;
        }
    }
}

}  // namespace
