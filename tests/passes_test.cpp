// The three passes in memory: listings and their relabelled text, and the labels' numbering.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "in_memory_run.h"
#include "labelled_listing.h"
#include "padded_text.h"
#include "passes.h"
#include "utf16_strings.h"

namespace {

struct RelabelCase {
    const char* why;
    std::string input;
    std::string output;
};
PRINT_CASE_AS_ITS_REASON(RelabelCase)

const RelabelCase kRelabelCases[] = {
    {"a forward jump", "0100 JMP 0104\n0102 NOP\n0104 RET\n",
     "\tJMP\tL00000\r\n\tNOP\r\nL00000\tRET\r\n"},
    {"labels follow the order of the labelled lines, not of the references",
     "10 CALL 30\n20 JMP 10\n30 RET\n", "L00000\tCALL\tL00001\r\n\tJMP\tL00000\r\nL00001\tRET\r\n"},
    {"a trailing blank is part of the operand, so it names nothing", "10 JMP 20 \n20 NOP\n",
     "\tJMP\t20 \r\n\tNOP\r\n"},
    {"an operand that names no location is kept and the marker never shows", "10 JMP 99\n20 NOP\n",
     "\tJMP\t99\r\n\tNOP\r\n"},
    {"a location on several lines has one label", "X NOP\nX NOP\n30 JMP X\n",
     "L00000\tNOP\r\nL00000\tNOP\r\n\tJMP\tL00000\r\n"},
    {"no reference at all leaves every location column empty", "A B C\nD E\n", "\tB\tC\r\n\tE\r\n"},
    {"empty lines are skipped, CR LF input gives the same output", "\r\n10 JMP 10\r\n\r\n\n",
     "L00000\tJMP\tL00000\r\n"},
    {"an operand of several words can never be a location", "A JMP B C\nB C NOP\nB NOP\n",
     "\tJMP\tB C\r\n\tC\tNOP\r\n\tNOP\r\n"},
    {"a line that starts with a separator has an empty location", "\tJMP X\nX NOP\n",
     "\tJMP\tL00000\r\nL00000\tNOP\r\n"},
    {"an empty location is never named by an operand", " A\n\tB\n", "\tA\r\n\tB\r\n"},
    {"a line without operation keeps its label and TAB", "P\nQ \n   \n1 JMP P\n",
     "L00000\t\r\n\t\r\n\t\r\n\tJMP\tL00000\r\n"},
    {"a labelled location that stands again after other labels keeps its label",
     "1 JMP 2\n2 JMP 3\n3 NOP\n2 NOP\n4 JMP 3\n",
     "\tJMP\tL00000\r\nL00000\tJMP\tL00001\r\nL00001\tNOP\r\nL00000\tNOP\r\n\tJMP\tL00001\r\n"},
    {"a location that stands again unreferenced changes nothing", "A NOP\n1 JMP 2\nA NOP\n2 NOP\n",
     "\tNOP\r\n\tJMP\tL00000\r\n\tNOP\r\nL00000\tNOP\r\n"},
    {"empty lines between labelled lines are not counted as lines",
     "\n\n1 JMP 3\n\r\n2 NOP\n\n\n3 NOP\n\n", "\tJMP\tL00000\r\n\tNOP\r\nL00000\tNOP\r\n"},
    {"a lone word after the label line is labelled at its first line only", "P\nP NOP\nX JMP P\n",
     "L00000\t\r\nL00000\tNOP\r\n\tJMP\tL00000\r\n"},
    // Too long for a batch composed at once, the line is written by the pass a line at a time,
    // its location looked up, as the labelled lines are not all noted.
    {"a labelled location that stands again on a line longer than a batch keeps its label",
     "A JMP A\nA " + std::string(std::size_t{1} << 19, 'x') + " A\n",
     "L00000\tJMP\tL00000\r\nL00000\t" + std::string(std::size_t{1} << 19, 'x') + "\tL00000\r\n"},
    {"Ctrl-Z hides the rest from every pass",
     "1 JMP 2\n\x1a"
     "2 NOP\n",
     "\tJMP\t2\r\n"},
    {"an empty file gives an empty output", "", ""},
    {"a last line without LF is written with CR LF", "1 JMP 1", "L00000\tJMP\tL00000\r\n"},
    {"a byte order mark is no part of the first location, and starts the output",
     "\xEF\xBB\xBF"
     "10 JMP 20\r\n20 JMP 10\r\n",
     "\xEF\xBB\xBF"
     "L00000\tJMP\tL00001\r\nL00001\tJMP\tL00000\r\n"},
    {"a byte order mark anywhere else is ordinary bytes",
     "10 JMP \xEF\xBB\xBF"
     "20\n\xEF\xBB\xBF"
     "20 NOP\n",
     "\tJMP\tL00000\r\nL00000\tNOP\r\n"},
    {"a listing of a byte order mark alone gives the mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
    {"the first two bytes of a mark are ordinary bytes", "\xEF\xBB\n", "\t\r\n"},
    // The mark is the input's very first bytes, before any CR is dropped: after a CR, or with
    // one among them, they are a character of the location, which the operand does not name.
    {"a mark after a CR is ordinary bytes",
     "\r\xEF\xBB\xBF"
     "X JMP X\n",
     "\tJMP\tX\r\n"},
    {"a CR inside the mark's bytes makes them ordinary bytes",
     "\xEF\xBB\r\xBF"
     "X JMP X\n",
     "\tJMP\tX\r\n"},
    {"a CR right after the mark leaves it the mark", "\xEF\xBB\xBF\rX JMP X\n",
     "\xEF\xBB\xBF"
     "L00000\tJMP\tL00000\r\n"},
    // The same listing as UTF-16 reads as the same text after its own mark: written back, it
    // reads as UTF-8 as the UTF-8 listing's output does.
    {"a UTF-16 mark again after a CR is a character, as in UTF-8",
     utf16_listing("\r\xEF\xBB\xBF"
                   "X JMP X\n",
                   false),
     utf16_listing("\tJMP\tX\r\n", false)},
};

class RelabelListing : public testing::TestWithParam<RelabelCase> {};

TEST_P(RelabelListing, WritesTheExpectedListing) {
    const RelabelCase& c = GetParam();
    EXPECT_EQ(relabel_in_memory(c.input), c.output);
    EXPECT_EQ(relabel_in_memory(c.input, 1, 1), c.output) << "with one-byte reads";
    EXPECT_EQ(relabel_in_memory(c.input, 2), c.output) << "with two-byte reads";
}

INSTANTIATE_TEST_SUITE_P(Cases, RelabelListing, testing::ValuesIn(kRelabelCases),
                         case_name<RelabelCase>);

// The table's secret decides where names sit, never what is written: labels follow file order.
TEST(RelabelListing, OutputDoesNotDependOnTheHashSecret) {
    const HashSecret secrets[] = {
        {{0, 0, 0, 0}},
        {{~0ull, ~0ull, ~0ull, ~0ull}},
        {{0x0123456789ABCDEF, 0xFEDCBA9876543210, 0x1111, 0x8000000000000000}},
        {{0x9E3779B97F4A7C15, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9, 42}}};
    std::string listing;
    for (int i = 0; i < 3000; ++i) {  // enough names that the table grows and shrinks
        std::string name = std::to_string(i * 7919 % 3001);
        std::string target = i % 4 ? std::to_string(i * 31 % 3001) : std::string(20, 'x') + name;
        listing.append(name).append(" JMP ").append(target).append("\n");
    }
    for (const RelabelCase& c : kRelabelCases)
        if (c.input.find('\x1a') == std::string::npos) listing += c.input + "\n";
    std::string expected = relabel_in_memory(listing);
    ASSERT_NE(expected.find("L00999"), std::string::npos);
    for (const HashSecret& secret : secrets) {
        EXPECT_TRUE(relabel_in_memory(listing, kUnlimited, kReadBlock, &secret) == expected)
            << secret.words[0];
    }
}

TEST(RelabelListing, FiveDigitsForTheFirstHundredThousandLabelsThenMore) {
    std::string output = relabel_in_memory(self_referencing_lines(100'002));
    EXPECT_EQ(output.substr(0, 19), "L00000\tJMP\tL00000\r\n");
    EXPECT_NE(output.find(
                  "\r\nL99999\tJMP\tL99999\r\nL100000\tJMP\tL100000\r\nL100001\tJMP\tL100001\r\n"),
              std::string::npos);
    EXPECT_TRUE(output == self_referencing_output(100'002));
}

// Labelled lines far apart, and the same listing with one labelled location standing again
// at its end, which makes the rewriting pass look every location up.
TEST(RelabelListing, LabelsLinesFarApart) {
    std::string input;
    std::string expected;
    int label = 0;
    for (int gap : {0, 1, 127, 128, 200, 20'000, 3}) {
        for (int i = 0; i < gap; ++i) {
            input += "- NOP\n";
            expected += "\tNOP\r\n";
        }
        std::string name = "N" + std::to_string(gap);
        input.append(name).append(" JMP ").append(name).append("\n");
        char text[16];
        std::snprintf(text, sizeof text, "L%05d", label++);
        expected += std::string(text) + "\tJMP\t" + text + "\r\n";
    }
    EXPECT_TRUE(relabel_in_memory(input) == expected);
    EXPECT_TRUE(relabel_in_memory(input + "N128 NOP\n") == expected + "L00003\tNOP\r\n");
}

// Thousands of operands that name nothing make the numbering pass move the few labelled
// names into a smaller table; where the labels were given must survive that move.
TEST(RelabelListing, LabelledLinesSurviveTheTableShrinking) {
    std::string input = "A JMP B\n";
    std::string expected = "\tJMP\tL00000\r\n";
    for (int i = 0; i < 5000; ++i) {
        input.append("- JMP X").append(std::to_string(i)).append("\n");
        expected.append("\tJMP\tX").append(std::to_string(i)).append("\r\n");
    }
    input += "B NOP\n";
    expected += "L00000\tNOP\r\n";
    EXPECT_TRUE(relabel_in_memory(input) == expected);
}

// A run's passes called one by one, as relabel_listing calls them, for tests that look between
// them or give the rewriting pass a source or sink of their own.
struct PassByPass {
    DigestKey key = draw_digest_key();
    LabelTable table;
    LineReader reader;
};

// Runs the collecting pass over `input`, read from memory.
void collect_in_memory(PassByPass& run, std::string_view input) {
    MemoryBytes bytes{input};
    open_reader(run.reader, memory_source(bytes), run.key, nullptr);
    collect_operands(run.reader, run.table);
}

// Runs the numbering pass over `input`, read from memory.
void number_in_memory(PassByPass& run, std::string_view input) {
    MemoryBytes bytes{input};
    open_reader(run.reader, memory_source(bytes), run.key, nullptr);
    number_locations(run.reader, run.table);
}

// The collecting pass keeps a secret the table was given (tests and the benchmark of crafted
// names need theirs to hold) and hashes with it from the first name on.
TEST(CollectOperands, KeepsTheSecretTheTableWasGiven) {
    const HashSecret secret{{1, 2, 3, 4}};
    PassByPass run;
    use_hash_secret(run.table, secret);
    collect_in_memory(run, "A JMP B\nB NOP\n");
    EXPECT_EQ(run.table.generation, 1u) << "no other secret drawn";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.table.secret.words[i], secret.words[i]);
}

// Operands crafted against the secret the table was given make it draw another while the
// collecting pass inserts them: the names hashed before that, in the batch being inserted and
// in those hashed ahead of it, are hashed again, so every one is found under the new secret.
TEST(CollectOperands, NamesHashedBeforeTheTableDrewAnotherSecretAreFound) {
    const HashSecret known{{0x243F6A8885A308D3, 0x13198A2E03707344, 0xA4093822299F31D0, 7}};
    PassByPass run;
    use_hash_secret(run.table, known);
    std::vector<PaddedText> crafted;
    std::string input;
    for (std::uint64_t i = 0; crafted.size() < 3000; ++i) {
        PaddedText name("N" + std::to_string(i));
        if ((hash_name(run.table, name.view()).hash & 1023) != 0) continue;
        input.append("- JMP ").append(name.view()).append("\n");
        crafted.push_back(std::move(name));
    }
    collect_in_memory(run, input);
    ASSERT_GE(run.table.rebuilds, 1u);
    EXPECT_EQ(run.table.entries, crafted.size());
    std::size_t missing = 0;
    for (const PaddedText& name : crafted)
        missing += find_name(run.table, hash_name(run.table, name.view())) == nullptr;
    EXPECT_EQ(missing, 0u);
}

// The numbering pass leaves only the labelled names, so the rewriting pass looks names up in a
// table no larger than the labels need.
TEST(NumberLocations, LeavesOnlyTheLabelledNames) {
    std::string input = "A JMP B\nB NOP\n";
    for (int i = 0; i < 5000; ++i) input.append("- JMP X").append(std::to_string(i)).append("\n");
    PassByPass run;
    LabelTable& table = run.table;
    collect_in_memory(run, input);
    ASSERT_EQ(table.entries, 5001u);
    std::size_t slots_before = table.slots.size();
    number_in_memory(run, input);
    EXPECT_EQ(table.entries, 1u);
    EXPECT_LT(table.slots.size(), slots_before);
    EXPECT_EQ(label_of(table, hash_name(table, PaddedText("B").view())), 0);
}

// Read by the pass's own thread or ahead of it, the input is read no further than the batches
// in flight once the output is lost, and the reader is left without its hooks.
TEST(RelabelListing, RewritingStopsWhenTheOutputFails) {
    std::string input = self_referencing_lines(100'000);
    for (bool reads_end_soon : {false, true}) {
        PassByPass run;
        LineReader& reader = run.reader;
        collect_in_memory(run, input);
        MemoryFile full{"", 0, {}};
        OutputWriter writer;
        open_writer(writer, memory_sink(full), 64);
        MemoryBytes again{.bytes = input, .reads_end_soon = reads_end_soon};
        open_reader(reader, memory_source(again), run.key, nullptr, 64);
        EXPECT_FALSE(rewrite_listing(reader, run.table, writer));
        EXPECT_LT(again.taken, input.size() / 2) << "no need to read on once the output is lost";
        EXPECT_EQ(reader.hooks.before_read, nullptr)
            << "the reader no longer writes the writer out";
        EXPECT_EQ(reader.hooks.release_lines, nullptr) << "nobody waits for the lines any more";
    }
}

// Whenever the rewriting pass waits for the input, every line it finished is in the output:
// the input's second part is handed out only once the output holds the lines of the first (or
// after a few seconds, and the test fails). Two ways to wait: the pass reads itself (a pipe);
// a helper reads ahead and the pass sleeps while the helper's read waits. Which thread makes
// that read is up to the two threads: a run where the pass's thread made it is run again.
// (When the pass's thread reads beside a helper, it calls the same hook before each read as
// when it reads alone.)
TEST(RelabelListing, FinishedLinesAreOutBeforeTheRewritingWaitsForInput) {
    struct Shared {
        std::string_view input;
        std::size_t first_part;
        std::size_t first_output;
        bool wait_on_pass_thread;  // which thread's read of the second part waits for the output
        std::thread::id pass_thread = std::this_thread::get_id();
        std::size_t handed = 0;               // on the reading thread only
        std::atomic<std::size_t> written{0};  // what the sink holds, for the reading thread
        std::string file;                     // on the writing thread only
        std::atomic<bool> waited = false;     // the read of the second part waited
        std::atomic<bool> waited_in_vain = false;
    };
    auto read = [](void* context, char* into, std::size_t capacity) -> std::ptrdiff_t {
        auto& shared = *static_cast<Shared*>(context);
        bool on_pass_thread = std::this_thread::get_id() == shared.pass_thread;
        if (shared.handed == shared.first_part && on_pass_thread == shared.wait_on_pass_thread) {
            shared.waited = true;
            auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (shared.written.load() < shared.first_output) {
                if (std::chrono::steady_clock::now() > give_up) {
                    shared.waited_in_vain = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::size_t end =
            shared.handed < shared.first_part ? shared.first_part : shared.input.size();
        std::size_t count = std::min(capacity, end - shared.handed);
        std::copy_n(shared.input.data() + shared.handed, count, into);
        shared.handed += count;
        return static_cast<std::ptrdiff_t>(count);
    };
    auto write = [](void* context, const char* bytes, std::size_t count, std::size_t* written) {
        auto& shared = *static_cast<Shared*>(context);
        shared.file.append(bytes, count);
        shared.written.store(shared.file.size());
        *written = count;
        return true;
    };
    // A long first part leaves the helper ahead, so that its read is the one that waits.
    struct Way {
        const char* name;
        bool reads_end_soon;
        bool wait_on_pass_thread;
        int first_lines;
    };
    for (Way way : {Way{"the pass reading", false, true, 3000},
                    Way{"the helper reading", true, false, 20'000}}) {
        const std::string input = self_referencing_lines(2 * way.first_lines);
        const std::string output = self_referencing_output(2 * way.first_lines);
        const std::size_t first_part = self_referencing_lines(way.first_lines).size();
        const std::size_t first_output = self_referencing_output(way.first_lines).size();
        bool waited = false;
        for (int attempt = 0; attempt < 200 && !waited; ++attempt) {
            PassByPass run;
            collect_in_memory(run, input);
            number_in_memory(run, input);
            Shared shared{input,
                          first_part,
                          first_output,
                          way.wait_on_pass_thread,
                          std::this_thread::get_id(),
                          0,
                          {0},
                          {},
                          {false},
                          {false}};
            ByteSource source;
            source.read = read;
            source.context = &shared;
            source.reads_end_soon = way.reads_end_soon;
            ByteSink sink;
            sink.write = write;
            sink.context = &shared;
            OutputWriter writer;
            open_writer(writer, sink);  // a block far larger than the output
            open_reader(run.reader, source, run.key, nullptr);
            EXPECT_TRUE(rewrite_listing(run.reader, run.table, writer));
            EXPECT_TRUE(shared.file == output) << way.name;
            EXPECT_FALSE(shared.waited_in_vain)
                << "the pass waited with lines not written out, " << way.name;
            waited = shared.waited;
        }
        EXPECT_TRUE(waited) << "no run where the read that waits was made by " << way.name;
    }
}

}  // namespace
