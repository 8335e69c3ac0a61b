#pragma once
// One piece of pure work that runs on a thread of its own while the pipeline
// goes on (compressing the archive blocks of a finished file while the next
// files are written). The pipeline waits for it where it needs its result;
// an exception thrown by the work is thrown again there. Interrupts never
// reach the task's thread.
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace zarn {

class BackgroundTask {
public:
    // Starts work on a new thread; the work should end soon once stopping()
    // turns true.
    explicit BackgroundTask(std::function<void(const BackgroundTask&)> work);
    // Asks the work to stop and waits for it; a failure not yet taken by
    // wait() is dropped.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Waits until the work has ended; throws its exception (once).
    void wait();
    // Asks the work to end soon (stopping() turns true).
    void stop() { stopRequested = true; }

    bool stopping() const { return stopRequested.load(std::memory_order_relaxed); }

private:
    std::function<void(const BackgroundTask&)> work;
    std::atomic<bool> stopRequested{false};
    std::exception_ptr failure;
    std::thread thread;
};

}  // namespace zarn
