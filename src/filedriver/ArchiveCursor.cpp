/*
 * Reads one archive entry as a read-only file. The constructor resolves the entry through the
 * shared archive and records where its bytes begin and how many there are. seek, read and
 * readInPlace then move a position within that span and fetch bytes from the archive's contents.
 * write and put do nothing.
 */
#include "filedriver/ArchiveCursor.h"

#include <climits>
#include <cstring>

#include "filedriver/ArchiveManager.h"
#include "filedriver/ZarnArchive.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/path.h"

namespace filedriver {

ArchiveCursor::ArchiveCursor(const std::u16string& path, uint32_t mode) : openMode(mode)
{
    if (mode != OpenRead && mode != OpenReadBuffered)
        ZARN_THROW("unknown file opening mode");
    owner = ArchiveManager::instance().archive(path);
    std::u16string name = zarn::fileName(path);
    int32_t index = owner->findFile(name);
    if (index < 0)
        ZARN_THROW("ArchiveCursor: file '%ls' not found in archive '%ls'", name.c_str(),
                   owner->path().c_str());
    entry = uint32_t(index);
    entryStart = owner->fileStart(entry);
    // Positions are signed 32-bit, so an entry larger than INT32_MAX bytes could not be addressed.
    if (owner->fileSize(entry) > uint32_t(INT32_MAX))
        ZARN_THROW("ArchiveCursor: file '%ls' is too large", name.c_str());
    entrySize = int32_t(owner->fileSize(entry));
}

ArchiveCursor::~ArchiveCursor() = default;

int32_t ArchiveCursor::seek(int32_t offset, int32_t origin)
{
    // Computed in 64 bits so that a large offset cannot overflow before the range check.
    int64_t target;
    switch (origin) {
    case FromCurrent:
        target = int64_t(position) + offset;
        break;
    case FromBegin:
        target = offset;
        break;
    case FromEnd:
        target = int64_t(entrySize) + offset;
        break;
    default:
        return -1;
    }
    // The end itself (target equal to the size) is a valid position. A refused move leaves
    // position as it was.
    if (target < 0 || target > entrySize)
        return -1;
    position = int32_t(target);
    return position;
}

int32_t ArchiveCursor::tell() { return position; }

int32_t ArchiveCursor::size() { return entrySize; }

bool ArchiveCursor::flush() { return false; }

uint32_t ArchiveCursor::read(void* buffer, uint32_t length)
{
    if (!buffer || position >= entrySize)
        return 0;
    uint32_t left = uint32_t(entrySize - position);
    if (length > left)
        length = left;
    // The archive hands out at most one block per call; a read spans as many
    // blocks as it needs, so callers get the full count like from any file.
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        // The archive offset is the entry's start plus the position. Position advances with each
        // chunk, so a zero return leaves it just past the last byte delivered.
        uint32_t n = owner->readContents(entryStart + uint32_t(position), out + done, length - done);
        if (n == 0)
            break;
        done += n;
        position += int32_t(n);
    }
    return done;
}

uint32_t ArchiveCursor::write(const void*, uint32_t) { return 0; }

const uint8_t* ArchiveCursor::readInPlace(uint32_t length)
{
    // Zeroed first so that bytes past the end read as zero. The length is clamped to the four
    // bytes of scratch.
    std::memset(scratch, 0, sizeof scratch);
    read(scratch, length < sizeof scratch ? length : uint32_t(sizeof scratch));
    return scratch;
}

void ArchiveCursor::put(const void*, uint32_t) {}

}  // namespace filedriver
