// Emptying the output file while the first pass runs: the system may wait, before it frees a
// file's old bytes, for their writes to the disk to end (some milliseconds for a file just
// written, about a tenth of a run over a million lines), and nothing needs the file empty
// before the last pass writes to it.
#pragma once

#include <atomic>

#include "system_io.h"

struct OutputEmptying {
    int fd = -1;                   // the file being emptied, or emptied
    std::atomic<bool> done{true};  // the emptying has ended, emptied or failed; false while it runs
    bool failed = false;           // the file could not be emptied; set before `done`
    int failure = 0;               // then the system's code for why
    bool on_thread = false;        // `thread` empties it and is still to be joined
    SystemThread thread;
};

// Starts emptying the disk file `fd`, on a thread of its own where the system gives one, else
// here and now. Allocates nothing but the thread.
void start_emptying(OutputEmptying& emptying, int fd);

// Waits for the emptying to end; returns whether the file is empty, else `failure` says why.
// Later calls return the same.
bool finish_emptying(OutputEmptying& emptying);

// For an exit action, which the process ends right after: empties the file at once unless the
// emptying has ended, so that the old bytes never outlive the run. Calls truncate_file alone.
void empty_before_exit(OutputEmptying& emptying);
