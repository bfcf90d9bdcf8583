// The whole run in memory: each later pass reads what the listing holds when it is opened
// again, and must be checked against the first, however it differs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "case_name.h"
#include "in_memory_run.h"
#include "invisible_edits.h"
#include "labelled_listing.h"
#include "memory_streams.h"
#include "relabel_listing.h"
#include "utf16_strings.h"

namespace {

// What one pass finds: the listing's bytes, or a listing that cannot be opened, and how many
// bytes it reads before every read fails.
struct PassInput {
    std::optional<std::string> bytes;
    std::size_t fail_after = kUnlimited;
};

const PassInput kSame{kListing};
const PassInput kMissing{std::nullopt};
const PassInput kUnreadable{kListing, 0};

struct RunCase {
    const char* why;
    PassInput passes[3];
    RunEnd end;
    std::string written;
    std::size_t room = kUnlimited;  // what the output takes before it is full
};
PRINT_CASE_AS_ITS_REASON(RunCase)

const std::string kByteChanged = "0100 JMP 0104\n0102 NOP\n0104 REX\n";
const std::string kLineAdded = kListing + "0106 JMP 0100\n";
const std::string kLineRemoved = "0100 JMP 0104\n0102 NOP\n";
const InvisibleEdit& kEdit = kInvisibleEdits[0];
const PassInput kUtf16Le{utf16_listing(kListing, false)};
const PassInput kUtf16Be{utf16_listing(kListing, true)};
const PassInput kUtf8Marked{"\xEF\xBB\xBF" + kListing};  // the same text as kUtf16Le
// An odd last byte, which the last line's operand ends with.
const PassInput kOddByte{utf16_listing("0100 JMP 0104\n0102 NOP\n0104 DW 1", false) + "\x7F"};

const RunCase kRunCases[] = {
    {"each pass looks for the mark afresh: a CR before it in the first two, none in the third",
     {{"\r\xEF\xBB\xBFX JMP X\n"}, {"\r\xEF\xBB\xBFX JMP X\n"}, {"\xEF\xBB\xBFX JMP X\n\r"}},
     RunEnd::Changed,
     "\xEF\xBB\xBF\tJMP\tX\r\n"},
    {"the same listing three times is relabelled",
     {kSame, kSame, kSame},
     RunEnd::Done,
     kRelabelled},
    {"a byte changed before the second pass, nothing written",
     {kSame, {kByteChanged}, kSame},
     RunEnd::Changed,
     ""},
    {"a line added before the second pass", {kSame, {kLineAdded}, kSame}, RunEnd::Changed, ""},
    {"a line removed before the second pass", {kSame, {kLineRemoved}, kSame}, RunEnd::Changed, ""},
    {"an edit that cancels in sums before the second pass",
     {{kEdit.before}, {kEdit.after}, {kEdit.before}},
     RunEnd::Changed,
     ""},
    {"a byte changed before the third pass shows at its end, after every line",
     {kSame, kSame, {kByteChanged}},
     RunEnd::Changed,
     "\tJMP\tL00000\r\n\tNOP\r\nL00000\tREX\r\n"},
    {"an edit that cancels in sums before the third pass shows at its end",
     {{kEdit.before}, {kEdit.before}, {kEdit.after}},
     RunEnd::Changed,
     "\tJMP\texit\r\nL00000\tRET\r\n\tNOP\r\n\tNOP\r\nL00001\tNOP\r\n\tJMP\tLoop\r\n"},
    {"a longer listing before the third pass shows at the read that goes past its end",
     {kSame, kSame, {kLineAdded}},
     RunEnd::Changed,
     "\tJMP\tL00000\r\n\tNOP\r\n"},
    {"more lines in fewer bytes before the third pass stop at the first extra line",
     {kSame, kSame, {"0100 JMP 0104\n0102 NOP\n0104\nRE\n"}},
     RunEnd::Changed,
     "\tJMP\tL00000\r\n\tNOP\r\nL00000\t\r\n"},
    {"a listing cut inside its last line before the third pass keeps the whole lines only",
     {kSame, kSame, {"0100 JMP 0104\n0102 NOP\n0104 RE"}},
     RunEnd::Changed,
     "\tJMP\tL00000\r\n\tNOP\r\n"},
    {"a Ctrl-Z inside the last line before the third pass keeps the whole lines only",
     {kSame, kSame, {"0100 JMP 0104\n0102 NOP\n0104 RE\x1aT\n"}},
     RunEnd::Changed,
     "\tJMP\tL00000\r\n\tNOP\r\n"},
    {"a UTF-16 listing cut inside a character of its last line before the third pass",
     {kUtf16Le, kUtf16Le, {utf16_listing(kListing, false).substr(0, 2 + 2 * 30 + 1)}},
     RunEnd::Changed,
     utf16_listing("\tJMP\tL00000\r\n\tNOP\r\n", false)},
    {"a line removed before the third pass ends it short",
     {kSame, kSame, {kLineRemoved}},
     RunEnd::Changed,
     "\tJMP\tL00000\r\n\tNOP\r\n"},
    {"the listing gone before the second pass", {kSame, kMissing, kSame}, RunEnd::CannotReopen, ""},
    {"the listing gone before the third pass", {kSame, kSame, kMissing}, RunEnd::CannotReopen, ""},
    {"a read error in the first pass", {kUnreadable, kSame, kSame}, RunEnd::ReadFailed, ""},
    {"a read error in the second pass", {kSame, kUnreadable, kSame}, RunEnd::ReadFailed, ""},
    {"a read error in the third pass", {kSame, kSame, kUnreadable}, RunEnd::ReadFailed, ""},
    {"a read error after the first line of the third pass is no end: that line stays",
     {kSame, kSame, {kListing, 14}},
     RunEnd::ReadFailed,
     "\tJMP\tL00000\r\n"},
    {"a read error inside the second line of the third pass keeps the first line, not the part",
     {kSame, kSame, {kListing, 20}},
     RunEnd::ReadFailed,
     "\tJMP\tL00000\r\n"},
    {"a read error inside the first line of the third pass writes nothing",
     {kSame, kSame, {kListing, 5}},
     RunEnd::ReadFailed,
     ""},
    {"a read error inside a UTF-16 line keeps the UTF-16 of the whole lines before it",
     {kUtf16Le, kUtf16Le, {utf16_listing(kListing, false), 40}},
     RunEnd::ReadFailed,
     utf16_listing("\tJMP\tL00000\r\n", false)},
    {"an output that takes nothing", {kSame, kSame, kSame}, RunEnd::WriteFailed, "", 0},
    {"a UTF-16LE listing is written back as UTF-16LE",
     {kUtf16Le, kUtf16Le, kUtf16Le},
     RunEnd::Done,
     utf16_listing(kRelabelled, false)},
    {"a UTF-16BE listing is written back as UTF-16BE",
     {kUtf16Be, kUtf16Be, kUtf16Be},
     RunEnd::Done,
     utf16_listing(kRelabelled, true)},
    {"an odd last byte stays last, after the line it ends",
     {kOddByte, kOddByte, kOddByte},
     RunEnd::Done,
     utf16_listing("\tJMP\tL00000\r\n\tNOP\r\nL00000\tDW\t1\r\n", false) + "\x7F"},
    {"a UTF-16 listing saved as UTF-8, the same text, before the second pass",
     {kUtf16Le, kUtf8Marked, kUtf8Marked},
     RunEnd::Changed,
     ""},
    {"a UTF-16 listing saved as UTF-8, the same text, before the third pass",
     {kUtf16Le, kUtf16Le, kUtf8Marked},
     RunEnd::Changed,
     ""},
    {"a UTF-8 listing saved as UTF-16, the same text, before the second pass",
     {kUtf8Marked, kUtf16Le, kUtf16Le},
     RunEnd::Changed,
     ""},
    {"UTF-16LE saved as UTF-16BE before the third pass",
     {kUtf16Le, kUtf16Le, kUtf16Be},
     RunEnd::Changed,
     ""},
    {"a UTF-16 output that fills up keeps the UTF-16 of whole lines",
     {kUtf16Le, kUtf16Le, kUtf16Le},
     RunEnd::WriteFailed,
     utf16_listing("\tJMP\tL00000\r\n", false),
     39},
};

// Runs the passes over what each finds, in several reads a pass, so that a check in the
// middle can stop it, into an output that takes `room` bytes.
InMemoryRun run_passes(const PassInput (&passes)[3], std::size_t room = kUnlimited) {
    auto pass_bytes = [&](int pass) -> std::optional<MemoryBytes> {
        const PassInput& found = passes[pass];
        if (!found.bytes) return std::nullopt;
        return MemoryBytes{
            .bytes = *found.bytes, .most_per_read = 5, .fail_after = found.fail_after};
    };
    return run_in_memory(pass_bytes, {.block = 16, .writer_block = 8, .room = room});
}

class RelabelRun : public testing::TestWithParam<RunCase> {};

TEST_P(RelabelRun, EndsAsTheListingInEachPassSays) {
    const RunCase& c = GetParam();
    InMemoryRun run = run_passes(c.passes, c.room);
    EXPECT_EQ(run.end, c.end);
    EXPECT_EQ(run.written, c.written);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelabelRun, testing::ValuesIn(kRunCases), case_name<RunCase>);

// A changed listing is reported with what differed, whichever pass saw it and however the
// reader stopped: at a byte too many, at a line too many, or at the end.
TEST(RelabelRun, SaysWhatChanged) {
    const std::string eight_bytes_two_lines = "A B\nC D\n";
    const std::string eight_bytes_one_line = "A B C D\n";
    struct Row {
        PassInput passes[3];
        ListingChange change;
    };
    const Row rows[] = {
        {{kSame, kSame, kSame}, ListingChange::None},
        {{kSame, {kByteChanged}, kSame}, ListingChange::OtherBytes},
        {{kSame, {kLineAdded}, kSame}, ListingChange::Longer},
        {{kSame, kSame, {kLineAdded}}, ListingChange::Longer},
        {{kSame, {kLineRemoved}, kSame}, ListingChange::Shorter},
        {{kSame, kSame, {"0100 JMP 0104\n0102 NOP\n0104\nRE\n"}}, ListingChange::MoreLines},
        {{{eight_bytes_two_lines}, {eight_bytes_one_line}, kSame}, ListingChange::FewerLines},
        // Ended inside the last line, or in another last line without LF.
        {{kSame, kSame, {"0100 JMP 0104\n0102 NOP\n0104 RE"}}, ListingChange::Shorter},
        {{{"A B\nC D"}, {"A B\nC E"}, {"A B\nC D"}}, ListingChange::OtherBytes},
        {{{"A B\nC D"}, {"A B\nC D"}, {"A B\nC E"}}, ListingChange::OtherBytes},
    };
    for (const Row& row : rows) {
        InMemoryRun run = run_passes(row.passes);
        EXPECT_EQ(run.end, row.change == ListingChange::None ? RunEnd::Done : RunEnd::Changed);
        EXPECT_EQ(run.change, row.change) << static_cast<int>(row.change);
    }
}

// A listing whose CRs end no line and that has no LF at all (old Mac line ends) reads as one
// line, as text rules have it; the run says so, however the reads cut it, for UTF-16 too. A
// stray CR in a listing with LFs, or CR LF ends cut between two reads, is nothing to tell.
TEST(RelabelRun, NotesAListingOfCarriageReturnsWithoutALineFeed) {
    struct Row {
        std::string listing;
        bool carriage_returns_only;
    };
    const Row rows[] = {
        {"0100 JMP 0104\r0102 NOP\r0104 RET\r", true},
        {"0100 JMP 0104\r0102 NOP\r0104 RET", true},
        {"A B\r\x1a\n", true},  // the LF after a Ctrl-Z is never read
        {"0100 JMP 0104\r\n0102 NOP\r\n", false},
        {"0100 JMP 0104\n0102 NOP\r0104 RET\r", false},
        {"0100 JMP 0104\r0102 NOP\r0104 RET\n", false},  // the LF in the last read
        {"0100 JMP 0104", false},
        {"", false},
        {"\r\r", false},  // no line at all: nothing was read as one
    };
    for (const Row& row : rows) {
        for (std::size_t most : {std::size_t{1}, std::size_t{5}, kUnlimited}) {
            auto pass_bytes = [&](int) {
                return std::optional<MemoryBytes>{{.bytes = row.listing, .most_per_read = most}};
            };
            InMemoryRun run = run_in_memory(pass_bytes, {.block = 16});
            EXPECT_EQ(run.end, RunEnd::Done);
            EXPECT_EQ(run.carriage_returns_only, row.carriage_returns_only)
                << row.listing << ", reads of " << most;
        }
        const std::string utf16 = utf16_listing(row.listing, false);
        auto utf16_bytes = [&](int) { return std::optional<MemoryBytes>{{.bytes = utf16}}; };
        EXPECT_EQ(run_in_memory(utf16_bytes).carriage_returns_only, row.carriage_returns_only)
            << row.listing << " as UTF-16";
    }
}

}  // namespace
