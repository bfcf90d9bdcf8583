// Runs a command with its standard input from /dev/null and reports its wall time and peak
// resident memory, so benchmarks need no other tool. With --cpu the time is the processor
// time the command used (user and system), which other work on a busy machine disturbs far
// less than the wall time, since time spent waiting for a processor is left out.
//
//   measure [--cpu] COMMAND [ARGUMENT...]     prints: SECONDS PEAK_KIB EXIT_STATUS
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    bool cpu = argc > 1 && std::strcmp(argv[1], "--cpu") == 0;
    if (cpu) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: measure [--cpu] COMMAND [ARGUMENT...]\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int none = open("/dev/null", O_RDWR);
        dup2(none, 0);
        dup2(none, 1);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (cpu) {
        auto in_seconds = [](const timeval& time) {
            return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
        };
        seconds = in_seconds(usage.ru_utime) + in_seconds(usage.ru_stime);
    }
    std::printf("%.4f %ld %d\n", seconds, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
