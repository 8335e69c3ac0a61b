#pragma once
// While alive, the calling thread holds back the interrupts (SIGINT, SIGTERM,
// SIGHUP); threads started meanwhile inherit that. Threads that do work aside
// (the worker pool's, a background task's) never take an interrupt: its
// handler runs on the pipeline's thread, which holds interrupts back while it
// registers a working file for their cleanup.
#include <pthread.h>
#include <signal.h>

namespace zarn {

class InterruptsBlocked {
public:
    InterruptsBlocked()
    {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&interrupts, signal);
        pthread_sigmask(SIG_BLOCK, &interrupts, &previous);
    }
    ~InterruptsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    sigset_t previous;
};

}  // namespace zarn
