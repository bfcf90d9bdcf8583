// Preloaded into the program by a test: the system gives no thread, as under a limit on the
// processes of a user or on memory, so that the program is seen to do all its work alone.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
    return EAGAIN;
}
