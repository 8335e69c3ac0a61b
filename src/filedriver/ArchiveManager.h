#pragma once
// The process's opened archives: each archive file is opened once and shared
// by every cursor that reads from it.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zarn/synchronisation.h"

namespace filedriver {

class ZarnArchive;

class ArchiveManager {
public:
    static ArchiveManager& instance();

    // The archive named by the archive part of path (see archivePart in
    // FileOp.h), opened on first use. Throws "ArchiveManager: archive '<path>'
    // not found" when the file does not exist, and the archive's own errors
    // when it is damaged.
    std::shared_ptr<ZarnArchive> archive(std::u16string_view path);
    // Whether the archive of path holds an entry named like the path's file name.
    bool hasEntry(std::u16string_view path);
    // The entry names of the archive of path, in archive order.
    std::vector<std::u16string> entryNames(std::u16string_view path);

    // Forgets the opened copy of the archive of path (cursors that hold it
    // keep reading it); the next use opens the file again.
    void drop(std::u16string_view path);
    void dropAll();

private:
    ArchiveManager() = default;
    static std::u16string key(std::u16string_view path);

    std::map<std::u16string, std::shared_ptr<ZarnArchive>> archives;
    synchronisation::Mutex lock;
};

}  // namespace filedriver
