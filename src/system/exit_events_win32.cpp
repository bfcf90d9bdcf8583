// The events that end a run from outside on Windows. One lock, held by every flush and every
// move of the output buffer (hold_exit_events), guards the exit action and its argument, and
// the handler holds it to the end.
#include "exit_events_win32.h"

#include <utility>

#include "console_win32.h"
#include "system_io.h"

namespace {

struct ExitLock {
    CRITICAL_SECTION section;
    ExitLock() { ::InitializeCriticalSection(&section); }
};
ExitLock exit_lock;
ExitAction exit_action = nullptr;  // with exit_argument, read and written under exit_lock only
void* exit_argument = nullptr;

// Ends as the system ends a console program on these events. Not by ExitProcess, which the
// system's own handling calls: it would run the libraries' detach code on this thread while
// the main thread, stopped anywhere, may hold a lock that code needs (the heap's, the C
// runtime's), and hang. The lines the action wrote are with the system already.
void terminate_with(UINT status) { ::TerminateProcess(::GetCurrentProcess(), status); }

BOOL WINAPI on_console_event(DWORD event) {
    return handle_console_event(event, {give_back_console_mode, terminate_with});
}

}  // namespace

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
    ::EnterCriticalSection(&exit_lock.section);
    ExitAction action = std::exchange(exit_action, nullptr);
    void* argument = std::exchange(exit_argument, nullptr);
    if (action != nullptr) action(argument);
}

BOOL handle_console_event(DWORD event, const EventEnding& ending) {
    if (!ends_the_run(event)) return FALSE;
    act_on_exit_event();
    // A read that the event ends never gets to give the console its mode back.
    ending.give_back_mode();
    // With STATUS_CONTROL_C_EXIT, the status the system's own handling gives, whether or not
    // an action was set; the lock stays held, so the main thread writes nothing more.
    ending.end(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void watch_console_events() { ::SetConsoleCtrlHandler(on_console_event, TRUE); }

void on_exit_event(ExitAction action, void* argument) {
    ::EnterCriticalSection(&exit_lock.section);
    exit_action = action;
    exit_argument = argument;
    ::LeaveCriticalSection(&exit_lock.section);
}

void hold_exit_events() { ::EnterCriticalSection(&exit_lock.section); }

void release_exit_events() { ::LeaveCriticalSection(&exit_lock.section); }
