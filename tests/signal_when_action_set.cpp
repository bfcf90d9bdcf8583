// Preloaded into the program by a test: sends the process SIGTERM the moment it has set its
// own handling of that signal, so that the signal falls right after the exit action is set,
// before anything else the program does next.
#include <dlfcn.h>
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
