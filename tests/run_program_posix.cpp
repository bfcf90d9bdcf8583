// Starting the program on POSIX systems: fork and exec, pipes, a pseudo-terminal.
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The words of the command that starts the program: the emulator's first, for a program built
// for another machine.
std::vector<std::string> command_words(const Launch& launch) {
    std::vector<std::string> words;
#ifdef RELABEL_EMULATOR
    std::stringstream emulator(RELABEL_EMULATOR);
    for (std::string word; std::getline(emulator, word, '|');) words.push_back(word);
#endif
    words.emplace_back(RELABEL_PROGRAM);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    return words;
}

// The ends of what the program's standard streams are joined to, when not to files: pipes for
// an interactive launch or an unread output, a pseudo-terminal for a terminal one.
struct ConsoleEnds {
    int keyboard[2] = {-1, -1};  // the program's end, the test's end
    int screen[2] = {-1, -1};    // the test's end, the program's end
    bool screen_is_pipe = false;
    std::string terminal_name;
};

ConsoleEnds open_console(const Launch& launch) {
    ConsoleEnds console;
    if (launch.interactive &&
        (::pipe2(console.keyboard, O_CLOEXEC) != 0 || ::pipe2(console.screen, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    if (launch.output_unread) {
        if (::pipe2(console.screen, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        ::close(console.screen[0]);  // every write to it fails: a broken pipe
        console.screen[0] = -1;
    }
    console.screen_is_pipe = launch.interactive || launch.output_unread;
    if (launch.terminal) {
        int& typed = console.keyboard[1];
        typed = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (typed < 0 || ::grantpt(typed) != 0 || ::unlockpt(typed) != 0)
            throw std::runtime_error("no pseudo-terminal");
        console.terminal_name = ::ptsname(typed);
        console.keyboard[0] =
            ::open(console.terminal_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (console.keyboard[0] < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    }
    return console;
}

// Where the program's standard streams go when they are files, and its working directory.
struct Files {
    std::string in, out, err, directory;
};

// In the child: joins the standard streams, enters the directory and closes the streams the
// launch asks closed; ends the child with status 127 when that fails.
void set_up_streams(const Launch& launch, const ConsoleEnds& console, const Files& files) {
    int in_fd = launch.interactive ? console.keyboard[0]
                : launch.terminal  ? ::open(console.terminal_name.c_str(), O_RDWR | O_NOCTTY)
                                   : ::open(files.in.c_str(), O_RDONLY);
    int out_fd = console.screen_is_pipe
                     ? console.screen[1]
                     : ::open(files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = ::open(files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 ||
        ::dup2(err_fd, 2) < 0 || ::chdir(files.directory.c_str()) != 0)
        ::_exit(127);
    for (int fd = 0; fd < 3; ++fd)
        if (launch.closed_streams & (1 << fd)) ::close(fd);
}

// In the child: the signal dispositions, limits and devices the launch asks for.
void set_up_process(const Launch& launch) {
    // The program starts with the dispositions and the signal mask a shell gives it, whatever
    // the test set: every signal it does not handle itself ends it.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        ::signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (launch.hangup_ignored) ::signal(SIGHUP, SIG_IGN);
    if (!launch.temporary_folder.empty()) ::setenv("TMPDIR", launch.temporary_folder.c_str(), 1);
    if (launch.file_size_limit != 0) {  // as `ulimit -f` in a shell sets it
        rlimit limit{launch.file_size_limit, launch.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (launch.without_null_device &&
        (::unshare(CLONE_NEWNS) != 0 ||
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::mount("none", "/dev", "tmpfs", 0, nullptr) != 0))
        ::_exit(kNoPrivateDevices);
    if (launch.address_space_limit != 0) {
        rlimit limit{launch.address_space_limit, launch.address_space_limit};
        ::setrlimit(RLIMIT_AS, &limit);
    }
}

}  // namespace

Started start_program(const Launch& launch) {
    std::string pattern = (fs::temp_directory_path() / "relabel-capture-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    fs::path capture = pattern;
    write_file(capture / "stdin", launch.standard_input);

    std::vector<std::string> words = command_words(launch);
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    Files files{(capture / "stdin").string(), (capture / "stdout").string(),
                (capture / "stderr").string(), launch.directory.string()};
    if (!launch.standard_output_to.empty()) files.out = launch.standard_output_to;
    if (!launch.standard_input_from.empty()) files.in = launch.standard_input_from;

    ConsoleEnds console = open_console(launch);
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        set_up_streams(launch, console, files);
        set_up_process(launch);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (console.screen_is_pipe) ::close(console.screen[1]);
    return {pid, capture, console.keyboard[1], console.screen[0], console.keyboard[0]};
}

Finished wait_program(const Started& started) {
    int status = 0;
    rusage usage{};
    while (::wait4(started.pid, &status, 0, &usage) < 0) {
    }
    Finished finished;
    finished.peak_kib = usage.ru_maxrss;
    if (started.keyboard >= 0) ::close(started.keyboard);
    if (started.screen >= 0) {
        finished.standard_output = read_screen_until(started, std::string(1, '\0'), 5);
        ::close(started.screen);
    }
    if (WIFEXITED(status)) finished.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
    if (started.screen < 0) finished.standard_output = read_file(started.capture / "stdout");
    finished.standard_error = read_file(started.capture / "stderr");
    std::error_code ignored;
    fs::remove_all(started.capture, ignored);
    return finished;
}

Finished run_program(const Launch& launch) { return wait_program(start_program(launch)); }

std::string read_screen_until(const Started& started, const std::string& wanted, int seconds) {
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (seen.find(wanted) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{started.screen, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char bytes[4096];
        ssize_t got = ::read(started.screen, bytes, sizeof bytes);
        if (got <= 0) break;
        seen.append(bytes, static_cast<std::size_t>(got));
    }
    return seen;
}

int open_fifo_for_writing(const fs::path& fifo, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}
