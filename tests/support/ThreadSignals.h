#pragma once
// Whether the calling thread holds back the signals that stop a run
// (SIGINT, SIGTERM, SIGHUP). Threads that a run starts hold them all, so
// that an interrupt reaches the run's own thread; that thread holds none.
#include <pthread.h>
#include <signal.h>

namespace testing_support {

inline bool interruptsHeld()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
           sigismember(&mask, SIGHUP) == 1;
}

}  // namespace testing_support
