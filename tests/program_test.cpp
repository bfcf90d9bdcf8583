// The program as a user meets it: each row gives the arguments, what is typed, the files
// before, and what must be printed, the exit status and the files after.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "case_name.h"
#include "dialogue.h"
#include "labelled_listing.h"
#include "run_program.h"
#include "utf16_strings.h"

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::optional<std::string>>;  // nullopt: must not exist

// What standard error must look like after a run that printed `printed`: nothing after a
// success; after a failure, one line that names the file and says why, "relabel: NAME: "
// and the system's words, which differ between systems and languages. Returns `error` when
// it has that shape, else what the line should start with.
std::string explanation_shape(const std::string& printed, const std::string& error) {
    for (std::string failure : {cant_open(""), cant_create(""), cant_read(""), cant_write("")}) {
        failure.resize(failure.size() - 2);  // the words before the name
        std::size_t at = printed.rfind(failure);
        if (at == std::string::npos || !printed.ends_with("\r\n")) continue;
        std::string name = printed.substr(at + failure.size());
        name.resize(name.size() - 2);
        std::string start = "relabel: " + name + ": ";
        bool one_line = error.find("\r\n") == error.size() - 2;
        if (error.starts_with(start) && error.size() > start.size() + 2 && one_line) return error;
        return start + "(the system's words)\r\n";
    }
    return "";
}

struct ProgramCase {
    const char* why;
    std::vector<std::string> arguments;
    std::string typed;
    Files before;
    std::string printed;
    int status;
    Files after;
    void (*prepare)(const fs::path& directory) = nullptr;
    std::string refused =
        {};  // standard error's lines for names asked for again, before any failure's
};
PRINT_CASE_AS_ITS_REASON(ProgramCase)

void make_subdirectory(const fs::path& directory) { fs::create_directory(directory / "sub"); }
#ifndef _WIN32
void link_to_input(const fs::path& directory) {
    fs::create_symlink("in.lst", directory / "link.lst");
}
#endif
void hard_link_to_input(const fs::path& directory) {
    fs::create_hard_link(directory / "in.lst", directory / "hard.lst");
}

// Rows keep the layout of a table: arguments, typed input and files before on a line, then
// what is printed, the status and the files after.
// clang-format off
const ProgramCase kProgramCases[] = {
    {"no arguments: both names are asked for",
     {}, "in.lst\nout.lst\n\n", {{"in.lst", kListing}},
     kGiveInput + kGiveOutput + kDone, 0, {{"out.lst", kRelabelled}}},
    {"one argument names the input, the output is asked for",
     {"in.lst"}, "out.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kDone, 0, {{"out.lst", kRelabelled}}},
    {"two arguments: nothing is asked but the closing Enter",
     {"in.lst", "out.lst"}, "\n", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0,
     {{"out.lst", kRelabelled}, {"in.lst", kListing}}},
    {"standard input at its end ends the closing pause at once",
     {"in.lst", "out.lst"}, "", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0, {{"out.lst", kRelabelled}}},
    {"a third argument changes nothing",
     {"in.lst", "out.lst", "extra"}, "\n", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0,
     {{"out.lst", kRelabelled}, {"extra", std::nullopt}}},
    {"an output name equal to the input is refused, typed or given, until it differs",
     {"a.lst", "a.lst"}, "a.lst\nb.lst\n\n", {{"a.lst", kListing}},
     input_file("a.lst") + kGiveOutput + kGiveOutput + kDone, 0,
     {{"a.lst", kListing}, {"b.lst", kRelabelled}}, nullptr, the_input("a.lst") + the_input("a.lst")},
    {"another spelling of the input's path is the input",
     {"in.lst", "./in.lst"}, "out.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kDone, 0, {{"in.lst", kListing}, {"out.lst", kRelabelled}},
     nullptr, the_input("./in.lst")},
    {"a typed other spelling of the input is asked again",
     {"in.lst"}, "./in.lst\nout.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kGiveOutput + kDone, 0,
     {{"in.lst", kListing}, {"out.lst", kRelabelled}}, nullptr, the_input("./in.lst")},
    {"a hard link to the input is the input",
     {"in.lst", "hard.lst"}, "out.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kDone, 0,
     {{"in.lst", kListing}, {"hard.lst", kListing}, {"out.lst", kRelabelled}}, hard_link_to_input,
     the_input("hard.lst")},
    {"a missing input: status 1 and no output file",
     {"x", "out.lst"}, "", {},
     input_file("x") + cant_open("x"), 1, {{"out.lst", std::nullopt}}},
    {"an empty typed input name can't be opened",
     {}, "", {}, kGiveInput + cant_open(""), 1, {}},
    {"a directory is no input",
     {"sub", "out.lst"}, "", {}, input_file("sub") + cant_open("sub"), 1,
     {{"out.lst", std::nullopt}}, make_subdirectory},
    {"an empty output name can't be created",
     {"in.lst"}, "\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + cant_create(""), 2, {{"in.lst", kListing}}},
    {"an empty first argument is shown as the input's name, which can't be opened",
     {"", "out.lst"}, "", {{"in.lst", kListing}}, input_file("") + cant_open(""), 1,
     {{"out.lst", std::nullopt}}},
    {"an empty second argument is shown as the output's name, which can't be created",
     {"in.lst", ""}, "", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("") + cant_create(""), 2, {{"in.lst", kListing}}},
    {"standard input ending before the output name gives an empty name",
     {"in.lst"}, "", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + cant_create(""), 2, {}},
    {"a directory is no output",
     {"in.lst", "sub"}, "", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("sub") + cant_create("sub"), 2, {}, make_subdirectory},
    {"an output in a missing directory",
     {"in.lst", "none/out.lst"}, "", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("none/out.lst") + cant_create("none/out.lst"), 2, {}},
    {"a longer existing output is cut to the new length",
     {"in.lst", "out.lst"}, "\n", {{"in.lst", kListing}, {"out.lst", std::string(10000, 'x')}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0, {{"out.lst", kRelabelled}}},
    {"typed names keep their blanks and lose their CRs",
     {}, " in.lst\r\n out .lst \r\n\r\n", {{" in.lst", kListing}},
     kGiveInput + kGiveOutput + kDone, 0, {{" out .lst ", kRelabelled}}},
    {"Ctrl-Z ends the typed input for the rest of the run",
     {"in.lst"}, "o\x1aut.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kDone, 0, {{"o", kRelabelled}, {"out.lst", std::nullopt}}},
    {"an input with CR LF line ends and a Ctrl-Z reads as text",
     {"in.lst", "out.lst"}, "", {{"in.lst", "0100 JMP 0104\r\n0102 NOP\r\n0104 RET\r\n\x1aX Y Z\r\n"}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0, {{"out.lst", kRelabelled}}},
    {"lines without an operation keep their label and TAB",
     {"in.lst", "out.lst"}, "", {{"in.lst", "P\nQ \n   \n1 JMP P\n"}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0,
     {{"out.lst", "L00000\t\r\n\t\r\n\t\r\n\tJMP\tL00000\r\n"}}},
    {"labels go on past L99999 with more digits",
     {"in.lst", "out.lst"}, "", {{"in.lst", self_referencing_lines(100'002)}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0,
     {{"out.lst", self_referencing_output(100'002)}}},
    {"a byte order mark at the start stays at the start, out of the first location",
     {"in.lst", "out.lst"}, "", {{"in.lst", "\xEF\xBB\xBF" "1 JMP 1\r\n"}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0,
     {{"out.lst", "\xEF\xBB\xBF" "L00000\tJMP\tL00000\r\n"}}},
    {"a UTF-16LE listing, as Notepad saves it, is written back as UTF-16LE",
     {"in.lst", "out.lst"}, "", {{"in.lst", utf16_listing(kListing, false)}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0,
     {{"out.lst", utf16_listing(kRelabelled, false)}}},
    {"a UTF-16BE listing beyond ASCII is written back as UTF-16BE",
     {"in.lst", "out.lst"}, "",
     {{"in.lst",
       utf16_listing("\xC3\xA9 JMP \xF0\x9F\x98\x80\r\n\xF0\x9F\x98\x80 RET\r\n", true)}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0,
     {{"out.lst", utf16_listing("\tJMP\tL00000\r\nL00000\tRET\r\n", true)}}},
    {"an empty input gives an empty output",
     {"in.lst", "out.lst"}, "", {{"in.lst", ""}},
     input_file("in.lst") + output_file("out.lst") + kDone, 0, {{"out.lst", ""}}},
    // A name is what was typed: the system would take a NUL byte for its end and open the
    // file named by the bytes before it.
    {"a typed input name with a NUL byte names no file, not the one before the NUL",
     {}, std::string("in.lst\0x\n", 9), {{"in.lst", kListing}},
     kGiveInput + cant_open(std::string("in.lst\0x", 8)), 1, {{"in.lst", kListing}}},
    {"a typed output name with a NUL byte names no file: nothing is created",
     {"in.lst"}, std::string("out.lst\0x\n\n", 11), {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + cant_create(std::string("out.lst\0x", 9)), 2,
     {{"out.lst", std::nullopt}}},
    {"nor is it the input's name, though the bytes before the NUL are",
     {"in.lst"}, std::string("in.lst\0x\nout.lst\n\n", 18), {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + cant_create(std::string("in.lst\0x", 8)), 2,
     {{"in.lst", kListing}, {"out.lst", std::nullopt}}},
};

#ifndef _WIN32
// Rows that need what only POSIX systems have, or where they differ from Windows.
const ProgramCase kPosixProgramCases[] = {
    {"names compare with letter case",
     {"a.lst", "A.lst"}, "\n", {{"a.lst", kListing}},
     input_file("a.lst") + output_file("A.lst") + kDone, 0, {{"A.lst", kRelabelled}}},
    {"a symbolic link to the input is the input",
     {"in.lst", "link.lst"}, "out.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kDone, 0, {{"in.lst", kListing}, {"out.lst", kRelabelled}},
     link_to_input, the_input("link.lst")},
    {"an input that fails to read is reported, not taken for its end",
     {"/proc/self/mem", "out.lst"}, "\n", {},  // opens, then every read fails
     input_file("/proc/self/mem") + output_file("out.lst") + cant_read("/proc/self/mem"), 1,
     {{"out.lst", ""}}},
    {"a full disk is reported, without the closing prompt",
     {"in.lst", "/dev/full"}, "\n", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("/dev/full") + cant_write("/dev/full"), 4, {}},
    {"the file standard output goes to is no output: console text would overwrite the lines",
     {"in.lst", "/dev/stdout"}, "out.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("/dev/stdout") + kGiveOutput + kDone, 0,
     {{"out.lst", kRelabelled}}, nullptr, "relabel: /dev/stdout: it is where standard output goes\r\n"},
    {"nor is the file standard error goes to",
     {"in.lst"}, "/dev/stderr\nout.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kGiveOutput + kDone, 0, {{"out.lst", kRelabelled}},
     nullptr, "relabel: /dev/stderr: it is where standard error goes\r\n"},
    {"double quotes are part of a typed name where a name may hold them",
     {}, "\"in.lst\"\n", {{"in.lst", kListing}}, kGiveInput + cant_open("\"in.lst\""), 1, {}},
    {"a device is an output the user may choose",
     {"in.lst", "/dev/null"}, "\n", {{"in.lst", kListing}},
     input_file("in.lst") + output_file("/dev/null") + kDone, 0, {}},
    // The console's words are never the listing: they would be relabelled as its lines.
    {"the file standard output goes to is no input",
     {"/dev/stdout", "out.lst"}, "\n", {},
     input_file("/dev/stdout") + cant_open("/dev/stdout"), 1, {{"out.lst", std::nullopt}}},
    {"nor is the file standard error goes to",
     {"/dev/stderr", "out.lst"}, "\n", {},
     input_file("/dev/stderr") + cant_open("/dev/stderr"), 1, {{"out.lst", std::nullopt}}},
    {"the file standard input comes from receives no words of relabel's: it is an input",
     {"/dev/stdin", "out.lst"}, "0100 JMP 0104\n0102 NOP\n0104 RET\n", {},
     input_file("/dev/stdin") + output_file("out.lst") + kDone, 0,
     {{"out.lst", kRelabelled}}},
};
#else
// Rows for what Windows does its own way: names are UTF-16 to the system and UTF-8 inside
// relabel, letter case does not tell files apart, and the system strips a trailing dot.
const ProgramCase kWindowsProgramCases[] = {
    {"another letter case names the input itself",
     {"in.lst", "IN.LST"}, "out.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kDone, 0, {{"in.lst", kListing}, {"out.lst", kRelabelled}},
     nullptr, the_input("IN.LST")},
    {"a backslash path to the input is the input",
     {"in.lst", ".\\in.lst"}, "out.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kDone, 0, {{"in.lst", kListing}, {"out.lst", kRelabelled}},
     nullptr, the_input(".\\in.lst")},
    {"a trailing dot names the input itself",
     {"in.lst"}, "in.lst.\nout.lst\n\n", {{"in.lst", kListing}},
     input_file("in.lst") + kGiveOutput + kGiveOutput + kDone, 0,
     {{"in.lst", kListing}, {"out.lst", kRelabelled}}, nullptr, the_input("in.lst.")},
    // Without a console window, messages are in the ANSI code page that piped names are read
    // in (1252 here): a letter it lacks is shown as '?'.
    {"names beyond ASCII as arguments are opened as written and shown in the ANSI code page",
     {"\u0416.lst", "\u00fc.lst"}, "\n", {{"\u0416.lst", kListing}},
     input_file("?.lst") + output_file("\xFC.lst") + kDone, 0, {{"\u00fc.lst", kRelabelled}}},
    {"names beyond ASCII typed as UTF-8",
     {}, "\u0416.lst\n\u00fc.lst\n\n", {{"\u0416.lst", kListing}},
     kGiveInput + kGiveOutput + kDone, 0, {{"\u00fc.lst", kRelabelled}}},
    {"a wildcard is a name like any other, never expanded",
     {"*.lst", "out.lst"}, "", {{"in.lst", kListing}},
     input_file("*.lst") + cant_open("*.lst"), 1, {{"out.lst", std::nullopt}}},
    // Started here, relabel has a console of its own without a window, whose OEM code page
    // nobody chose: names are read in the ANSI code page (1252 under wine and on Western
    // European Windows, where 0xE9 is e-acute and 0xFC u-umlaut), not the OEM one (437 or 850,
    // where they are other letters).
    {"a piped name that is not UTF-8 is read in the ANSI code page without a console window",
     {}, "caf\xE9.lst\n\xFC.lst\n\n", {{"caf\u00e9.lst", kListing}},
     kGiveInput + kGiveOutput + kDone, 0, {{"\u00fc.lst", kRelabelled}}},
    {"a typed or piped name in double quotes, as Explorer copies a path, is the name inside",
     {}, "\"in.lst\"\n\"out put.lst\"\n\n", {{"in.lst", kListing}},
     kGiveInput + kGiveOutput + kDone, 0, {{"out put.lst", kRelabelled}}},
    {"and a failure shows it in the code page it came in",
     {}, "\xE9t\xE9.lst\n", {}, kGiveInput + cant_open("\xE9t\xE9.lst"), 1, {}},
};
#endif
// clang-format on

class Program : public testing::TestWithParam<ProgramCase> {};

TEST_P(Program, PrintsWritesAndEndsAsExpected) {
    const ProgramCase& c = GetParam();
    ScratchDirectory scratch;
    for (const auto& [name, bytes] : c.before) write_file(scratch.path / path_of(name), *bytes);
    if (c.prepare) c.prepare(scratch.path);

    Finished finished = run_program(launch_in(scratch.path, c.arguments, c.typed));

    EXPECT_EQ(finished.standard_output, c.printed);
    EXPECT_EQ(finished.exit_status, c.status);
    // The names asked for again, each with why, then the failure's reason, if any.
    const std::string& error = finished.standard_error;
    EXPECT_TRUE(error.starts_with(c.refused)) << error;
    std::string rest = error.starts_with(c.refused) ? error.substr(c.refused.size()) : error;
    EXPECT_EQ(rest, explanation_shape(c.printed, rest));
    for (const auto& [name, bytes] : c.after) {
        if (bytes) {
            EXPECT_EQ(read_file(scratch.path / path_of(name)), *bytes) << name;
        } else {
            EXPECT_FALSE(fs::exists(scratch.path / path_of(name))) << name;
        }
    }
}

// The input's full path, given as the output, names the input itself: asked again, and the
// input is never cut to nothing.
TEST(Program, FullPathOfTheInputIsTheInput) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    const std::string full = (scratch.path / "in.lst").string();
    Finished finished = run_program(launch_in(scratch.path, {"in.lst", full}, "out.lst\n\n"));
    EXPECT_EQ(finished.standard_output, input_file("in.lst") + kGiveOutput + kDone);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(read_file(scratch.path / "in.lst"), kListing);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
}

#ifdef _WIN32
// A full disk: drive T: is a 64 KiB file system that the test run mounts. The run must say
// so and fail, and the file must hold whole lines only, for a UTF-16 listing whole UTF-16
// lines.
TEST(Program, FullDiskIsAWriteErrorThatLeavesWholeLines) {
    if (!fs::exists("T:\\")) GTEST_SKIP() << "no small drive T: (mounting is not allowed here)";
    struct Row {
        const char* why;
        std::string listing;
        std::string relabelled;
        std::string line_end;
        std::size_t at_least;  // bytes the file holds, of the 64 KiB
    };
    const Row rows[] = {
        {"bytes", self_referencing_lines(20'000), self_referencing_output(20'000), "\r\n", 0},
        {"UTF-16", utf16_listing(self_referencing_lines(20'000), false),
         utf16_listing(self_referencing_output(20'000), false), std::string("\r\0\n\0", 4), 30'001},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", row.listing);
        std::error_code ignored;
        fs::remove("T:\\out.lst", ignored);
        Finished finished = run_program(launch_in(scratch.path, {"in.lst", "T:\\out.lst"}, "\n"));
        EXPECT_EQ(finished.exit_status, 4) << row.why;
        EXPECT_EQ(finished.standard_output,
                  input_file("in.lst") + output_file("T:\\out.lst") + cant_write("T:\\out.lst"))
            << row.why;
        std::string written = read_file("T:\\out.lst");
        EXPECT_GE(written.size(), row.at_least) << row.why;
        EXPECT_TRUE(written.empty() || written.ends_with(row.line_end))
            << row.why << ": no part of a line";
        EXPECT_TRUE(row.relabelled.starts_with(written)) << row.why;
        fs::remove("T:\\out.lst", ignored);
    }
}
#endif

#ifndef _WIN32
// Started with standard streams closed (`<&- >&- 2>&-`), the program must not let its files
// take their numbers: the console's text would land in the relabelled listing.
TEST(Program, ClosedStandardStreamsNeverReceiveFiles) {
    struct Row {
        int closed;  // bit n: descriptor n
        const char* printed;
        int status;
    };
    const std::string normal = input_file("in.lst") + output_file("out.lst") + kDone;
    const Row rows[] = {
        {1, normal.c_str(), 0},  // no Enter to read: the closing pause ends at once
        {2, "", 4},              // a closed standard output is a write error
        {4, normal.c_str(), 0},
        {3, "", 4},
        {7, "", 4},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        Launch launch = launch_in(scratch.path, {"in.lst", "out.lst"}, "\n");
        launch.closed_streams = row.closed;
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.exit_status, row.status) << row.closed;
        EXPECT_EQ(finished.standard_output, row.printed) << row.closed;
        if (!(row.closed & 4) && row.status == 4) {
            EXPECT_EQ(finished.standard_error,
                      cant_write("standard output") +
                          "relabel: standard output: Bad file descriptor\r\n");
        }
        EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled) << row.closed;
        EXPECT_EQ(read_file(scratch.path / "in.lst"), kListing) << row.closed;
    }
}

// Where even the null device cannot be opened (an empty /dev), a closed standard stream
// cannot be filled: then no file is opened at all, and the run fails.
TEST(Program, ClosedStandardStreamThatCannotBeFilledOpensNoFile) {
#ifdef RELABEL_EMULATOR
    GTEST_SKIP() << "the emulator needs the devices itself";
#endif
    for (int closed : {1, 2, 3}) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        Launch launch = launch_in(scratch.path, {"in.lst", "out.lst"}, "\n");
        launch.closed_streams = closed;
        launch.without_null_device = true;
        Finished finished = run_program(launch);
        if (finished.exit_status == kNoPrivateDevices) GTEST_SKIP() << "no mount namespace here";
        EXPECT_EQ(finished.exit_status, 4) << closed;
        EXPECT_FALSE(fs::exists(scratch.path / "out.lst")) << closed;
        EXPECT_EQ(read_file(scratch.path / "in.lst"), kListing) << closed;
    }
}

// Each failure says why on standard error, in the system's own words, naming the file; a
// changed listing says what differed. Standard output stays as it always was.
TEST(Program, FailuresSayWhyOnStandardError) {
    struct Row {
        std::vector<std::string> arguments;
        std::string why;
        std::string typed = "";
    };
    const Row rows[] = {
        {{"missing.lst", "out.lst"}, "relabel: missing.lst: No such file or directory\r\n"},
        {{"sub", "out.lst"}, "relabel: sub: Is a directory\r\n"},
        {{"/proc/self/mem", "out.lst"}, "relabel: /proc/self/mem: Input/output error\r\n"},
        {{"in.lst", "sub"}, "relabel: sub: Is a directory\r\n"},
        {{"in.lst", "none/out.lst"}, "relabel: none/out.lst: No such file or directory\r\n"},
        {{"in.lst", "/dev/full"}, "relabel: /dev/full: No space left on device\r\n"},
        {{"/dev/stdout", "out.lst"}, "relabel: /dev/stdout: it is where standard output goes\r\n"},
        {{"/dev/stderr", "out.lst"}, "relabel: /dev/stderr: it is where standard error goes\r\n"},
        {{"in.lst", "out.lst", "ok"}, ""},
        {{},
         std::string("relabel: in.lst\0x: a file name cannot hold a NUL byte\r\n", 55),
         std::string("in.lst\0x\n", 9)},
        {{"in.lst"},
         std::string("relabel: out\0: a file name cannot hold a NUL byte\r\n", 51),
         std::string("out\0\n", 5)},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        make_subdirectory(scratch.path);
        Finished finished = run_program(launch_in(scratch.path, row.arguments, row.typed));
        EXPECT_EQ(finished.standard_error, row.why) << row.why;
    }
}

#endif

// Every name asked for again says why on standard error, and so does a name that was never
// given: an empty line typed, or standard input ended (a pipe that ran out of names), rather
// than the system's words for an empty path.
TEST(Program, RefusedAndMissingNamesSayWhy) {
    struct Row {
        std::vector<std::string> arguments;
        std::string typed;
        int status;
        std::string why;
    };
    const std::string none_given = "relabel: : no name was given\r\n";
    const std::string input_ended = "relabel: : no name was given: standard input ended\r\n";
    const Row rows[] = {
        {{}, "", 1, input_ended},
        {{}, "\n", 1, none_given},
        {{"in.lst"}, "", 2, input_ended},
        {{"in.lst"}, "\n", 2, none_given},
        {{"in.lst"}, "in.lst\n", 2, the_input("in.lst") + input_ended},
        {{"in.lst", "in.lst"}, "out.lst\n\n", 0, the_input("in.lst")},
        {{"in.lst", "out.lst"}, "\n", 0, ""},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        Finished finished = run_program(launch_in(scratch.path, row.arguments, row.typed));
        EXPECT_EQ(finished.exit_status, row.status) << row.arguments.size() << " " << row.typed;
        EXPECT_EQ(finished.standard_error, row.why) << row.arguments.size() << " " << row.typed;
    }
}

// A listing with CR line ends and no LF at all is read, as text rules say, as one line: it is
// relabelled as such and the run succeeds, but standard error says what happened to it.
TEST(Program, AListingOfCarriageReturnsOnlyIsOneLineAndSaidSo) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", "0100 JMP 0104\r0102 NOP\r0104 RET\r");
    Finished finished = run_program(launch_in(scratch.path, {"in.lst", "out.lst"}, "\n"));
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_output, input_file("in.lst") + output_file("out.lst") + kDone);
    EXPECT_EQ(finished.standard_error,
              "relabel: in.lst: it has no LF, and its CR bytes were not taken as line ends: it "
              "was read as one line\r\n");
    EXPECT_EQ(read_file(scratch.path / "out.lst"), "\tJMP\t01040102 NOP0104 RET\r\n");
}

#ifndef _WIN32
// What cannot be opened for writing may still be the input: the running program's own file
// (busy text), named as the output under another spelling, is asked for again as the input,
// never a failure to create the output. A device that standard output also goes to stays an
// output the user may choose: only a console stream's regular file or pipe is refused.
TEST(Program, OutputsTheSameFileChecksTellApart) {
    const fs::path program = RELABEL_PROGRAM;
    const std::string other = (program.parent_path() / "." / program.filename()).string();
    {
        ScratchDirectory scratch;
        Finished finished =
            run_program(launch_in(scratch.path, {program.string(), other}, "out.lst\n\n"));
        EXPECT_EQ(finished.exit_status, 0);
        EXPECT_EQ(finished.standard_output, input_file(program.string()) + kGiveOutput + kDone);
        // (A program's bytes make a poor listing, which standard error may say as well.)
        EXPECT_TRUE(finished.standard_error.starts_with(the_input(other)))
            << finished.standard_error;
    }
    {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        Launch launch = launch_in(scratch.path, {"in.lst", "/dev/null"}, "\n");
        launch.standard_output_to = "/dev/null";
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.exit_status, 0);
        EXPECT_EQ(finished.standard_error, "");
    }
}
#endif

// relabel takes no options: a name that asks for help or the version is a file name like any
// other, and only when it cannot be opened does standard error add, after the reason, how
// relabel is used and where its manual is, in lines an 80-column console shows unwrapped.
// Standard output and the status stay as for any input that can't be opened; a file of that
// name is relabelled.
TEST(Program, AHelpRequestThatOpensNoFileSaysHowRelabelIsUsed) {
#ifdef _WIN32
    const std::string manual = "C:\\Program Files\\relabel\\relabel.txt, or beside relabel.exe";
#else
    const std::string manual = "man relabel";
#endif
    const std::string usage = "relabel " RELABEL_VERSION
                              " takes no options. Usage: relabel [INPUT [OUTPUT]]\r\n"
                              "Manual: " +
                              manual + "\r\n";
    for (std::size_t start = 0, end; (end = usage.find("\r\n", start)) != std::string::npos;
         start = end + 2)
        EXPECT_LE(end - start, 79U) << usage.substr(start, end - start);
    struct Row {
        const char* name;
        bool asks_for_help;
    };
    const Row rows[] = {
        {"/?", true},    {"-?", true},        {"-h", true},           {"--help", true},
        {"/HELP", true}, {"--Version", true}, {"-v", true},           {"--helpme", false},
        {"-x", false},   {"help", false},     {"missing.lst", false},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        Finished finished = run_program(launch_in(scratch.path, {row.name, "out.lst"}, ""));
        EXPECT_EQ(finished.exit_status, 1) << row.name;
        EXPECT_EQ(finished.standard_output, input_file(row.name) + cant_open(row.name)) << row.name;
        const std::string& error = finished.standard_error;
        std::size_t first_end = error.find("\r\n");
        ASSERT_NE(first_end, std::string::npos) << row.name << ": no reason";
        EXPECT_TRUE(error.starts_with("relabel: " + std::string(row.name) + ": ")) << error;
        EXPECT_EQ(error.substr(first_end + 2), row.asks_for_help ? usage : "") << row.name;
        EXPECT_FALSE(fs::exists(scratch.path / "out.lst")) << row.name;
    }
    ScratchDirectory scratch;
    write_file(scratch.path / "--help", kListing);
    Finished finished = run_program(launch_in(scratch.path, {"--help", "out.lst"}, ""));
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_error, "");
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
}

// `relabel log.txt out.lst > log.txt`: the shell empties log.txt, and relabel's own words
// written there must not come back as the listing. Refused on the open file, whatever the name.
TEST(Program, FileStandardOutputGoesToIsNoInput) {
    for (const char* name : {"log.txt", "./log.txt"}) {
        ScratchDirectory scratch;
        write_file(scratch.path / "log.txt", kListing);
        Launch launch = launch_in(scratch.path, {name, "out.lst"}, "\n");
        launch.standard_output_to = (scratch.path / "log.txt").string();
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.exit_status, 1) << name;
        EXPECT_EQ(read_file(scratch.path / "log.txt"), input_file(name) + cant_open(name)) << name;
        EXPECT_EQ(finished.standard_error,
                  "relabel: " + std::string(name) + ": it is where standard output goes\r\n");
        EXPECT_FALSE(fs::exists(scratch.path / "out.lst")) << name;
    }
}

#if defined(__linux__)
// A disk of its own made of a scratch file: a loop device that lets go of the file when its
// last descriptor closes, so that no test run leaves one attached. Skipped where the system
// gives none (no loop devices in a container, no right to attach them).
struct ScratchDisk {
    int fd = -1;
    std::string path;
    explicit ScratchDisk(const fs::path& backing) {
        write_file(backing, std::string(std::size_t{64} << 10, '\0'));
        int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
        if (control < 0) return;
        for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
            int number = ::ioctl(control, LOOP_CTL_GET_FREE);
            if (number < 0) break;
            std::string device = "/dev/loop" + std::to_string(number);
            int disk = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
            int file = ::open(backing.c_str(), O_RDWR | O_CLOEXEC);
            loop_info64 info{};
            info.lo_flags = LO_FLAGS_AUTOCLEAR;
            bool attached = disk >= 0 && file >= 0 && ::ioctl(disk, LOOP_SET_FD, file) == 0;
            if (file >= 0) ::close(file);
            if (attached && ::ioctl(disk, LOOP_SET_STATUS64, &info) == 0) {
                fd = disk;
                path = device;
            } else if (disk >= 0) {
                if (attached) ::ioctl(disk, LOOP_CLR_FD, 0);
                ::close(disk);
            }
        }
        ::close(control);
    }
    ~ScratchDisk() {
        if (fd >= 0) ::close(fd);
    }
    std::string bytes(std::size_t count) const {
        std::string read(count, '\0');
        ssize_t got = ::pread(fd, read.data(), count, 0);
        read.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return read;
    }
};

// A disk that standard output goes to keeps relabel's words as a file does: named as the
// output it is asked for again, since the listing and the console text would overwrite each
// other there, and named as the input it would read them back as the listing.
TEST(Program, TheDiskStandardOutputGoesToIsNeitherOutputNorInput) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    ScratchDisk disk(scratch.path / "disk.img");
    if (disk.fd < 0) GTEST_SKIP() << "no loop device can be attached here";
    const std::string why = "relabel: " + disk.path + ": it is where standard output goes\r\n";

    Launch as_output = launch_in(scratch.path, {"in.lst", disk.path}, "out.lst\n\n");
    as_output.standard_output_to = disk.path;
    Finished finished = run_program(as_output);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_error, why);
    std::string console = input_file("in.lst") + output_file(disk.path) + kGiveOutput + kDone;
    EXPECT_EQ(disk.bytes(console.size() + 1), console + '\0');
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);

    ASSERT_EQ(::pwrite(disk.fd, kListing.data(), kListing.size(), 0),
              static_cast<ssize_t>(kListing.size()));
    Launch as_input = launch_in(scratch.path, {disk.path, "out2.lst"}, "\n");
    as_input.standard_output_to = disk.path;
    finished = run_program(as_input);
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.standard_error, why);
    EXPECT_FALSE(fs::exists(scratch.path / "out2.lst"));
}
#endif

#ifndef _WIN32
// Standard output that cannot be written, full or a pipe nobody reads, is a write error that
// says why, never the end of relabel by SIGPIPE; the listing itself is complete.
TEST(Program, FailingStandardOutputIsAWriteError) {
    struct Row {
        const char* why;
        std::string output_to;  // empty: a pipe nobody reads
        std::string reason;
    };
    const Row rows[] = {
        {"a full device", "/dev/full", "No space left on device"},
        {"a pipe nobody reads", "", "Broken pipe"},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        Launch launch = launch_in(scratch.path, {"in.lst", "out.lst"}, "\n");
        launch.standard_output_to = row.output_to;
        launch.output_unread = row.output_to.empty();
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.signal, 0) << row.why;
        EXPECT_EQ(finished.exit_status, 4) << row.why;
        EXPECT_EQ(finished.standard_error, cant_write("standard output") +
                                               "relabel: standard output: " + row.reason + "\r\n");
        EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled) << row.why;
    }
}
#endif

// The sanitizers and an emulator reserve address space of their own, which no such limit fits.
#if !defined(_WIN32) && !defined(RELABEL_SANITIZED) && !defined(RELABEL_EMULATOR)
// A thread's stack is a reservation of address space: at the system's default size (8 MiB
// here) the threads beside the passes take more than a limit of 32,000 KiB leaves, and a
// listing that relabels in 25,000 KiB would end as memory running out.
TEST(Program, ThreadsReserveLittleAddressSpace) {
    ScratchDirectory scratch;
    std::string listing;
    for (int i = 0; i < 200'000; ++i) {
        const std::string number = std::to_string(1'000'000 + i).substr(1);
        listing.append(number).append(" JMP ").append(number).append("\n");
    }
    write_file(scratch.path / "in.lst", listing);
    Launch launch = launch_in(scratch.path, {"in.lst", "out.lst"}, "\n");
    launch.address_space_limit = std::size_t{32'000} << 10;
    Finished finished = run_program(launch);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_error, "");
    EXPECT_EQ(finished.standard_output, input_file("in.lst") + output_file("out.lst") + kDone);
}
#endif

INSTANTIATE_TEST_SUITE_P(Rows, Program, testing::ValuesIn(kProgramCases), case_name<ProgramCase>);
#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(PosixRows, Program, testing::ValuesIn(kPosixProgramCases),
                         case_name<ProgramCase>);
#else
INSTANTIATE_TEST_SUITE_P(WindowsRows, Program, testing::ValuesIn(kWindowsProgramCases),
                         case_name<ProgramCase>);
#endif

}  // namespace
