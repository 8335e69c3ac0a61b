// A background task: its work runs aside, its exception reaches the waiter,
// dropping it stops the work, and interrupts never reach its thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/ThreadSignals.h"
#include "zarn/BackgroundTask.h"

using testing_support::interruptsHeld;

TEST(BackgroundTask, WorkRunsOnAnotherThreadWithoutInterrupts)
{
    ASSERT_FALSE(interruptsHeld());
    std::thread::id worker;
    bool held = false;
    zarn::BackgroundTask task([&](const zarn::BackgroundTask&) {
        worker = std::this_thread::get_id();
        held = interruptsHeld();
    });
    EXPECT_FALSE(interruptsHeld());  // the caller's own mask is as it was
    task.wait();
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(held);
    task.wait();  // a second wait returns at once
}

TEST(BackgroundTask, TheWorksExceptionIsThrownByWaitOnce)
{
    zarn::BackgroundTask task([](const zarn::BackgroundTask&) { throw std::runtime_error("aside"); });
    EXPECT_THROW(task.wait(), std::runtime_error);
    EXPECT_NO_THROW(task.wait());
    // Dropped without a wait, a failure goes with the task.
    zarn::BackgroundTask dropped([](const zarn::BackgroundTask&) { throw std::runtime_error("x"); });
}

TEST(BackgroundTask, DroppingTheTaskStopsItsWork)
{
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    {
        zarn::BackgroundTask task([&](const zarn::BackgroundTask& self) {
            started = true;
            while (!self.stopping())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStop = true;
        });
        while (!started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sawStop);
}
