#include "system_io.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/futex.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "whole_characters.h"

namespace {

// The errno of the latest call here that failed, on this thread. Written by each thread's flow
// and, on the thread that handles signals, by an exit action, which runs with that flow
// stopped: a plain int of the thread's own is enough.
thread_local volatile int recorded_failure = 0;

// Notes why the call that just failed did, and returns `result` for the caller to pass on.
template <typename Result>
Result failed_with(int code, Result result) {
    recorded_failure = code;
    return result;
}

}  // namespace

int last_failure() { return recorded_failure; }

std::size_t describe_failure(int failure, char* into, std::size_t capacity) {
    if (capacity == 0) return 0;
    char words[256] = "";
    // The GNU strerror_r returns the text, perhaps not in `words`; the POSIX one fills it.
    auto result = ::strerror_r(failure, words, sizeof words);
    const char* text = words;
    if constexpr (std::is_same_v<decltype(result), char*>) text = result;
    std::size_t length = whole_characters(text, std::strlen(text), capacity);
    std::copy_n(text, length, into);
    return length;
}

bool prepare_process() {
    for (int fd : {kStandardInput, kStandardOutput, kStandardError}) {
        // The lowest free number is taken, and every lower one is open by now: it is `fd`.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd)
            return false;
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    // The system's words for a failure in the user's language and character set; nothing
    // else in relabel depends on the locale.
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    return true;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

int open_for_reading(const std::string& name) {
    int fd;
    do fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed_with(errno, -1);
    struct stat status;
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return failed_with(EISDIR, -1);
    }
    return fd;
}

int open_for_writing(const std::string& name) {
    int fd;
    do fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? failed_with(errno, -1) : fd;
}

// Linux keeps every unnamed pipe in a file system of its own, which no path reaches. Elsewhere
// such a pipe is not told from a named FIFO, and is opened again as one.
bool is_unnamed_pipe([[maybe_unused]] int fd) {
#if defined(__linux__)
    struct statfs system;
    return ::fstatfs(fd, &system) == 0 && system.f_type == PIPEFS_MAGIC;
#else
    return false;
#endif
}

std::string temporary_folder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

int open_unnamed_file(const std::string& folder) {
    int fd;
#if defined(O_TMPFILE)
    do fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
#endif
    // Where the file system makes no unnamed files: a name made for the file and removed at
    // once, the exit events held meanwhile so that none can leave it behind. A folder that
    // takes no file at all fails here too, for the same reason.
    std::string name = folder + "/relabel-XXXXXX";
    hold_exit_events();
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    int failure = errno;
    if (fd >= 0) ::unlink(name.c_str());
    release_exit_events();
    return fd < 0 ? failed_with(failure, -1) : fd;
}

bool rewind_file(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0 || failed_with(errno, false); }

bool fill_random(void* into, std::size_t bytes) {
    auto* at = static_cast<char*>(into);
    while (bytes != 0) {
        ssize_t got = ::getrandom(at, bytes, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

namespace {

void* run_thread(void* thread) {
    const SystemThread& started = *static_cast<SystemThread*>(thread);
    started.work(started.argument);
    return nullptr;
}

}  // namespace

bool start_thread(SystemThread& thread, void (*work)(void*), void* argument) {
    static_assert(sizeof(pthread_t) <= sizeof thread.handle);
    thread.work = work;
    thread.argument = argument;
    // The new thread starts with every signal blocked (it inherits the mask it is created
    // under), so that a signal always goes to the flow that handles it.
    sigset_t every, before;
    sigfillset(&every);
    ::pthread_sigmask(SIG_SETMASK, &every, &before);
#if defined(__GLIBC__)
    // Threads share one heap, rather than each reserving one of its own (64 MiB of address
    // space): what a thread allocates is little and seldom, and under a limit on the address
    // space the reservation alone could make memory run out.
    ::mallopt(M_ARENA_MAX, 1);
#endif
    // A small stack: the work of a thread here goes a few calls deep, and its data is on the
    // heap. Address space again, not memory: only the pages used are.
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, std::size_t{256} << 10);
    pthread_t id;
    int failed = ::pthread_create(&id, &attributes, run_thread, &thread);
    ::pthread_attr_destroy(&attributes);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (failed != 0) return false;
    thread.handle = 0;
    std::memcpy(&thread.handle, &id, sizeof id);
    return true;
}

void join_thread(SystemThread& thread) {
    pthread_t id;
    std::memcpy(&id, &thread.handle, sizeof id);
    ::pthread_join(id, nullptr);
}

void wait_on_word(const std::atomic<std::uint32_t>& word, std::uint32_t value) {
    static_assert(sizeof word == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free);
#if defined(__linux__)
    ::syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value,
              nullptr, nullptr, 0);
#else
    word.wait(value);
#endif
}

void wake_word(std::atomic<std::uint32_t>& word) {
#if defined(__linux__)
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX,
              nullptr, nullptr, 0);
#else
    word.notify_all();
#endif
}

void advise_huge_pages([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    ::madvise(memory, bytes, MADV_HUGEPAGE);
#endif
}

bool close_file(int fd) { return ::close(fd) == 0 || errno == EINTR || failed_with(errno, false); }

namespace {

// True when two files' status tells one file: the same file system and index, or one device
// reached through two device nodes (a second node of the disk the input is on would write
// where the input is read).
bool one_file(const struct stat& a, const struct stat& b) {
    if (a.st_dev == b.st_dev && a.st_ino == b.st_ino) return true;
    bool devices =
        (S_ISBLK(a.st_mode) && S_ISBLK(b.st_mode)) || (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode));
    return devices && a.st_rdev == b.st_rdev;
}

}  // namespace

int open_for_identity(const std::string& name) {
#ifdef O_PATH
    // The file is located, not opened: a FIFO sees no reader, a device no opening.
    return ::open(name.c_str(), O_PATH | O_CLOEXEC);
#else
    return ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
}

bool same_file(int fd, int other) {
    struct stat a, b;
    return ::fstat(fd, &a) != 0 || ::fstat(other, &b) != 0 || one_file(a, b);
}

bool is_regular_file(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool is_storage(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

bool is_pipe(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

// A terminal outlives the programs that run in it.
bool console_is_ours_alone() { return false; }

bool input_out_of_reach() { return false; }

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

// A name is bytes to the system, whatever their encoding.
std::string name_from_input(std::string bytes) { return bytes; }

std::ptrdiff_t read_from(int fd, char* into, std::size_t capacity) {
    for (;;) {
        ssize_t got = ::read(fd, into, capacity);
        if (got >= 0) return got;
        if (errno != EINTR) return failed_with(errno, -1);
    }
}

bool write_to(int fd, const char* bytes, std::size_t count, std::size_t* written) {
    std::size_t done = 0;
    while (done != count) {
        ssize_t put = ::write(fd, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            recorded_failure = put < 0 ? errno : ENOSPC;  // taking nothing: no room left
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    if (written != nullptr) *written = done;
    return done == count;
}

bool truncate_file(int fd, std::uint64_t size) {
    int result;
    do result = ::ftruncate(fd, static_cast<off_t>(size));
    while (result != 0 && errno == EINTR);
    return result == 0 || failed_with(errno, false);
}

namespace {

// Every signal that ends a process by default and can be caught, but for those that report
// a fault in the process itself (kFaultSignals, below) and SIGPIPE and
// SIGXFSZ, which prepare_process turns into write errors: an interrupt, a termination, a
// hangup, a quit, a CPU-time limit, a timer, a user's or a real-time signal ends the run the
// same way. One left out would end the process in the middle of a write, part of a line on
// disk. Those of one system only are named where that system ends a process with them.
constexpr int kExitSignals[] = {
    SIGINT, SIGTERM, SIGHUP,    SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
#if defined(__linux__)
    SIGPWR, SIGIO,   SIGSTKFLT,
#endif
};

// The signals a fault of the process itself raises (a bad address, a bad instruction, a
// division by zero, a trap, a forbidden system call, a failed check that aborts), which any
// other process may send as well. Sent from outside they end the run as the exit signals do;
// raised by a fault of relabel's own they end it at once, since its memory can no longer be
// trusted. A real fault while they are held still ends the process at once: Linux unblocks
// a fault's signal, and abort unblocks its own.
constexpr int kFaultSignals[] = {SIGABRT, SIGTRAP, SIGSEGV, SIGBUS, SIGSYS, SIGFPE, SIGILL};

bool is_fault_signal(int signal_number) {
    for (int fault : kFaultSignals)
        if (fault == signal_number) return true;
    return false;
}

// True when the signal `info` describes was raised by relabel itself: by the system for an
// instruction of this process (a positive code, which no other process can send), or by the
// process to itself (abort and raise send it with its own id, which the system fills in and
// no other sender can set for these codes).
bool raised_by_itself(const siginfo_t& info) {
    if (info.si_code > 0) return true;
#if defined(SI_TKILL)
    if (info.si_code == SI_TKILL) return info.si_pid == ::getpid();
#endif
    return info.si_code == SI_USER && info.si_pid == ::getpid();
}

// The action and its argument, published as one through a single pointer, so that a signal
// never finds an action without its argument. Two slots: the one not published is written.
struct ExitHandler {
    ExitAction action;
    void* argument;
};
ExitHandler exit_handlers[2];
std::atomic<const ExitHandler*> exit_handler{nullptr};
static_assert(std::atomic<const ExitHandler*>::is_always_lock_free);
sigset_t held_signals;
int hold_depth = 0;

void act_and_die(int signal_number, siginfo_t* info, void*) {
    bool own_fault = is_fault_signal(signal_number) && raised_by_itself(*info);
    if (const ExitHandler* handler = exit_handler.load(); handler != nullptr && !own_fault)
        handler->action(handler->argument);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

sigset_t make_exit_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : kExitSignals) sigaddset(&set, signal_number);
    for (int signal_number : kFaultSignals) sigaddset(&set, signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        sigaddset(&set, signal_number);
#endif
    return set;
}

// The exit signals: kExitSignals, kFaultSignals and every real-time signal the system leaves
// to programs. Made once: every flush holds them.
const sigset_t& exit_signal_set() {
    static const sigset_t set = make_exit_signal_set();
    return set;
}

}  // namespace

void on_exit_event(ExitAction action_on_exit, void* argument) {
    const ExitHandler* published = exit_handler.load();
    ExitHandler* next = published == &exit_handlers[0] ? &exit_handlers[1] : &exit_handlers[0];
    *next = {action_on_exit, argument};
    exit_handler.store(action_on_exit != nullptr ? next : nullptr);
    struct sigaction action {};
    if (action_on_exit != nullptr) {
        action.sa_sigaction = act_and_die;
        action.sa_flags = SA_SIGINFO;
    } else {
        action.sa_handler = SIG_DFL;
    }
    action.sa_mask = exit_signal_set();
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&action.sa_mask, signal_number) != 1) continue;
        // A signal the process was started ignoring (a run meant to outlive its terminal
        // ignores the hangup) stays ignored.
        struct sigaction current {};
        ::sigaction(signal_number, nullptr, &current);
        if (current.sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
    }
}

void hold_exit_events() {
    if (hold_depth++ == 0) {
        ::sigprocmask(SIG_BLOCK, &exit_signal_set(), &held_signals);
    }
}

void release_exit_events() {
    if (--hold_depth == 0) ::sigprocmask(SIG_SETMASK, &held_signals, nullptr);
}
