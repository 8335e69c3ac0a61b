/*
 * Spreads the indices of one forEach() call over the calling thread and the pool's threads.
 * forEach() publishes the task and count and bumps the round under the lock; each waiting thread
 * sees the new round, counts itself in busy and claims indices one at a time in runShare(), while
 * the caller works too and then waits on done until busy is zero. The first exception is kept and
 * thrown again by forEach().
 */
#include "zarn/WorkerPool.h"

#include "zarn/InterruptsBlocked.h"

namespace zarn {

unsigned WorkerPool::cores()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

WorkerPool::WorkerPool(unsigned threadCount) : workerCount(threadCount == 0 ? cores() : threadCount)
{
    InterruptsBlocked held;
    // Worker 0 is the calling thread, so started threads are numbered from 1: a pool of 4 starts
    // threads 1, 2 and 3.
    for (unsigned w = 1; w < workerCount; ++w)
        threads.emplace_back([this, w] { work(w); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    for (auto& thread : threads)
        thread.join();
}

// Takes indices one at a time until none is left.
void WorkerPool::runShare(unsigned worker)
{
    std::unique_lock<std::mutex> hold(lock);
    while (nextIndex < total) {
        size_t index = nextIndex++;
        hold.unlock();
        try {
            (*current)(index, worker);
        } catch (...) {
            hold.lock();
            if (!failure)
                failure = std::current_exception();
            nextIndex = total;  // skip the rest
            hold.unlock();
        }
        hold.lock();
    }
}

void WorkerPool::work(unsigned worker)
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        // seen holds the last round this thread joined, so a spurious wake-up or a round it
        // already took part in does not run it again.
        wake.wait(hold, [&] { return stopping || round != seen; });
        if (stopping)
            return;
        seen = round;
        ++busy;
        hold.unlock();
        runShare(worker);
        hold.lock();
        --busy;
        done.notify_all();
    }
}

void WorkerPool::forEach(size_t count, const std::function<void(size_t, unsigned)>& task)
{
    if (count == 0)
        return;
    {
        std::lock_guard<std::mutex> hold(lock);
        current = &task;
        total = count;
        nextIndex = 0;
        failure = nullptr;
        ++round;
    }
    if (!threads.empty() && count > 1)
        wake.notify_all();
    runShare(0);
    std::unique_lock<std::mutex> hold(lock);
    // Every index is taken; wait until the threads that took one are done.
    done.wait(hold, [&] { return busy == 0; });
    current = nullptr;
    std::exception_ptr thrown = failure;
    failure = nullptr;
    hold.unlock();
    if (thrown)
        std::rethrow_exception(thrown);
}

}  // namespace zarn
