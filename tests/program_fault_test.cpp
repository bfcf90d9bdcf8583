// The program when things around it go wrong or stop it: slow and vanishing input, signals,
// memory running out, and a person at the console who sees each prompt before typing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "case_name.h"
#include "dialogue.h"
#include "labelled_listing.h"
#include "run_program.h"
#include "utf16_strings.h"

namespace fs = std::filesystem;

namespace {

const std::string kStarted = input_file("in.fifo") + output_file("out.lst");

// A run whose input is a FIFO, so the test decides what each pass reads and when.
struct FifoRun {
    ScratchDirectory scratch;
    fs::path fifo = scratch.path / "in.fifo";
    fs::path output = scratch.path / "out.lst";
    Started started;

    // `old_output`: what out.lst holds before the run, as a run before it left it.
    explicit FifoRun(std::size_t address_space_limit = 0, bool hangup_ignored = false,
                     const std::string& old_output = {}) {
        ::signal(SIGPIPE, SIG_IGN);
        make_fifo();
        if (!old_output.empty()) write_file(output, old_output);
        Launch launch = launch_in(scratch.path, {"in.fifo", "out.lst"}, "");
        launch.address_space_limit = address_space_limit;
        launch.hangup_ignored = hangup_ignored;
        started = start_program(launch);
    }

    void make_fifo() {
        if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    }

    // Opens the FIFO for one pass and writes `bytes`; the pass reads them once it is closed.
    int feed(const std::string& bytes) {
        int fd = open_fifo_for_writing(fifo);
        EXPECT_GE(fd, 0) << "the program never opened its input";
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return fd;
    }
    // Feeds a whole pass. A new FIFO takes the old one's name, so the next feed waits until
    // the program has opened the input again instead of adding to the pass that is ending.
    void feed_whole_pass(const std::string& bytes) {
        int fd = feed(bytes);
        fs::remove(fifo);
        make_fifo();
        ::close(fd);
    }
};

// Each row feeds the second and the third pass other bytes than the first read; the run must
// say so and fail, keeping only the lines written before the difference showed. How each
// difference shows is the run's, tested in memory; these rows show what the program makes of
// its ends, each read from a real file opened again by name.
struct ChangedInput {
    const char* why;
    std::string second_pass;
    std::string third_pass;
    std::string printed;  // after kStarted
    int status;
    std::string written;
    std::string error;  // what standard error says differed, if anything
};
PRINT_CASE_AS_ITS_REASON(ChangedInput)

const ChangedInput kChangedInputs[] = {
    {"the same bytes three times are one listing", kListing, kListing, kDone, 0, kRelabelled, ""},
    {"a byte changed before the second pass, nothing written",
     "0100 JMP 0104\n0102 NOP\n0104 REX\n", "", input_changed("in.fifo"), 1, "",
     "relabel: in.fifo: its bytes differ from those first read\r\n"},
    {"a byte changed before the third pass, the lines written before are kept", kListing,
     "0100 JMP 0104\n0102 NOP\n0104 REX\n", input_changed("in.fifo"), 1,
     "\tJMP\tL00000\r\n\tNOP\r\nL00000\tREX\r\n",
     "relabel: in.fifo: its bytes differ from those first read\r\n"},
    {"a line added before the second pass", kListing + "0106 NOP\n", "", input_changed("in.fifo"),
     1, "", "relabel: in.fifo: it is longer than when it was first read\r\n"},
};

class ChangedInputs : public testing::TestWithParam<ChangedInput> {};

TEST_P(ChangedInputs, KeepOnlyTheLinesWrittenBeforeTheChangeShowed) {
    const ChangedInput& c = GetParam();
    // Longer than any output here: none of the last run's bytes may show through.
    FifoRun run(0, false, std::string(300, 'o') + "\r\n");
    run.feed_whole_pass(kListing);
    run.feed_whole_pass(c.second_pass);
    if (c.second_pass == kListing) run.feed_whole_pass(c.third_pass);
    Finished finished = wait_program(run.started);
    EXPECT_EQ(finished.exit_status, c.status);
    EXPECT_EQ(finished.standard_output, kStarted + c.printed);
    EXPECT_EQ(read_file(run.output), c.written);
    EXPECT_EQ(finished.standard_error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangedInputs, testing::ValuesIn(kChangedInputs),
                         case_name<ChangedInput>);

// The descriptors of the process `pid` open on a file whose name holds `name`, the removed
// ones included.
int descriptors_on(int pid, const std::string& name) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        fs::path target = fs::read_symlink(entry.path(), error);
        count += !error && target.string().find(name) != std::string::npos;
    }
    return count;
}

// The input is closed before it is opened again by name: in the third pass the program holds
// it once, not once per pass.
TEST(ProgramFaults, InputIsOpenOnceInEachPass) {
    FifoRun run;
    run.feed_whole_pass(kListing);
    run.feed_whole_pass(kListing);
    int last = run.feed(kListing);
    int held = 0;
    for (int wait = 0; wait < 100 && held == 0; ++wait) {
        held = descriptors_on(run.started.pid, "in.fifo");
        if (held == 0) ::usleep(10'000);
    }
    ::close(last);
    Finished finished = wait_program(run.started);
    EXPECT_EQ(held, 1);
    EXPECT_EQ(finished.exit_status, 0);
}

// An input that reads well at first and then, in a later pass, is gone or fails every read:
// each pass opens its input again and checks its own reads. No line was complete.
struct LaterPassFault {
    const char* why;
    int passes_read;       // passes that read the listing before the fault
    const char* replaced;  // what then takes the input's name: nothing, or a file whose every
                           // read fails
    std::string printed;   // after kStarted
    std::string error;
};
PRINT_CASE_AS_ITS_REASON(LaterPassFault)

const LaterPassFault kLaterPassFaults[] = {
    {"gone before the second pass", 1, nullptr, cant_open("in.fifo"),
     "relabel: in.fifo: No such file or directory\r\n"},
    {"gone before the third pass", 2, nullptr, cant_open("in.fifo"),
     "relabel: in.fifo: No such file or directory\r\n"},
    {"read error in the second pass", 1, "/proc/self/mem", cant_read("in.fifo"),
     "relabel: in.fifo: Input/output error\r\n"},
    {"read error in the third pass", 2, "/proc/self/mem", cant_read("in.fifo"),
     "relabel: in.fifo: Input/output error\r\n"},
};

class LaterPassFaults : public testing::TestWithParam<LaterPassFault> {};

TEST_P(LaterPassFaults, AreReported) {
    const LaterPassFault& c = GetParam();
    FifoRun run;
    for (int pass = 1; pass < c.passes_read; ++pass) run.feed_whole_pass(kListing);
    int last = run.feed(kListing);
    // Done before the pass can end, so the next pass opens what replaced the FIFO, if anything.
    fs::remove(run.fifo);
    if (c.replaced != nullptr) fs::create_symlink(c.replaced, run.fifo);
    ::close(last);
    Finished finished = wait_program(run.started);
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.standard_output, kStarted + c.printed);
    EXPECT_EQ(finished.standard_error, c.error);
    EXPECT_EQ(read_file(run.output), "") << "no line was complete";
}

INSTANTIATE_TEST_SUITE_P(Cases, LaterPassFaults, testing::ValuesIn(kLaterPassFaults),
                         case_name<LaterPassFault>);

#ifdef __linux__
// An output that cannot be emptied (a file sealed against shrinking) is told as one that
// cannot be created, and keeps its bytes, though its emptying ran beside the first pass: also
// when memory runs out in that pass, where status 3 would pass the old lines off as this run's.
TEST(ProgramFaults, OutputThatCannotBeEmptiedIsReported) {
    struct Row {
        const char* why;
        std::string listing;
        std::size_t address_space;
    };
    std::vector<Row> rows = {{"a listing that fits", kListing, 0}};
#if !defined(RELABEL_SANITIZED) && !defined(RELABEL_EMULATOR)  // they take the limit for their own
    std::string distinct_operands;
    for (int i = 0; i < 4'000'000; ++i) distinct_operands += "A B " + std::to_string(i) + "\n";
    rows.push_back({"memory runs out in the first pass", distinct_operands, 96u << 20});
#endif
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", row.listing);
        int sealed = ::memfd_create("sealed", MFD_ALLOW_SEALING | MFD_CLOEXEC);
        ASSERT_GE(sealed, 0);
        ASSERT_EQ(::write(sealed, "kept\r\n", 6), 6);
        ASSERT_EQ(::fcntl(sealed, F_ADD_SEALS, F_SEAL_SHRINK), 0);
        const std::string output =
            "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(sealed);
        Launch launch = launch_in(scratch.path, {"in.lst", output}, "\n");
        launch.address_space_limit = row.address_space;
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.exit_status, 2) << row.why;
        EXPECT_EQ(finished.standard_output,
                  input_file("in.lst") + output_file(output) + cant_create(output))
            << row.why;
        EXPECT_EQ(finished.standard_error, "relabel: " + output + ": Operation not permitted\r\n")
            << row.why;
        char kept[16] = {};
        EXPECT_EQ(::pread(sealed, kept, sizeof kept, 0), 6) << row.why;
        EXPECT_EQ(std::string(kept), "kept\r\n") << row.why;
        ::close(sealed);
    }
}
#endif

// Runs `script` with bash in `directory`, as a user's shell runs a pipeline: default signal
// dispositions, standard input empty, $RELABEL the built program and TMPDIR `temporary`.
Finished run_in_shell(const fs::path& directory, const std::string& script,
                      const fs::path& temporary) {
    std::string program = RELABEL_PROGRAM;
#ifdef RELABEL_EMULATOR
    std::string emulator = RELABEL_EMULATOR;
    std::replace(emulator.begin(), emulator.end(), '|', ' ');
    program = emulator + " " + program;
#endif
    ScratchDirectory capture;
    const fs::path out = capture.path / "stdout", err = capture.path / "stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            ::signal(signal_number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        int in_fd = ::open("/dev/null", O_RDONLY);
        int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 ||
            ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 || ::chdir(directory.c_str()) != 0 ||
            ::setenv("RELABEL", program.c_str(), 1) != 0 ||
            ::setenv("TMPDIR", temporary.c_str(), 1) != 0)
            ::_exit(127);
        ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    Finished finished;
    finished.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    finished.standard_output = read_file(out);
    finished.standard_error = read_file(err);
    return finished;
}

// Lines enough that the listing outgrows a pipe's buffer and a read's block many times over.
std::string long_listing() {
    std::string listing;
    for (int i = 0; i < 100'000; ++i)
        listing += std::to_string(i) + " JMP " + std::to_string(i * 7 % 100'000) + "\n";
    return listing;
}

// A listing from a pipe that no name opens again from its start is kept, as the first pass
// reads it, in a file no name reaches, which the later passes read: the output is byte for
// byte the one the same listing gives from a file, and nothing is left in the temporary
// folder. Standard input, at its end, ends the closing prompt at once.
struct PipedListing {
    const char* why;
    std::string script;  // in which in.lst is the listing
    std::string name;    // the input's name the program is given
    std::string listing;
};
PRINT_CASE_AS_ITS_REASON(PipedListing)

const PipedListing kPipedListings[] = {
    {"a pipe on standard input named /dev/stdin", "cat in.lst | $RELABEL /dev/stdin out.lst",
     "/dev/stdin", kListing},
    {"a process substitution", "$RELABEL <(cat in.lst) out.lst", "/dev/fd/63", long_listing()},
    {"an inherited pipe named /dev/fd/3", "cat in.lst | $RELABEL /dev/fd/3 out.lst 3<&0 </dev/null",
     "/dev/fd/3", utf16_listing(kListing, false)},
    {"a pipe named /proc/self/fd/0, big-endian UTF-16 and long",
     "cat in.lst | $RELABEL /proc/self/fd/0 out.lst", "/proc/self/fd/0",
     utf16_listing(long_listing(), true)},
    {"TMPDIR empty, the copy in /tmp", "cat in.lst | TMPDIR= $RELABEL /dev/stdin out.lst",
     "/dev/stdin", kListing},
    {"TMPDIR unset, the copy in /tmp", "unset TMPDIR; cat in.lst | $RELABEL /dev/stdin out.lst",
     "/dev/stdin", kListing},
};

class PipedListings : public testing::TestWithParam<PipedListing> {};

TEST_P(PipedListings, AreRelabelledAsFromAFile) {
    const PipedListing& c = GetParam();
    ScratchDirectory scratch;
    const fs::path temporary = scratch.path / "tmp";
    fs::create_directory(temporary);
    write_file(scratch.path / "in.lst", c.listing);
    write_file(scratch.path / "out.lst", std::string(300, 'o') + "\r\n");
    Finished from_file = run_program(launch_in(scratch.path, {"in.lst", "file.lst"}, "\n"));
    ASSERT_EQ(from_file.exit_status, 0);
    Finished piped = run_in_shell(scratch.path, c.script, temporary);
    EXPECT_EQ(piped.exit_status, 0);
    EXPECT_EQ(piped.standard_output, input_file(c.name) + output_file("out.lst") + kDone);
    EXPECT_EQ(piped.standard_error, "");
    EXPECT_TRUE(read_file(scratch.path / "out.lst") == read_file(scratch.path / "file.lst"));
    EXPECT_TRUE(fs::is_empty(temporary));
}

INSTANTIATE_TEST_SUITE_P(Cases, PipedListings, testing::ValuesIn(kPipedListings),
                         case_name<PipedListing>);

// A listing piped on standard input is not where names come from: a name asked for there
// would be the listing's first line, taken from the listing. None is given then, status 2,
// and no file is made under a line of the listing.
TEST(ProgramFaults, NoNameIsReadFromAListingPipedOnStandardInput) {
    const std::string why = "relabel: : no name was given: standard input holds the listing\r\n";
    struct Row {
        std::string script;
        std::string standard_output;
        std::string standard_error;
    };
    const Row rows[] = {
        {"cat in.lst | $RELABEL /dev/stdin", input_file("/dev/stdin"), why},
        {"cat in.lst | $RELABEL /dev/stdin /dev/fd/0", input_file("/dev/stdin"),
         the_input("/dev/fd/0") + why},
        {"cat in.lst | $RELABEL /dev/stdin /dev/stdout >screen.txt",
         input_file("/dev/stdin") + output_file("/dev/stdout"),
         "relabel: /dev/stdout: it is where standard output goes\r\n" + why},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        const fs::path temporary = scratch.path / "tmp";
        fs::create_directory(temporary);
        write_file(scratch.path / "in.lst", kListing);
        Finished finished = run_in_shell(scratch.path, row.script, temporary);
        std::string screen = finished.standard_output;
        if (fs::exists(scratch.path / "screen.txt"))
            screen = read_file(scratch.path / "screen.txt");
        EXPECT_EQ(finished.exit_status, 2) << row.script;
        EXPECT_EQ(screen, row.standard_output + kGiveOutput + cant_create("")) << row.script;
        EXPECT_EQ(finished.standard_error, row.standard_error) << row.script;
        std::size_t files = 0;
        for (const auto& entry : fs::directory_iterator(scratch.path)) files += entry.exists();
        EXPECT_EQ(files, fs::exists(scratch.path / "screen.txt") ? 3U : 2U) << row.script;
    }
    // A pipe of its own leaves standard input to the names.
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    Finished typed =
        run_in_shell(scratch.path, "echo out.lst | $RELABEL <(cat in.lst)", scratch.path);
    EXPECT_EQ(typed.exit_status, 0);
    EXPECT_EQ(typed.standard_output, input_file("/dev/fd/63") + kGiveOutput + kDone);
    EXPECT_TRUE(fs::exists(scratch.path / "out.lst"));
}

// When the copy of a piped listing cannot be kept, the listing cannot be read: status 1, what
// happened and where, with the system's words, and the output empty, as after any failure of
// the first pass; never a listing taken for changed.
struct UncopiedListing {
    const char* why;
    std::string script;     // in which in.lst is the listing
    const char* temporary;  // the temporary folder, in the run's folder
    bool small_disk;        // the folder is a file system of 64 KiB
    std::string words;      // the system's words for why
};
PRINT_CASE_AS_ITS_REASON(UncopiedListing)

const UncopiedListing kUncopiedListings[] = {
    {"a missing temporary folder", "cat in.lst | $RELABEL /dev/stdin out.lst", "missing", false,
     "No such file or directory"},
    {"a file-size limit", "ulimit -f 64; cat in.lst | $RELABEL /dev/stdin out.lst", "tmp", false,
     "File too large"},
    {"a full temporary folder", "cat in.lst | $RELABEL /dev/stdin out.lst", "small", true,
     "No space left on device"},
};

class UncopiedListings : public testing::TestWithParam<UncopiedListing> {};

TEST_P(UncopiedListings, AreReportedAsUnread) {
    const UncopiedListing& c = GetParam();
    ScratchDirectory scratch;
    const fs::path temporary = scratch.path / c.temporary;
    if (c.temporary != std::string("missing")) fs::create_directory(temporary);
    if (c.small_disk && ::mount("tmpfs", temporary.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    write_file(scratch.path / "in.lst", long_listing());
    write_file(scratch.path / "out.lst", "old\r\n");
    Finished finished = run_in_shell(scratch.path, c.script, temporary);
    bool leftovers = fs::exists(temporary) && !fs::is_empty(temporary);
    if (c.small_disk) ::umount(temporary.c_str());
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.standard_output,
              input_file("/dev/stdin") + output_file("out.lst") + cant_read("/dev/stdin"));
    EXPECT_EQ(finished.standard_error,
              "relabel: /dev/stdin: the temporary copy of the piped listing could not be written "
              "in " +
                  temporary.string() + ": " + c.words + "\r\n");
    EXPECT_EQ(read_file(scratch.path / "out.lst"), "");
    EXPECT_FALSE(leftovers);
}

INSTANTIATE_TEST_SUITE_P(Cases, UncopiedListings, testing::ValuesIn(kUncopiedListings),
                         case_name<UncopiedListing>);

// A signal while the first pass keeps its copy ends the run as any signal in that pass does,
// with the output empty; the copy, which no name ever reached, goes with the process.
TEST(ProgramFaults, SignalWhileAPipedListingIsCopiedLeavesNoFile) {
    ScratchDirectory scratch;
    const fs::path temporary = scratch.path / "tmp";
    fs::create_directory(temporary);
    write_file(scratch.path / "out.lst", "old\r\n");
    Launch launch = launch_in(scratch.path, {"/dev/stdin", "out.lst"});
    launch.interactive = true;
    launch.temporary_folder = temporary.string();
    Started started = start_program(launch);
    ASSERT_EQ(::write(started.keyboard, kListing.data(), kListing.size()),
              static_cast<ssize_t>(kListing.size()));
    int copies = 0;
    for (int wait = 0; wait < 500 && copies == 0; ++wait) {
        copies = descriptors_on(started.pid, temporary.string());
        if (copies == 0) ::usleep(10'000);
    }
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(fs::is_empty(temporary)) << "the copy has no name while it is kept";
    ::kill(started.pid, SIGTERM);
    Finished finished = wait_program(started);
    ::close(started.unread);
    EXPECT_EQ(finished.signal, SIGTERM);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), "");
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Whether the process `pid` waits inside a write to a full pipe.
bool waits_in_a_pipe_write(int pid) {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where.find("pipe_write") != std::string::npos;
}

// Lines of four-byte characters, whose UTF-16 surrogate pairs a pipe's part of a write cuts.
std::string lines_beyond_the_basic_plane(int count) {
    std::string lines;
    char line[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%05d JMP %05d \xF0\x9F\x98\x80\xF0\x9F\x98\x81\n", i,
                      i * 7 % count);
        lines += line;
    }
    return lines;
}

// An output FIFO whose reader goes away fails as a broken pipe, and says so: the cut back to
// the last whole line or character, which a FIFO cannot take, must not put its own reason in
// the place of the write's.
TEST(ProgramFaults, OutputFifoWhoseReaderLeavesIsABrokenPipe) {
    struct Row {
        std::string listing;
        std::size_t read_before_leaving;
    };
    const Row rows[] = {
        {self_referencing_lines(100'000), 10},
        {utf16_listing(lines_beyond_the_basic_plane(20'000), false), 70'001},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", row.listing);
        fs::path fifo = scratch.path / "out.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        Started started = start_program(launch_in(scratch.path, {"in.lst", "out.fifo"}, "\n"));
        std::size_t taken = 0;
        while (taken < row.read_before_leaving) {
            pollfd ready{reader, POLLIN, 0};
            ASSERT_EQ(::poll(&ready, 1, 20'000), 1) << "the output stopped coming";
            char bytes[4096];
            ssize_t got =
                ::read(reader, bytes, std::min(sizeof bytes, row.read_before_leaving - taken));
            ASSERT_GT(got, 0);
            taken += static_cast<std::size_t>(got);
        }
        // Gone while the program waits inside a write, which has then taken part of what it
        // was given: the part the program must cut back to a whole character and line.
        for (int wait = 0; wait < 500 && !waits_in_a_pipe_write(started.pid); ++wait)
            ::usleep(10'000);
        ::close(reader);
        Finished finished = wait_program(started);
        EXPECT_EQ(finished.exit_status, 4);
        EXPECT_EQ(finished.standard_output,
                  input_file("in.lst") + output_file("out.fifo") + cant_write("out.fifo"));
        EXPECT_EQ(finished.standard_error, "relabel: out.fifo: Broken pipe\r\n")
            << row.read_before_leaving;
    }
}

// The pipes of the console are no output either: whoever reads standard output would take the
// console's words for lines of the listing, and the listing written into standard input would
// be read back as the names and the Enter typed.
TEST(ProgramFaults, PipesOfTheConsoleAreNoOutput) {
    const std::string asked_again = kGiveOutput + kDone;
    for (const char* console : {"/dev/stdout", "/dev/stdin"}) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        Launch launch = launch_in(scratch.path, {"in.lst", console});
        launch.interactive = true;
        Started started = start_program(launch);
        ASSERT_EQ(::write(started.keyboard, "out.lst\n\n", 10), 10);
        ::close(started.keyboard);
        started.keyboard = -1;
        Finished finished = wait_program(started);
        ::close(started.unread);
        EXPECT_EQ(finished.exit_status, 0) << console;
        EXPECT_EQ(finished.standard_output,
                  input_file("in.lst") + output_file(console) + asked_again)
            << console;
        EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled) << console;
    }
}

// The pipe standard output goes to is no input: relabel would take its own words out of it,
// away from its reader, and relabel them.
TEST(ProgramFaults, PipeOfStandardOutputIsNoInput) {
    ScratchDirectory scratch;
    Launch launch = launch_in(scratch.path, {"/dev/stdout", "out.lst"});
    launch.interactive = true;
    Started started = start_program(launch);
    ::close(started.keyboard);
    started.keyboard = -1;
    Finished finished = wait_program(started);
    ::close(started.unread);
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.standard_output, input_file("/dev/stdout") + cant_open("/dev/stdout"));
    EXPECT_EQ(finished.standard_error,
              "relabel: /dev/stdout: it is where standard output goes\r\n");
    EXPECT_FALSE(fs::exists(scratch.path / "out.lst"));
}

// The input is opened again by name before each later pass, and the name may reach another
// file by then: the file standard output goes to is refused there too.
TEST(ProgramFaults, InputThatBecomesTheFileOfStandardOutputIsRefused) {
    FifoRun run;
    int first = run.feed(kListing);
    fs::remove(run.fifo);
    fs::create_symlink(run.started.capture / "stdout", run.fifo);
    ::close(first);
    Finished finished = wait_program(run.started);
    EXPECT_EQ(finished.exit_status, 1);
    EXPECT_EQ(finished.standard_output, kStarted + cant_open("in.fifo"));
    EXPECT_EQ(finished.standard_error, "relabel: in.fifo: it is where standard output goes\r\n");
    EXPECT_EQ(read_file(run.output), "");
}

#if defined(RELABEL_SIGNAL_WHEN_ACTION_SET) && !defined(RELABEL_EMULATOR)
// A signal that falls right after the exit action is set, while the output still holds the
// last run's lines and its emptying has not ended (the preloaded shim holds it back), ends the
// run with the output empty: never those lines left as this run's.
TEST(ProgramFaults, SignalAsTheExitActionIsSetLeavesTheOutputEmpty) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    write_file(scratch.path / "out.lst", "a line of the last run\r\n");
    ::setenv("LD_PRELOAD", RELABEL_SIGNAL_WHEN_ACTION_SET, 1);
    Finished finished = run_program(launch_in(scratch.path, {"in.lst", "out.lst"}, "\n"));
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(finished.signal, SIGTERM);
    EXPECT_EQ(finished.standard_output, input_file("in.lst") + output_file("out.lst"));
    EXPECT_EQ(read_file(scratch.path / "out.lst"), "");
}
#endif

#if defined(RELABEL_NO_THREADS) && !defined(RELABEL_EMULATOR)
// Where the system gives no thread, the run does all its work alone, the output's emptying
// included: the same output, none of the last run's bytes left, a success.
TEST(ProgramFaults, WithoutThreadsTheRunIsTheSame) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    write_file(scratch.path / "out.lst", std::string(300, 'o') + "\r\n");
    ::setenv("LD_PRELOAD", RELABEL_NO_THREADS, 1);
    Finished finished = run_program(launch_in(scratch.path, {"in.lst", "out.lst"}, "\n"));
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_output, input_file("in.lst") + output_file("out.lst") + kDone);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
}
#endif

#if defined(RELABEL_FAILING_NEW) && !defined(RELABEL_EMULATOR)
// Memory that runs out as the output writer takes its buffer, the first allocation of that
// size, ends the run with status 3 before the output is opened: the last run's lines are never
// left in a file this run named as its output, where they would pass for this run's.
TEST(ProgramFaults, MemoryRunningOutForTheWriterNeverLeavesTheLastRunsLines) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    const std::string last_run = "a line of the last run\r\n";
    write_file(scratch.path / "out.lst", last_run);
    const std::size_t writer_buffer = kDefaultBlock + kDefaultBlock / 4;
    ::setenv("LD_PRELOAD", RELABEL_FAILING_NEW, 1);
    ::setenv("RELABEL_FAIL_NEW_FROM", std::to_string(writer_buffer).c_str(), 1);
    Finished finished = run_program(launch_in(scratch.path, {"in.lst", "out.lst"}, "\n"));
    ::unsetenv("LD_PRELOAD");
    ::unsetenv("RELABEL_FAIL_NEW_FROM");
    EXPECT_EQ(finished.exit_status, 3);
    EXPECT_EQ(finished.standard_error, kAbnormalEnd);
    EXPECT_EQ(finished.standard_output, input_file("in.lst"));
    EXPECT_EQ(read_file(scratch.path / "out.lst"), last_run);
}
#endif

// Standard input that fails to read (a directory, as `relabel < /` gives it) gives no name,
// and says the system's reason: never taken for standard input at its end.
TEST(ProgramFaults, StandardInputThatFailsToReadSaysWhy) {
    const std::string why = ": no name was given: standard input could not be read: " +
                            std::string(std::strerror(EISDIR)) + "\r\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string standard_output;
    } rows[] = {
        {{}, 1, "Give input name: Can't open file: \r\n"},
        {{"in.lst"}, 2, input_file("in.lst") + "Give output name: Can't open/create file: \r\n"},
    };
    for (const auto& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", kListing);
        Launch launch = launch_in(scratch.path, row.arguments);
        launch.standard_input_from = scratch.path.string();
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.exit_status, row.status) << row.arguments.size();
        EXPECT_EQ(finished.standard_output, row.standard_output) << row.arguments.size();
        EXPECT_EQ(finished.standard_error, "relabel: " + why) << row.arguments.size();
    }
}

#if defined(__linux__)
// Sets or clears the immutable flag of the file at `path`, which even root cannot open for
// writing while it is set; false where the file system has no such flag.
bool set_immutable(const fs::path& path, bool immutable) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// Standard input at its end is its end, even when a call failed before it: here the output
// name, another name of the input that cannot be opened for writing, fails to open and is
// asked for again, and then no name comes. The earlier failure's reason is no reason for the
// end of the names.
TEST(ProgramFaults, StandardInputAtItsEndAfterAFailedOpenIsItsEnd) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    fs::create_hard_link(scratch.path / "in.lst", scratch.path / "same.lst");
    if (!set_immutable(scratch.path / "in.lst", true))
        GTEST_SKIP() << "the file system has no immutable flag";
    struct Mutable {  // the scratch folder can be removed only once the flag is gone
        fs::path path;
        ~Mutable() { set_immutable(path, false); }
    } guard{scratch.path / "in.lst"};
    Finished finished = run_program(launch_in(scratch.path, {"in.lst"}, "same.lst\n"));
    EXPECT_EQ(finished.exit_status, 2);
    EXPECT_EQ(finished.standard_error,
              "relabel: same.lst: it is the input file\r\n"
              "relabel: : no name was given: standard input ended\r\n");
}
#endif

// While the last pass waits for input, every completed line is already in the file; a signal
// then ends the process by that signal, leaving exactly those lines. So does a fault's signal
// that another process sends.
TEST(ProgramFaults, SignalDuringTheLastPassKeepsTheCompletedLines) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV}) {
        FifoRun run;
        run.feed_whole_pass(kListing);
        run.feed_whole_pass(kListing);
        int last = run.feed("0100 JMP 0104\n0102 NOP\n0104 RE");
        EXPECT_TRUE(wait_for_file(run.output, "\tJMP\tL00000\r\n\tNOP\r\n"))
            << read_file(run.output);
        ::kill(run.started.pid, signal_number);
        Finished finished = wait_program(run.started);
        ::close(last);
        EXPECT_EQ(finished.signal, signal_number);
        EXPECT_EQ(read_file(run.output), "\tJMP\tL00000\r\n\tNOP\r\n") << signal_number;
        EXPECT_EQ(finished.standard_output, kStarted);
    }
}

// Whatever bytes come in, the program ends normally with the output the rules give. The files
// are in memory: a 200 MB line must not fail the test on a nearly full disk.
struct ExtremeInput {
    const char* why;
    std::string (*listing)();
    std::string (*relabelled)();
};

PRINT_CASE_AS_ITS_REASON(ExtremeInput)

constexpr std::size_t kHugeLine = 200'000'000;

const ExtremeInput kExtremeInputs[] = {
    {"one line of 200 MB", [] { return "A B " + std::string(kHugeLine, 'x') + "\n"; },
     [] { return "\tB\t" + std::string(kHugeLine, 'x') + "\r\n"; }},
    {"a million labels", [] { return self_referencing_lines(1'000'000, "\r\n"); },
     [] { return self_referencing_output(1'000'000); }},
    {"a file of NUL bytes", [] { return std::string(1'000'000, '\0'); },
     [] { return std::string("\t\r\n"); }},
    {"lines of NUL bytes and blanks", [] { return std::string("\0 \0 \0\n\0\0 \0\n", 11); },
     [] { return std::string("L00000\t\0\tL00000\r\n\t\0\r\n", 21); }},
    {"a file of separators only",
     [] { return std::string(" \t \n\t\t\n \r\n") + std::string(100'000, ' '); },
     [] { return std::string("\t\r\n\t\r\n\t\r\n\t\r\n"); }},
};

class ExtremeInputs : public testing::TestWithParam<ExtremeInput> {};

TEST_P(ExtremeInputs, AreRelabelledLikeAnyOther) {
    ScratchDirectory scratch(memory_folder());
    write_file(scratch.path / "in.lst", GetParam().listing());
    Finished finished = run_program(launch_in(scratch.path, {"in.lst", "out.lst"}, "\n"));
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_error, "");
    EXPECT_TRUE(read_file(scratch.path / "out.lst") == GetParam().relabelled());
}

INSTANTIATE_TEST_SUITE_P(Cases, ExtremeInputs, testing::ValuesIn(kExtremeInputs),
                         case_name<ExtremeInput>);

// Started under nohup, the program keeps ignoring SIGHUP and finishes its work.
TEST(ProgramFaults, IgnoredHangupStaysIgnored) {
    FifoRun run(0, true);
    run.feed_whole_pass(kListing);
    run.feed_whole_pass(kListing);
    int last = run.feed("0100 JMP 0104\n0102 NOP\n0104 RE");
    EXPECT_TRUE(wait_for_file(run.output, "\tJMP\tL00000\r\n\tNOP\r\n"));
    ::kill(run.started.pid, SIGHUP);
    ASSERT_EQ(::write(last, "T\n", 2), 2);
    ::close(last);
    Finished finished = wait_program(run.started);
    EXPECT_EQ(finished.signal, 0);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(read_file(run.output), kRelabelled);
}

#ifndef RELABEL_SANITIZED  // the sanitizers' own memory reservations do not fit a small limit
constexpr std::size_t kSmallAddressSpace = 96u << 20;
constexpr std::size_t kLastPassAddressSpace = 150u << 20;

// Under a limit on its address space, the program runs out of memory only where the listing
// asks for more than the limit holds, and then ends with status 3, the message on standard
// error and every line it completed before in the file.
TEST(ProgramFaults, MemoryRunsOutOnlyWhereTheListingNeedsMore) {
#ifdef RELABEL_EMULATOR
    GTEST_SKIP() << "the emulator takes the address-space limit for itself, not the program";
#endif
    struct Row {
        const char* why;
        std::string listing;
        std::size_t address_space;
        int status;
        std::string written;
    };
    std::string distinct_operands;
    for (int i = 0; i < 4'000'000; ++i) distinct_operands += "A B " + std::to_string(i) + "\n";
    const std::string line_30_mb(30u << 20, 'x');
    const std::string line_3_mb(3u << 20, 'y');
    const Row rows[] = {
        // Every pass reads the same listing, so only the output line can need more memory in
        // the last pass than before: a line of 60 MB fits the reader's buffer (64 MB) in the
        // first two passes, but not the writer's copy of it as well.
        {"a line that only the last pass cannot hold keeps every written line",
         kListing + "A B " + std::string(60u << 20, 'x') + "\n", kLastPassAddressSpace, 3,
         kRelabelled},
        // Only a UTF-16 output keeps room to encode a flush in.
        {"a UTF-8 line that the reader and the writer both hold takes no room for UTF-16",
         kListing + "A B " + line_30_mb + "\n", kLastPassAddressSpace, 0,
         kRelabelled + "\tB\t" + line_30_mb + "\r\n"},
        // Read at once with the lines before it and the start of the next, the long line is
        // still written a line at a time: never a third copy of it beside the writer's.
        {"a long line read in one batch with others is held by the reader and the writer alone",
         kListing + "A B " + line_30_mb + "\nA C " + line_3_mb + "\n", kLastPassAddressSpace, 0,
         kRelabelled + "\tB\t" + line_30_mb + "\r\n\tC\t" + line_3_mb + "\r\n"},
        {"too many distinct operands for the table", distinct_operands, kSmallAddressSpace, 3, ""},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", row.listing);
        Launch launch = launch_in(scratch.path, {"in.lst", "out.lst"}, "\n");
        launch.address_space_limit = row.address_space;
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.exit_status, row.status) << row.why;
        EXPECT_EQ(finished.standard_error, row.status == 0 ? "" : kAbnormalEnd) << row.why;
        EXPECT_EQ(finished.standard_output,
                  input_file("in.lst") + output_file("out.lst") + (row.status == 0 ? kDone : ""))
            << row.why;
        EXPECT_TRUE(read_file(scratch.path / "out.lst") == row.written) << row.why;
    }
}

// Writes `head`, then `count` lines made by `line`, to `path` a line at a time: a child
// started from the test counts the test's own memory in its peak, which must stay small.
template <typename Line>
void write_lines(const fs::path& path, const std::string& head, int count, Line line) {
    std::ofstream file(path, std::ios::binary);
    file << head;
    for (int i = 0; i < count; ++i) file << line(i);
}

// The program holds one line and the table, never the file: many more lines over the same
// names take the same memory, whether they are short or long.
TEST(ProgramFaults, MemoryDoesNotGrowWithTheLengthOfTheListing) {
    struct Row {
        const char* why;
        std::string head;
        int few;
        int many;
        std::string (*line)(int);
    };
    const Row rows[] = {
        {"200,000 short lines, then ten times as many", "", 200'000, 2'000'000,
         [](int i) {
             int n = i % 200'000;
             return std::to_string(n) + " JMP " + std::to_string((n * 7) % 200'000) + "\r\n";
         }},
        // After a line of 2 MB the reader reads megabytes at once, many long lines at a time.
        {"40 lines of 100 KB, then 300", "A JMP B\r\nB NOP " + std::string(2u << 20, 'w') + "\r\n",
         40, 300,
         [](int i) { return std::to_string(i) + " DB " + std::string(100'000, 'v') + "\r\n"; }},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_lines(scratch.path / "few.lst", row.head, row.few, row.line);
        write_lines(scratch.path / "many.lst", row.head, row.many, row.line);
        Finished short_run = run_program(launch_in(scratch.path, {"few.lst", "few.out"}));
        Finished long_run = run_program(launch_in(scratch.path, {"many.lst", "many.out"}));
        ASSERT_EQ(short_run.exit_status, 0) << row.why;
        ASSERT_EQ(long_run.exit_status, 0) << row.why;
        EXPECT_LT(long_run.peak_kib, short_run.peak_kib + 2048)
            << row.why << ": " << short_run.peak_kib << " KiB, then " << long_run.peak_kib
            << " KiB";
    }
}
#endif

// The input ends at a Ctrl-Z: a pass reads no further, so it goes on while the rest of the
// input has not even been written.
TEST(ProgramFaults, NothingIsReadAfterCtrlZ) {
    FifoRun run;
    std::vector<int> held;
    for (int pass = 0; pass < 3; ++pass) {
        int fd = open_fifo_for_writing(run.fifo);
        ASSERT_GE(fd, 0) << "pass " << pass << " never opened its input";
        // A new FIFO under the name before the pass can end, so the next pass opens that one.
        fs::remove(run.fifo);
        run.make_fifo();
        std::string bytes = kListing + "\x1a" + "0200 JMP 0102\n";
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        held.push_back(fd);  // held open: the pass never sees the end of the file
    }
    EXPECT_TRUE(wait_for_file(run.output, kRelabelled));
    Finished finished = wait_program(run.started);
    for (int fd : held) ::close(fd);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(read_file(run.output), kRelabelled);
}

// A disk that fills up in the middle of a block: the run fails with the message, and the file
// is cut back to the last whole line that fitted; for a UTF-16 listing, the limit falling
// inside a character, to the end of a whole UTF-16 line.
TEST(ProgramFaults, FullDiskLeavesWholeLinesOnly) {
    struct Row {
        const char* why;
        std::string listing;
        std::string relabelled;
        std::size_t room;  // not a multiple of the line length
        std::string line_end;
    };
    const Row rows[] = {
        {"bytes", self_referencing_lines(20'000), self_referencing_output(20'000), 65'536, "\r\n"},
        {"UTF-16", utf16_listing(self_referencing_lines(20'000), false),
         utf16_listing(self_referencing_output(20'000), false), 65'535, std::string("\r\0\n\0", 4)},
    };
    for (const Row& row : rows) {
        ScratchDirectory scratch;
        write_file(scratch.path / "in.lst", row.listing);
        Launch launch = launch_in(scratch.path, {"in.lst", "out.lst"}, "\n");
        launch.file_size_limit = row.room;
        Finished finished = run_program(launch);
        EXPECT_EQ(finished.exit_status, 4) << row.why;
        EXPECT_EQ(finished.standard_output,
                  input_file("in.lst") + output_file("out.lst") + cant_write("out.lst"))
            << row.why;
        std::string written = read_file(scratch.path / "out.lst");
        EXPECT_GT(written.size(), 60'000u) << row.why;
        EXPECT_TRUE(written.ends_with(row.line_end)) << row.why << ": no part of a line";
        EXPECT_TRUE(row.relabelled.starts_with(written)) << row.why;
    }
}

// A person sees each prompt before the program waits, and the whole output is in the file
// before the closing prompt asks for Enter.
TEST(ProgramFaults, EachPromptShowsBeforeTheProgramWaits) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    Launch launch = launch_in(scratch.path, {}, "");
    launch.interactive = true;
    Started started = start_program(launch);
    EXPECT_EQ(read_screen_until(started, kGiveInput), kGiveInput);
    ASSERT_EQ(::write(started.keyboard, "in.lst\n", 7), 7);
    EXPECT_EQ(read_screen_until(started, kGiveOutput), kGiveOutput);
    ASSERT_EQ(::write(started.keyboard, "out.lst\n", 8), 8);
    EXPECT_EQ(read_screen_until(started, kDone), kDone);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
    EXPECT_EQ(::kill(started.pid, 0), 0) << "it waits for Enter";
    ASSERT_EQ(::write(started.keyboard, "\nnext command\n", 14), 14);
    Finished finished = wait_program(started);
    EXPECT_EQ(finished.exit_status, 0);
    EXPECT_EQ(finished.standard_output, "");
    // The closing pause takes one byte; the rest stays for whoever reads the console next.
    char rest[64];
    EXPECT_EQ(std::string(rest, std::max<ssize_t>(0, ::read(started.unread, rest, sizeof rest))),
              "next command\n");
    ::close(started.unread);
}

// What a run whose standard input is a terminal printed, how it ended, and what it left unread
// of what was typed there.
struct TerminalRun {
    Finished finished;
    std::string unread;
};

// Runs relabel with `arguments` in `scratch` at a terminal where `typed` is typed.
TerminalRun run_at_terminal(const ScratchDirectory& scratch, std::vector<std::string> arguments,
                            const std::string& typed) {
    Launch launch = launch_in(scratch.path, std::move(arguments));
    launch.terminal = true;
    Started started = start_program(launch);
    EXPECT_EQ(::write(started.keyboard, typed.data(), typed.size()),
              static_cast<ssize_t>(typed.size()));
    int master = started.keyboard;  // kept open: closing it would discard the typed input
    started.keyboard = -1;
    TerminalRun run{wait_program(started), ""};
    char bytes[64];
    for (ssize_t got; (got = ::read(started.unread, bytes, sizeof bytes)) > 0;)
        run.unread.append(bytes, static_cast<std::size_t>(got));
    ::close(started.unread);
    ::close(master);
    return run;
}

// At a terminal the closing pause takes the whole line typed: what is typed there before
// Enter must never reach the shell as a command once the program has ended.
TEST(ProgramFaults, ClosingPauseAtATerminalTakesTheWholeLine) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    TerminalRun run = run_at_terminal(scratch, {"in.lst", "out.lst"}, "yes\nnext\n");
    EXPECT_EQ(run.finished.exit_status, 0);
    EXPECT_EQ(run.finished.standard_output, input_file("in.lst") + output_file("out.lst") + kDone);
    EXPECT_EQ(read_file(scratch.path / "out.lst"), kRelabelled);
    EXPECT_EQ(run.unread, "next\n") << "only the lines after the one that answered the prompt";
}

// The terminal standard input reads from, named as the output, is the user's choice: the
// listing is shown there, and only a console stream's file or pipe is refused.
TEST(ProgramFaults, TheTerminalOfStandardInputMayBeTheOutput) {
    ScratchDirectory scratch;
    write_file(scratch.path / "in.lst", kListing);
    TerminalRun run = run_at_terminal(scratch, {"in.lst", "/dev/stdin"}, "\n");
    EXPECT_EQ(run.finished.exit_status, 0);
    EXPECT_EQ(run.finished.standard_output,
              input_file("in.lst") + output_file("/dev/stdin") + kDone);
}

}  // namespace
