/*
 * Wraps a std::recursive_mutex behind AMutex; MutexLocker locks the given mutex when built and
 * unlocks it when destroyed, doing nothing for a null pointer.
 */
#include "zarn/synchronisation.h"

namespace synchronisation {

void Mutex::lock() { handle.lock(); }

bool Mutex::tryLock() { return handle.try_lock(); }

bool Mutex::isLockedElsewhere()
{
    if (!handle.try_lock())
        return true;
    handle.unlock();
    return false;
}

void Mutex::unlock() { handle.unlock(); }

MutexLocker::MutexLocker(AMutex* mutex) : mutex(mutex)
{
    if (mutex)
        mutex->lock();
}

MutexLocker::~MutexLocker()
{
    if (mutex)
        mutex->unlock();
}

}  // namespace synchronisation
