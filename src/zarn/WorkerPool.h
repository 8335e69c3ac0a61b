#pragma once
// A pool of worker threads for pure, independent pieces of work within one
// stage of the import (compressing archive blocks, for instance). The stage
// stays in charge: forEach() hands out the pieces and returns when every one
// is done, so what a stage writes does not depend on the number of threads.
//
// The pool has one thread per core by default; the calling thread works too,
// so a pool of one runs everything on the caller's thread and starts none.
// Interrupts (SIGINT, SIGTERM, SIGHUP) never reach the pool's threads.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarn {

class WorkerPool {
public:
    // threads = 0: one per core (at least one).
    explicit WorkerPool(unsigned threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The workers, the calling thread included.
    unsigned size() const { return workerCount; }

    // Calls task(index, worker) once for every index below count, from up to
    // size() threads at once; worker (below size()) tells the thread, for
    // state kept per thread. Returns when all calls are done; the first
    // exception a call threw is thrown again here (the remaining indices are
    // skipped).
    void forEach(size_t count, const std::function<void(size_t index, unsigned worker)>& task);

    // The number of cores (at least one).
    static unsigned cores();

private:
    void work(unsigned worker);
    void runShare(unsigned worker);

    unsigned workerCount;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    const std::function<void(size_t, unsigned)>* current = nullptr;
    size_t total = 0;
    size_t nextIndex = 0;
    unsigned busy = 0;
    uint64_t round = 0;
    bool stopping = false;
    std::exception_ptr failure;
};

}  // namespace zarn
