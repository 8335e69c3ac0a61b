// The worker pool: every piece once, from several threads or the caller's
// alone, and a piece's exception reaches the caller; pieces set aside.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "zarn/WorkerPool.h"

TEST(WorkerPool, EveryIndexRunsOnceWhateverTheNumberOfThreads)
{
    for (unsigned threads : {1u, 2u, 5u}) {
        zarn::WorkerPool pool(threads);
        EXPECT_EQ(pool.size(), threads);
        // Several rounds on one pool, of sizes below and above its threads.
        for (size_t count : {size_t(0), size_t(1), size_t(3), size_t(1000)}) {
            std::vector<std::atomic<int>> calls(count);
            std::atomic<bool> badWorker{false};
            pool.forEach(count, [&](size_t i, unsigned worker) {
                calls[i]++;
                if (worker >= threads)
                    badWorker = true;
            });
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(calls[i], 1) << threads << " threads, index " << i << " of " << count;
            EXPECT_FALSE(badWorker);
        }
    }
    EXPECT_GE(zarn::WorkerPool().size(), 1u);
}

TEST(WorkerPool, PoolOfOneRunsOnTheCallersThread)
{
    zarn::WorkerPool pool(1);
    std::set<std::thread::id> seen;
    pool.forEach(50, [&](size_t, unsigned) { seen.insert(std::this_thread::get_id()); });
    EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(WorkerPool, AnExceptionOfAPieceIsThrownToTheCallerAndThePoolGoesOn)
{
    for (unsigned threads : {1u, 3u}) {
        zarn::WorkerPool pool(threads);
        EXPECT_THROW(pool.forEach(100,
                                  [](size_t i, unsigned) {
                                      if (i == 17)
                                          throw std::runtime_error("piece 17");
                                  }),
                     std::runtime_error);
        std::atomic<size_t> sum{0};
        pool.forEach(10, [&](size_t i, unsigned) { sum += i; });
        EXPECT_EQ(sum, 45u);
    }
}

TEST(WorkerPool, APieceSetAsideRunsOnceAndItsExceptionReachesTheCaller)
{
    for (unsigned threads : {1u, 2u, 4u}) {
        zarn::WorkerPool pool(threads);
        std::atomic<int> calls{0};
        std::thread::id ranOn;
        std::future<void> done = pool.runAside([&] {
            ranOn = std::this_thread::get_id();
            ++calls;
        });
        done.get();
        EXPECT_EQ(calls, 1) << threads << " threads";
        // A pool of one runs it at once, on the caller's thread.
        if (threads == 1)
            EXPECT_EQ(ranOn, std::this_thread::get_id());
        std::future<void> failed = pool.runAside([] { throw std::runtime_error("aside"); });
        EXPECT_THROW(failed.get(), std::runtime_error) << threads << " threads";
    }
}

TEST(WorkerPool, ForEachGoesOnWhileAPieceIsAsideAndThePoolWaitsForIt)
{
    for (unsigned threads : {2u, 3u}) {
        std::atomic<bool> release{false};
        std::atomic<int> asideDone{0};
        {
            zarn::WorkerPool pool(threads);
            // Holds a thread until the caller's own work is done.
            std::future<void> held = pool.runAside([&] {
                while (!release)
                    std::this_thread::yield();
                ++asideDone;
            });
            std::atomic<size_t> sum{0};
            pool.forEach(200, [&](size_t i, unsigned) { sum += i; });
            EXPECT_EQ(sum, 199u * 200u / 2u);
            EXPECT_EQ(asideDone, 0);
            release = true;
            held.get();
            EXPECT_EQ(asideDone, 1);
            // Pieces still queued when the pool ends are done before it ends.
            for (int i = 0; i < 5; ++i)
                pool.runAside([&] { ++asideDone; });
        }
        EXPECT_EQ(asideDone, 6) << threads << " threads";
    }
}

TEST(WorkerPool, InterruptsReachOnlyTheCallersThread)
{
    auto interruptsHeld = [] {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 &&
               sigismember(&mask, SIGHUP) == 1;
    };
    ASSERT_FALSE(interruptsHeld());
    zarn::WorkerPool pool(3);
    EXPECT_FALSE(interruptsHeld());  // the caller's own mask is as it was
    std::atomic<bool> workerHeld{false};
    pool.runAside([&] { workerHeld = interruptsHeld(); }).get();
    EXPECT_TRUE(workerHeld);
}
