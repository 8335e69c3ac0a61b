/*
 * Keeps a weak reference per path, so a reader lives only while some holder keeps it. open hands
 * back a live reader or opens a new one under the mutex, counting each open.
 */
#include "magma/search/EntityFilePool.h"

namespace magma {

std::shared_ptr<MefReader6> EntityFilePool::open(const std::u16string& path, std::string& error)
{
    synchronisation::MutexLocker lock(guard);
    // operator[] inserts an empty slot, which is erased again when the open fails.
    std::weak_ptr<MefReader6>& slot = readers[path];
    if (std::shared_ptr<MefReader6> shared = slot.lock())
        return shared;
    auto reader = std::make_shared<MefReader6>();
    ++openCount;
    if (!reader->open(path)) {
        error = reader->lastError();
        readers.erase(path);
        return nullptr;
    }
    slot = reader;
    return reader;
}

int32_t EntityFilePool::openFiles()
{
    synchronisation::MutexLocker lock(guard);
    int32_t count = 0;
    // Expired entries are pruned while the live ones are counted.
    for (auto it = readers.begin(); it != readers.end();) {
        if (it->second.expired()) {
            it = readers.erase(it);
        } else {
            ++count;
            ++it;
        }
    }
    return count;
}

}  // namespace magma
