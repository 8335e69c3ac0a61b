#pragma once
// Process mutexes that guard objects shared between readers: the opened
// archives and the graphic entity reader pool. The program runs on one
// thread, so they never contend; they keep shared objects safe should a
// caller use them from several threads.
//
// The mutex is recursive, as the operating-system mutexes it stands for are:
// the thread that holds it may lock it again (and must unlock it as often).
#include <mutex>

namespace synchronisation {

class AMutex {
public:
    virtual ~AMutex() = default;
    // Waits without limit.
    virtual void lock() = 0;
    // Does not wait; true when the mutex was acquired.
    virtual bool tryLock() = 0;
    // Does not wait; false when the mutex could be taken (it is released again
    // at once), true when another thread holds it.
    virtual bool isLockedElsewhere() = 0;
    virtual void unlock() = 0;
};

class Mutex : public AMutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    ~Mutex() override = default;

    void lock() override;
    bool tryLock() override;
    bool isLockedElsewhere() override;
    void unlock() override;

private:
    std::recursive_mutex handle;
};

// Locks the mutex for its own lifetime.
class MutexLocker {
public:
    explicit MutexLocker(AMutex* mutex);
    explicit MutexLocker(AMutex& mutex) : MutexLocker(&mutex) {}
    MutexLocker(const MutexLocker&) = delete;
    MutexLocker& operator=(const MutexLocker&) = delete;
    virtual ~MutexLocker();

private:
    AMutex* mutex;
};

}  // namespace synchronisation
