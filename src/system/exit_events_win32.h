// The events that end a run from outside on Windows: Ctrl-C, Ctrl-Break, the console closed,
// logoff and shutdown, which arrive on a thread of their own. The handler takes the calls that
// end the process passed in, so that a test can play an event without ending.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// True for the console events that end the run: Ctrl-C, Ctrl-Break, the console closed,
// logoff and shutdown.
bool ends_the_run(DWORD event);

// The console event's first half: takes the lock the flushes hold, then the exit action and
// its argument as one, clearing them, and calls the action. Returns with the lock held.
void act_on_exit_event();

// What a console event's handler does after the action: gives the console the input mode a
// read has lent back (give_back_console_mode), and ends the process with a status
// (TerminateProcess of the current process), which never returns but in a test.
struct EventEnding {
    void (*give_back_mode)();
    void (*end)(UINT status);
};

// Handles a console event: one that ends the run is acted on (act_on_exit_event), the
// console's input mode given back, and the process ended with STATUS_CONTROL_C_EXIT, the lock
// still held; TRUE. Any other event is left to the system: FALSE, with nothing done.
BOOL handle_console_event(DWORD event, const EventEnding& ending);

// Installs the console event handler; from then on the events above end the run by it. An
// event the process was started ignoring stays ignored.
void watch_console_events();
