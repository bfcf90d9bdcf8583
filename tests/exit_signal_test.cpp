// What an ending from outside leaves in the output: the completed lines, once each, however
// the signals fall. POSIX signals and processes; the console events of Windows have no test
// here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "output_writer.h"
#include "scratch_files.h"
#include "system_io.h"
#include "utf16_strings.h"

namespace {

// Reads all that comes from the pipe end `fd` until every writer has closed it, then waits for
// the child `pid`; returns what came and the signal that ended the child (0 if none).
std::pair<std::string, int> received_until_ended(int fd, pid_t pid) {
    std::string received;
    char bytes[4096];
    for (ssize_t got; (got = ::read(fd, bytes, sizeof bytes)) > 0;)
        received.append(bytes, static_cast<std::size_t>(got));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {received, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

// Runs `body` in a child process whose writer sends to a pipe; returns what reached the pipe
// and the signal that ended the child (0 if none).
template <typename Body>
std::pair<std::string, int> in_child_writing_to_pipe(Body body) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        OutputWriter writer;
        open_writer(writer, file_sink(ends[1]), 1 << 20);
        on_exit_event(write_completed_lines, &writer);
        body(writer);
        ::_exit(0);
    }
    ::close(ends[1]);
    auto ended = received_until_ended(ends[0], pid);
    ::close(ends[0]);
    return ended;
}

// Every signal that ends a process by default and can be caught, but for the faults of the
// process itself and the two that are made write errors.
std::vector<int> exit_signals() {
    std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGXCPU,
                                SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
#if defined(__linux__)
    signals.insert(signals.end(), {SIGPWR, SIGIO, SIGSTKFLT});
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        signals.push_back(signal_number);
#endif
    return signals;
}

// Whether a process that raises `signal_number` ends by it: an emulator keeps some real-time
// signals for itself, and a signal that cannot be sent cannot end a run either.
bool ends_a_process(int signal_number) {
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::raise(signal_number);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

// Every signal that would end the process keeps the completed lines, then ends it as itself.
TEST(ExitSignal, ExitSignalWritesTheCompletedLinesAndEndsTheProcess) {
    for (int sent : exit_signals()) {
        if (!ends_a_process(sent)) continue;
        auto [received, signal_number] = in_child_writing_to_pipe([sent](OutputWriter& writer) {
            rlimit no_core{0, 0};  // SIGQUIT and SIGXCPU would leave a core file
            ::setrlimit(RLIMIT_CORE, &no_core);
            put_bytes(writer, "done");
            end_line(writer);
            put_bytes(writer, "half");
            ::raise(sent);
        });
        EXPECT_EQ(received, "done\r\n") << sent;
        EXPECT_EQ(signal_number, sent);
    }
}

// The signals a fault raises, which another process can send as well.
const int kFaultSignals[] = {SIGABRT, SIGTRAP, SIGSEGV, SIGBUS, SIGSYS, SIGFPE, SIGILL};

// The ways another process sends a signal; each gives the handler another code and sender.
enum class Sender { Kill, Queue, ThreadKill, QueueAsIfItself };

void send_signal(pid_t pid, int signal_number, Sender sender) {
    switch (sender) {
        case Sender::Kill:  // SI_USER, the sender's id
            ::kill(pid, signal_number);
            break;
        case Sender::Queue:  // SI_QUEUE
            ::sigqueue(pid, signal_number, sigval{});
            break;
        case Sender::ThreadKill:  // SI_TKILL, the sender's id
            ::syscall(SYS_tgkill, pid, pid, signal_number);
            break;
        case Sender::QueueAsIfItself: {  // SI_QUEUE claiming to come from the receiver
            siginfo_t info{};
            info.si_signo = signal_number;
            info.si_code = SI_QUEUE;
            info.si_pid = pid;
            info.si_uid = ::getuid();
            ::syscall(SYS_rt_sigqueueinfo, pid, signal_number, &info);
            break;
        }
    }
}

// Runs `body` in a child whose writer sends to a pipe, while the test, once the child says it
// is ready, sends `signal_number` the way `sender` does and then lets it go on; returns what
// reached the pipe and the signal that ended the child.
template <typename Body>
std::pair<std::string, int> in_child_signalled_from_outside(int signal_number, Sender sender,
                                                            Body body) {
    int data[2], ready[2], go[2];
    EXPECT_EQ(::pipe(data), 0);
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(go), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::close(data[0]);
        OutputWriter writer;
        open_writer(writer, file_sink(data[1]), 1 << 20);
        on_exit_event(write_completed_lines, &writer);
        auto signal_now = [&] {
            char byte = 'r';
            if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(2);
        };
        body(writer, signal_now);
        ::_exit(0);
    }
    ::close(data[1]);
    char byte;
    if (::read(ready[0], &byte, 1) == 1) {
        send_signal(pid, signal_number, sender);
        EXPECT_EQ(::write(go[1], "g", 1), 1);
    }
    auto ended = received_until_ended(data[0], pid);
    for (int fd : {data[0], ready[0], ready[1], go[0], go[1]}) ::close(fd);
    return ended;
}

// A fault's signal sent by another process, however it is sent, is no fault of the run: the
// completed lines are kept, and the process ends by that signal.
TEST(ExitSignal, FaultSignalFromAnotherProcessWritesTheCompletedLines) {
#ifdef RELABEL_EMULATOR
    // qemu-user at times hands SIGSEGV, SIGILL or SIGFPE sent by another process to the program
    // as a fault of its own (seen in about one run in six): what the sender's signal carries
    // never reaches the program, so there is nothing to tell apart.
    GTEST_SKIP() << "the emulator at times loses who sent a fault signal";
#endif
    for (Sender sender :
         {Sender::Kill, Sender::Queue, Sender::ThreadKill, Sender::QueueAsIfItself}) {
        for (int sent : kFaultSignals) {
            auto [received, signal_number] = in_child_signalled_from_outside(
                sent, sender, [](OutputWriter& writer, auto signal_now) {
                    put_bytes(writer, "done");
                    end_line(writer);
                    put_bytes(writer, "half");
                    signal_now();
                    for (;;) ::pause();
                });
            EXPECT_EQ(received, "done\r\n") << sent << " sent as " << static_cast<int>(sender);
            EXPECT_EQ(signal_number, sent);
        }
    }
}

// While a flush is under way such a signal waits, as the exit signals do: the handler would
// otherwise write the same lines again, or lines the flush was moving.
TEST(ExitSignal, FaultSignalFromAnotherProcessWaitsForTheFlush) {
#ifdef RELABEL_EMULATOR
    // qemu-user takes a fault signal that comes while the program holds it for a fault of the
    // program's own, and ends it at once: the system it stands in for would wait.
    GTEST_SKIP() << "the emulator ends a program at a held fault signal";
#endif
    for (int sent : kFaultSignals) {
        auto [received, signal_number] = in_child_signalled_from_outside(
            sent, Sender::Kill, [](OutputWriter& writer, auto signal_now) {
                put_bytes(writer, "first");
                end_line(writer);
                hold_exit_events();
                signal_now();
                flush_writer(writer);
                put_bytes(writer, "second");
                end_line(writer);
                release_exit_events();
                for (;;) ::pause();
            });
        EXPECT_EQ(received, "first\r\nsecond\r\n") << sent;
        EXPECT_EQ(signal_number, sent);
    }
}

// A fault of the process itself ends it at once, writing nothing more: its memory, the
// writer's included, can no longer be trusted. Raised by the system for an instruction, or by
// the process at itself (abort, raise, kill of its own id).
TEST(ExitSignal, OwnFaultEndsTheProcessAtOnce) {
    struct Row {
        const char* why;
        int signal_number;
        void (*fault)();
    };
    const Row rows[] = {
        {"abort", SIGABRT, [] { std::abort(); }},
        {"raise", SIGTRAP, [] { ::raise(SIGTRAP); }},
        {"kill of its own id", SIGBUS, [] { ::kill(::getpid(), SIGBUS); }},
        {"a write to an address that has no page", SIGSEGV,
         [] {
             void* page =
                 ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             ::munmap(page, 4096);
             *static_cast<volatile char*>(page) = 1;
         }},
        {"a write to a page that may only be read", SIGSEGV,
         [] {
             void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile char*>(page) = 1;
         }},
    };
    for (const Row& row : rows) {
        auto [received, signal_number] = in_child_writing_to_pipe([&row](OutputWriter& writer) {
            rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            put_bytes(writer, "done");
            end_line(writer);
            row.fault();
        });
        EXPECT_EQ(received, "") << row.why;
        EXPECT_EQ(signal_number, row.signal_number) << row.why;
    }
}

// A signal while the events are held waits for the last release: the flush's own hold and
// release nest inside the outer ones, and so do those of choosing how the text is written.
TEST(ExitSignal, SignalDuringAFlushWritesNothingTwice) {
    for (TextEncoding encoding : {TextEncoding::Bytes, TextEncoding::Utf16LE}) {
        auto [received, signal_number] = in_child_writing_to_pipe([encoding](OutputWriter& writer) {
            write_text_as(writer, encoding);
            put_bytes(writer, "first");
            end_line(writer);
            hold_exit_events();  // as if the signal came while the flush below was under way
            ::raise(SIGINT);
            flush_writer(writer);
            put_bytes(writer, "second");
            end_line(writer);
            release_exit_events();
        });
        const std::string lines = "first\r\nsecond\r\n";
        EXPECT_EQ(received, encoding == TextEncoding::Bytes ? lines : utf16_file(lines, false));
        EXPECT_EQ(signal_number, SIGINT);
    }
}

// A second exit signal that arrives while the handler is still writing waits: otherwise it
// would write the completed lines again from their start, and the part that the first write
// had already put in the pipe would reach the file twice.
TEST(ExitSignal, SecondSignalDuringTheHandlersWriteWritesNothingTwice) {
    int data[2], ready[2];
    ASSERT_EQ(::pipe(data), 0);
    ASSERT_EQ(::pipe(ready), 0);
    std::string expected;
    for (int i = 0; i < 20'000; ++i) expected += "line " + std::to_string(i) + "\r\n";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(data[0]);
        OutputWriter writer;
        open_writer(writer, file_sink(data[1]), 1 << 20);  // far more than the pipe holds
        on_exit_event(write_completed_lines, &writer);
        for (int i = 0; i < 20'000; ++i) {
            put_bytes(writer, "line " + std::to_string(i));
            end_line(writer);
        }
        if (::write(ready[1], "r", 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(data[1]);
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(pid, SIGTERM);  // the handler fills the pipe and waits in its write
    pollfd written{data[0], POLLIN, 0};
    ASSERT_EQ(::poll(&written, 1, 20'000), 1) << "the handler never wrote";
    ::usleep(100'000);
    ::kill(pid, SIGINT);
    ::usleep(200'000);
    auto [received, signal_number] = received_until_ended(data[0], pid);
    ::close(data[0]);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
    EXPECT_EQ(signal_number, SIGTERM);
}

// An exit signal that comes while the disk is nearly full (a limit on the file's size): the
// handler's write is taken only in part, and the file must still end at a line's end, cut back
// there by the handler. Each row writes "line N" lines to a file through a writer, then sends
// SIGTERM; `before` gives every line in the order written.
struct NearlyFullDisk {
    const char* why;
    int lines;
    rlim_t room;               // the file's size limit: the disk is full after this many bytes
    bool utf16;                // the sink writes UTF-16 (little-endian) from a buffer of its own
    std::size_t block;         // the writer's
    bool until_a_write_fails;  // then one more line completed, and room again
    std::size_t more_than;     // bytes the file holds after, at the least
};

// clang-format off
const NearlyFullDisk kNearlyFullDisks[] = {
    {"the room ends mid-line, nothing written before the signal",
     10'000, 50'001, false, 1 << 20, false, 50'001 - 20},
    {"the same through a UTF-16 sink, the room ending inside a character",
     10'000, 50'001, true, 1 << 20, false, 50'001 - 40},
    // Once a write has failed and the file was cut back to its last whole line, lines
    // completed later are dropped: a signal must not write them after the cut, where they
    // would follow a gap of lost lines.
    {"after a failed write the handler writes nothing",
     1'000, 5'001, false, 4096, true, 0},
};
// clang-format on

TEST(ExitSignal, HandlerOnANearlyFullDiskLeavesWholeLinesOnly) {
    for (const NearlyFullDisk& row : kNearlyFullDisks) {
        ScratchDirectory scratch;
        const std::string name = (scratch.path / "out.lst").string();
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string all;
        for (int i = 0; i < row.lines; ++i) all += "line " + std::to_string(i) + "\r\n";
        pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails as on a full disk
            rlimit limit{row.room, row.until_a_write_fails ? RLIM_INFINITY : row.room};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            OutputWriter writer;
            open_writer(writer, file_sink(fd), row.block);
            if (row.utf16) writer.sink = text_sink(writer.sink.bytes, TextEncoding::Utf16LE);
            on_exit_event(write_completed_lines, &writer);
            int i = 0;
            for (; row.until_a_write_fails ? !writer.failed : i < row.lines; ++i) {
                put_bytes(writer, "line " + std::to_string(i));
                end_line(writer);
            }
            if (row.until_a_write_fails) {
                put_bytes(writer, "line " + std::to_string(i));  // completed, never flushed
                end_line(writer);
                limit.rlim_cur = RLIM_INFINITY;  // room again, as when another program frees some
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::raise(SIGTERM);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fd);
        const std::string written = read_file(name);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << row.why;
        EXPECT_GT(written.size(), row.more_than) << row.why;
        EXPECT_TRUE(written.ends_with(row.utf16 ? std::string("\r\0\n\0", 4) : "\r\n"))
            << row.why << ": no part of a line";
        EXPECT_TRUE((row.utf16 ? utf16_file(all, false) : all).starts_with(written))
            << row.why << ": no line after a gap";
    }
}

// Clearing the action while signals come must never call an action without its argument: a
// signal after the clearing ends the process as if none had been set, writing nothing.
TEST(ExitSignal, SignalAfterTheActionIsClearedWritesNothing) {
    auto [received, signal_number] = in_child_writing_to_pipe([](OutputWriter& writer) {
        put_bytes(writer, "done");
        end_line(writer);
        on_exit_event(nullptr, nullptr);
        ::raise(SIGTERM);
    });
    EXPECT_EQ(received, "");
    EXPECT_EQ(signal_number, SIGTERM);
}

}  // namespace
