// The events that end a run from outside on Windows: which console events end it, the exit
// action called once under the lock, and the handler, with the process's end played by the
// test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "exit_events_win32.h"
#include "system_io.h"
#include "system_stand_ins_win32.h"

namespace {

// ---- The console event's first half

TEST(ExitEvent, EveryConsoleEventThatEndsAProgramEndsTheRun) {
    for (DWORD event :
         {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT})
        EXPECT_TRUE(ends_the_run(event)) << event;
    EXPECT_FALSE(ends_the_run(3));  // no such event
    EXPECT_FALSE(ends_the_run(7));
}

std::atomic<int> action_calls{0};
std::atomic<void*> action_argument{nullptr};

void record_action(void* argument) {
    ++action_calls;
    action_argument = argument;
}

TEST(ExitEvent, CallsTheActionOnceWithItsArgument) {
    action_calls = 0;
    int writer = 0;
    on_exit_event(record_action, &writer);
    exit_event().join();
    EXPECT_EQ(action_calls, 1);
    EXPECT_EQ(action_argument, &writer);
    exit_event().join();
    EXPECT_EQ(action_calls, 1) << "a second event finds no action";
    on_exit_event(nullptr, nullptr);
}

// An event that comes while the events are held waits, and is acted on at the release.
TEST(ExitEvent, WaitsWhileHeld) {
    action_calls = 0;
    int writer = 0;
    on_exit_event(record_action, &writer);
    hold_exit_events();
    hold_exit_events();
    std::thread event = exit_event();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release_exit_events();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(action_calls, 0) << "held until the last release";
    release_exit_events();
    event.join();
    EXPECT_EQ(action_calls, 1);
    on_exit_event(nullptr, nullptr);
}

// The driver ends the run while an event waits for the lock: it clears the action and its
// argument, then releases. The event must find neither, not an action without its argument.
TEST(ExitEvent, AnEventWhileTheRunEndsFindsNeitherHalf) {
    action_calls = 0;
    int writer = 0;
    on_exit_event(record_action, &writer);
    hold_exit_events();  // the driver's last flush
    std::thread event = exit_event();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the event waits for the lock
    on_exit_event(nullptr, nullptr);
    release_exit_events();
    event.join();
    EXPECT_EQ(action_calls, 0);
}

// What a console event's handler did, in order, with a stand-in for ending the process.
std::vector<std::string> event_steps;

void step_action(void*) { event_steps.emplace_back("action"); }

BOOL WINAPI step_mode_given_back(HANDLE, DWORD) {
    event_steps.emplace_back("mode given back");
    return TRUE;
}

BOOL WINAPI step_end(HANDLE process, UINT status) {
    EXPECT_EQ(process, ::GetCurrentProcess());
    event_steps.push_back("ended with " + std::to_string(status));
    return TRUE;
}

// An event that ends the run calls the action, gives the console its mode back and ends the
// process as the system would, keeping the lock so that the main thread writes nothing more;
// any other event is the system's, and nothing is done.
TEST(ExitEvent, TheHandlerActsGivesTheModeBackAndEndsAsTheSystemWould) {
    const std::vector<std::string> ending = {"action", "mode given back",
                                             "ended with " + std::to_string(STATUS_CONTROL_C_EXIT)};
    struct Row {
        DWORD event;
        BOOL handled;
    };
    const Row rows[] = {{CTRL_C_EVENT, TRUE},
                        {CTRL_BREAK_EVENT, TRUE},
                        {CTRL_CLOSE_EVENT, TRUE},
                        {CTRL_LOGOFF_EVENT, TRUE},
                        {CTRL_SHUTDOWN_EVENT, TRUE},
                        {3, FALSE},
                        {7, FALSE}};
    FakeSystemCalls fakes;
    system_calls.set_console_mode = step_mode_given_back;
    system_calls.terminate_process = step_end;
    for (const Row& row : rows) {
        event_steps.clear();
        int writer = 0;
        on_exit_event(step_action, &writer);
        lend_console_mode(nullptr, ENABLE_PROCESSED_INPUT);  // a read is under way
        EXPECT_EQ(handle_console_event(row.event), row.handled) << row.event;
        EXPECT_EQ(event_steps, row.handled ? ending : std::vector<std::string>{}) << row.event;
        std::atomic<bool> held_elsewhere{false};
        std::thread other([&] {
            hold_exit_events();
            held_elsewhere = true;
            release_exit_events();
        });
        // Whatever the handler did, the lock is released here when this thread holds it, so
        // that a handler that takes it wrongly fails the test rather than hangs it.
        if (row.handled) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(held_elsewhere) << row.event << ": the handler keeps the lock";
        } else {
            for (int wait = 0; wait < 500 && !held_elsewhere; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(held_elsewhere) << row.event << ": not the handler's, the lock is free";
        }
        if (!held_elsewhere) release_exit_events();
        other.join();
        on_exit_event(nullptr, nullptr);
        give_back_console_mode();  // what a read left lent, where no event took it
        event_steps.clear();
    }
}

}  // namespace
