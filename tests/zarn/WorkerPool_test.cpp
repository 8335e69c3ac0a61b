// The worker pool: every piece once, from several threads or the caller's
// alone, a piece's exception reaches the caller, interrupts only the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/ThreadSignals.h"
#include "zarn/WorkerPool.h"

using testing_support::interruptsHeld;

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

TEST(WorkerPool, InterruptsReachOnlyTheCallersThread)
{
    ASSERT_FALSE(interruptsHeld());
    zarn::WorkerPool pool(3);
    EXPECT_FALSE(interruptsHeld());  // the caller's own mask is as it was
    std::atomic<int> onPoolThreads{0};
    std::atomic<int> heldOnPoolThreads{0};
    std::atomic<int> heldOnCaller{0};
    // Slow pieces, so that the pool's threads take some of them.
    pool.forEach(200, [&](size_t, unsigned worker) {
        if (worker != 0) {
            ++onPoolThreads;
            heldOnPoolThreads += interruptsHeld() ? 1 : 0;
        } else {
            heldOnCaller += interruptsHeld() ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    });
    ASSERT_GT(onPoolThreads, 0) << "no piece ran on the pool's threads";
    EXPECT_EQ(heldOnPoolThreads, onPoolThreads);
    EXPECT_EQ(heldOnCaller, 0);
}
