// Stand-ins for the system in the Windows layer's tests: a test puts its own functions in the
// layer's table of system calls while a FakeSystemCalls lives, and plays a console event
// without ending the process.
#pragma once

#include <thread>

#include "exit_events_win32.h"
#include "system_calls_win32.h"

// Keeps the table of system calls as it was made, and puts it back at the end of the scope.
struct FakeSystemCalls {
    SystemCalls real = system_calls;
    FakeSystemCalls() = default;
    FakeSystemCalls(const FakeSystemCalls&) = delete;
    FakeSystemCalls& operator=(const FakeSystemCalls&) = delete;
    ~FakeSystemCalls() { system_calls = real; }
};

// Plays a console event's first half on a thread of its own, as the system does; it gives the
// lock back instead of ending the process.
inline std::thread exit_event() {
    return std::thread([] {
        act_on_exit_event();
        unlock_exit_events();
    });
}
