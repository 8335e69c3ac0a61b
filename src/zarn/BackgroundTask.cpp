/*
 * Runs one job on its own thread; an exception the job throws is kept and thrown again by wait()
 * after the join.
 */
#include "zarn/BackgroundTask.h"

#include "zarn/InterruptsBlocked.h"

namespace zarn {

BackgroundTask::BackgroundTask(std::function<void(const BackgroundTask&)> task)
    : work(std::move(task))
{
    // The new thread inherits this blocked mask; the caller's own mask comes back when held ends.
    InterruptsBlocked held;
    thread = std::thread([this] {
        try {
            work(*this);
        } catch (...) {
            failure = std::current_exception();
        }
    });
}

BackgroundTask::~BackgroundTask()
{
    stop();
    if (thread.joinable())
        thread.join();
}

void BackgroundTask::wait()
{
    if (thread.joinable())
        thread.join();
    std::exception_ptr thrown = failure;
    failure = nullptr;
    if (thrown)
        std::rethrow_exception(thrown);
}

}  // namespace zarn
