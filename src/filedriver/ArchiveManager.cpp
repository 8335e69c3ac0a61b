/*
 * Keeps one opened archive per archive path for the whole process. archive() looks the key up in a
 * mutex-guarded map and opens and stores the archive on first use; the other calls go through it
 * or remove entries.
 */
#include "filedriver/ArchiveManager.h"

#include "filedriver/FileOp.h"
#include "filedriver/ZarnArchive.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"

namespace filedriver {

ArchiveManager& ArchiveManager::instance()
{
    static ArchiveManager manager;
    return manager;
}

std::u16string ArchiveManager::key(std::u16string_view path)
{
    // Separators become backslashes, so one archive named with either separator maps to one key.
    return zarn::toBackslashes(archivePart(path));
}

std::shared_ptr<ZarnArchive> ArchiveManager::archive(std::u16string_view path)
{
    std::u16string part = key(path);
    // The lock is held across opening too, so two threads asking for the same new archive open it
    // only once.
    synchronisation::MutexLocker locker(lock);
    auto found = archives.find(part);
    if (found != archives.end())
        return found->second;
    if (part.empty() || !exists(part, false))
        ZARN_THROW("ArchiveManager: archive '%ls' not found", part.c_str());
    auto opened = std::make_shared<ZarnArchive>(part);
    archives.emplace(part, opened);
    return opened;
}

bool ArchiveManager::hasEntry(std::u16string_view path)
{
    std::shared_ptr<ZarnArchive> opened = archive(path);
    // The archive's own mutex guards the search, since one archive is shared by every caller.
    synchronisation::MutexLocker locker(opened->mutex());
    return opened->findFile(zarn::fileName(path)) >= 0;
}

std::vector<std::u16string> ArchiveManager::entryNames(std::u16string_view path)
{
    std::shared_ptr<ZarnArchive> opened = archive(path);
    synchronisation::MutexLocker locker(opened->mutex());
    return opened->fileNames();
}

void ArchiveManager::drop(std::u16string_view path)
{
    std::u16string part = key(path);
    synchronisation::MutexLocker locker(lock);
    archives.erase(part);
}

void ArchiveManager::dropAll()
{
    synchronisation::MutexLocker locker(lock);
    archives.clear();
}

}  // namespace filedriver
