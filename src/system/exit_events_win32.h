// The events that end a run from outside on Windows: Ctrl-C, Ctrl-Break, the console closed,
// logoff and shutdown, which arrive on a thread of their own. One lock guards the exit action
// and the console mode a read has lent; the handler takes it and keeps it to the end.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Takes and gives back the lock that every flush and every move of the output buffer holds,
// and the handler with them; calls nest on one thread.
void lock_exit_events();
void unlock_exit_events();

// Sets the action an event calls first, and its argument, as one; a null action stops that.
void set_exit_action(void (*action)(void* argument), void* argument);

// True for the console events that end the run: Ctrl-C, Ctrl-Break, the console closed,
// logoff and shutdown.
bool ends_the_run(DWORD event);

// The console event's first half: takes the lock, then the exit action and its argument as
// one, clearing them, and calls the action. Returns with the lock held.
void act_on_exit_event();

// Notes, under the lock, that a read set the console input mode of `console`, found as
// `found`, for its own use: whoever ends first gives it back, the read or an event's handler.
void lend_console_mode(HANDLE console, DWORD found);

// Gives the console the input mode lent, when a read still has it lent; only once. Called with
// the lock held.
void give_back_console_mode();

// Handles a console event: one that ends the run is acted on (act_on_exit_event), the
// console's input mode given back, and the process ended with STATUS_CONTROL_C_EXIT
// (TerminateProcess), the lock still held; TRUE. Any other event is left to the system: FALSE,
// with nothing done.
BOOL WINAPI handle_console_event(DWORD event);
