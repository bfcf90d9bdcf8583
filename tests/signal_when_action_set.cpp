// Preloaded into the program by a test: sends the process SIGTERM the moment it has set its
// own handling of that signal, so that the signal falls right after the exit action is set,
// before anything else the program does next; and holds back every truncation made on another
// thread than the first, so that the output's emptying has surely not ended when it comes.
#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>

extern "C" int sigaction(int signal_number, const struct sigaction* action,
                         struct sigaction* old_action) {
    using Sigaction = int (*)(int, const struct sigaction*, struct sigaction*);
    static const auto next = reinterpret_cast<Sigaction>(::dlsym(RTLD_NEXT, "sigaction"));
    static bool sent = false;
    int result = next(signal_number, action, old_action);
    if (result == 0 && signal_number == SIGTERM && action != nullptr &&
        (action->sa_flags & SA_SIGINFO) != 0 && !sent) {
        sent = true;
        ::kill(::getpid(), SIGTERM);
    }
    return result;
}

extern "C" int ftruncate(int fd, off_t size) {
    using Ftruncate = int (*)(int, off_t);
    static const auto next = reinterpret_cast<Ftruncate>(::dlsym(RTLD_NEXT, "ftruncate"));
    if (::gettid() != ::getpid()) ::sleep(5);  // the signal ends the process meanwhile
    return next(fd, size);
}
