/*
 * Truncates the output to zero bytes, on a thread of its own where start_emptying gets one, else
 * inline, and keeps any failure before `done` is set. finish_emptying joins the thread at most
 * once and then reports that kept result; exit actions check `done` instead.
 */
#include "output_emptying.h"

#include "speed_tricks.h"

namespace {

void empty(OutputEmptying& emptying) {
    if (!truncate_file(emptying.fd, 0)) {
        emptying.failure = last_failure();  // this thread's own
        emptying.failed = true;
    }
    // Set last: an exit action that sees it skips its own truncation.
    emptying.done.store(true, std::memory_order_release);
}

void empty_on_thread(void* emptying) { empty(*static_cast<OutputEmptying*>(emptying)); }

}  // namespace

void start_emptying(OutputEmptying& emptying, int fd) {
    emptying.fd = fd;
    emptying.failed = false;
    emptying.failure = 0;
    // Release: an exit action that sees the emptying running sees which file it empties.
    emptying.done.store(false, std::memory_order_release);
    emptying.on_thread =
        kEmptyingThread && start_thread(emptying.thread, empty_on_thread, &emptying);
    if (!emptying.on_thread) empty(emptying);
}

bool finish_emptying(OutputEmptying& emptying) {
    if (emptying.on_thread) {
        join_thread(emptying.thread);
        emptying.on_thread = false;
    }
    return !emptying.failed;
}

void empty_before_exit(OutputEmptying& emptying) {
    // This does not wait for the thread; a second truncation to zero leaves the file just as
    // empty.
    if (!emptying.done.load(std::memory_order_acquire)) truncate_file(emptying.fd, 0);
}
