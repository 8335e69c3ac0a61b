#pragma once
// The graphic entity files the entity search reads, opened through one pool
// so that loaders naming the same file share one opened reader (one handle,
// one plot cache) instead of opening the file once each.
//
// A file stays open while a loader holds its reader; when the last one lets
// it go, the file is closed and a later request opens it anew. Failures are
// not remembered: every request of a file that cannot be opened tries again
// (a loader asks once, see EntityLoader6).
//
// The pool's mutex guards the pool and the readers it hands out: whoever
// reads through a shared reader holds it for the read.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "magma/reader/MefReader6.h"
#include "zarn/synchronisation.h"

namespace magma {

class EntityFilePool {
public:
    EntityFilePool() = default;
    EntityFilePool(const EntityFilePool&) = delete;
    EntityFilePool& operator=(const EntityFilePool&) = delete;

    // The opened reader of the file (archive paths allowed), shared with
    // every other holder of the same path; null with the reason in error
    // when the file cannot be opened or read.
    std::shared_ptr<MefReader6> open(const std::u16string& path, std::string& error);

    // How many times the pool opened a file, and how many are open now.
    int32_t opens() const { return openCount; }
    int32_t openFiles();

    synchronisation::AMutex& mutex() { return guard; }

private:
    synchronisation::Mutex guard;
    std::map<std::u16string, std::weak_ptr<MefReader6>> readers;
    int32_t openCount = 0;
};

}  // namespace magma
