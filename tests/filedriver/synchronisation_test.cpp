/*
 * The mutex must report itself as locked elsewhere only to threads other than its holder. The
 * helper asks on a new thread through std::async and waits for the answer. A tryLock that succeeds
 * there is undone on that same thread, so the test thread can still take the mutex afterwards.
 */
#include <future>

#include <gtest/gtest.h>

#include "zarn/synchronisation.h"

using namespace synchronisation;

namespace {

bool fromOtherThread(Mutex& mutex, bool (Mutex::*ask)())
{
    return std::async(std::launch::async, [&] {
               bool answer = (mutex.*ask)();
               if (ask == &Mutex::tryLock && answer)
                   mutex.unlock();
               return answer;
           }).get();
}

}  // namespace

TEST(Mutex, LockedElsewhereOnlyWhileAnotherThreadHoldsIt)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.isLockedElsewhere());
    EXPECT_FALSE(fromOtherThread(mutex, &Mutex::isLockedElsewhere));
    {
        MutexLocker locker(mutex);
        EXPECT_TRUE(fromOtherThread(mutex, &Mutex::isLockedElsewhere));
        EXPECT_FALSE(fromOtherThread(mutex, &Mutex::tryLock));
        // The holder may take it again, as with the system mutex.
        EXPECT_TRUE(mutex.tryLock());
        mutex.unlock();
        EXPECT_FALSE(mutex.isLockedElsewhere());
    }
    EXPECT_TRUE(fromOtherThread(mutex, &Mutex::tryLock));
    EXPECT_FALSE(fromOtherThread(mutex, &Mutex::isLockedElsewhere));
}
