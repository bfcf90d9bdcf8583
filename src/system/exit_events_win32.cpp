#include "exit_events_win32.h"

#include <atomic>
#include <utility>

#include "system_calls_win32.h"

namespace {

struct ExitLock {
    CRITICAL_SECTION section;
    ExitLock() { ::InitializeCriticalSection(&section); }
};
ExitLock exit_lock;
// With exit_argument, read and written under exit_lock only.
void (*exit_action)(void* argument) = nullptr;
void* exit_argument = nullptr;

// The console's input mode as found, while a read has another.
struct LentMode {
    HANDLE console = nullptr;
    DWORD found = 0;
    std::atomic<bool> lent{false};
};
LentMode lent_mode;

}  // namespace

void lock_exit_events() { system_calls.enter_critical_section(&exit_lock.section); }

void unlock_exit_events() { system_calls.leave_critical_section(&exit_lock.section); }

void set_exit_action(void (*action)(void* argument), void* argument) {
    lock_exit_events();
    exit_action = action;
    exit_argument = argument;
    unlock_exit_events();
}

bool ends_the_run(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return true;
        default:
            return false;
    }
}

void act_on_exit_event() {
    lock_exit_events();
    auto action = std::exchange(exit_action, nullptr);
    void* argument = std::exchange(exit_argument, nullptr);
    if (action != nullptr) action(argument);
}

void lend_console_mode(HANDLE console, DWORD found) {
    lent_mode.console = console;
    lent_mode.found = found;
    lent_mode.lent.store(true, std::memory_order_release);
}

void give_back_console_mode() {
    if (lent_mode.lent.exchange(false, std::memory_order_acq_rel))
        system_calls.set_console_mode(lent_mode.console, lent_mode.found);
}

BOOL WINAPI handle_console_event(DWORD event) {
    if (!ends_the_run(event)) return FALSE;
    act_on_exit_event();
    // A read that the event ends never gets to give the console its mode back.
    give_back_console_mode();
    // Ends as the system ends a console program on these events, with its status, whether or
    // not an action was set; the lock stays held, so the main thread writes nothing more. Not
    // by ExitProcess, which the system's own handling calls: it would run the libraries'
    // detach code on this thread while the main thread, stopped anywhere, may hold a lock that
    // code needs (the heap's, the C runtime's), and hang. The lines the action wrote are with
    // the system already.
    system_calls.terminate_process(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}
