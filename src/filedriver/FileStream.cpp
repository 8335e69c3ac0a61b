/*
 * Buffers reads and writes of a file core through one window of streamWindowSize bytes.
 * windowStart is the file position of the window's first byte and windowPosition is the offset
 * inside it, so tell() is their sum. When reading, fill() reloads the window whenever a request
 * would reach its end. When writing, writeThrough() hands the collected bytes to the core before
 * the window is reused or moved. knownSize is the core's size when reading and the furthest byte
 * written when writing, and reads are clamped to it.
 */
#include "filedriver/FileStream.h"

#include <algorithm>
#include <cstring>

#include "filedriver/ArchiveCursor.h"
#include "filedriver/FilePlatform.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace filedriver {

namespace {

// Runs in the member initialiser list before the core opens, so an unsupported mode throws without
// opening anything.
uint32_t streamMode(uint32_t mode)
{
    if (mode != OpenReadBuffered && mode != OpenWriteCreateBuffered)
        ZARN_THROW("unknown file opening mode");
    return mode;
}

// Returned by readInPlace for requests it refuses; four bytes cover the longest length it accepts.
const uint8_t zeroBytes[4] = {};

}  // namespace

template <class Core>
FileStream<Core>::FileStream(const std::u16string& path, uint32_t mode)
    : openMode(streamMode(mode)), core(path, mode), window(new uint8_t[streamWindowSize])
{
    // A writing stream starts empty at position 0; only a reading one learns the size and loads
    // the first window.
    if (!writing()) {
        knownSize = core.size();
        fill();
    }
}

template <class Core>
FileStream<Core>::~FileStream()
{
    // Pending bytes reach the core here; a failure at this point only sets writeFailed and is not
    // reported.
    if (writing())
        writeThrough();
}

template <class Core>
bool FileStream<Core>::writing() const
{
    return openMode == OpenWriteCreateBuffered;
}

// Loads the window from the window start on. The bytes after the loaded ones
// are zero, so that short reads at the end of the file see zeros.
template <class Core>
bool FileStream<Core>::fill()
{
    windowPosition = 0;
    // Example: knownSize 5000 and windowStart 4096 give wanted 904, and the remaining 3192 bytes
    // of the window are zeroed below. At or past the end wanted is not positive, nothing is loaded
    // and fill returns false.
    int64_t wanted = std::min<int64_t>(streamWindowSize, int64_t(knownSize) - windowStart);
    uint32_t loaded = 0;
    if (windowStart >= 0 && wanted > 0 && core.seek(windowStart, FromBegin) != -1) {
        // A core may hand out fewer bytes than asked (an archive entry stops
        // at a block end): keep reading until the window has its share.
        while (loaded < wanted) {
            uint32_t n = core.read(window.get() + loaded, static_cast<uint32_t>(wanted - loaded));
            if (n == 0)
                break;
            loaded += n;
        }
    }
    std::memset(window.get() + loaded, 0, streamWindowSize - loaded);
    return loaded > 0;
}

template <class Core>
bool FileStream<Core>::writeThrough()
{
    if (!window || windowPosition == 0)
        return true;
    uint32_t length = static_cast<uint32_t>(windowPosition);
    // Bytes always go to windowStart, so after a backward seek the pending bytes overwrite the
    // file there.
    if (core.seek(windowStart, FromBegin) == -1 || core.write(window.get(), length) != length) {
        // Sticky: flush reports the loss even after later write-throughs succeed.
        writeFailed = true;
        return false;
    }
    windowStart += windowPosition;
    windowPosition = 0;
    return true;
}

template <class Core>
int32_t FileStream<Core>::seek(int32_t offset, int32_t origin)
{
    // Computed in 64 bits so that offset plus position cannot wrap before the range check below.
    int64_t current = int64_t(windowStart) + windowPosition;
    int64_t target;
    switch (origin) {
    case FromCurrent:
        target = current + offset;
        break;
    case FromBegin:
        target = offset;
        break;
    case FromEnd:
        target = int64_t(knownSize) + offset;
        break;
    default:
        return -1;
    }
    if (target < INT32_MIN || target > INT32_MAX)
        return -1;
    // Returning early keeps the pending write bytes and the loaded window as they are.
    if (target == current)
        return static_cast<int32_t>(target);
    if (writing()) {
        // Pending bytes belong to the old position and must reach the core before windowStart
        // changes.
        if (!writeThrough())
            return -1;
        windowStart = static_cast<int32_t>(target);
        windowPosition = 0;
        return windowStart;
    }
    // Only bytes actually loaded count as inside the window, and a target in the zero-filled tail
    // reloads. Example: windowStart 0, knownSize 100 and target 200 reload, load nothing and leave
    // tell() at 200 with a zeroed window.
    int64_t loadedEnd = std::min<int64_t>(int64_t(windowStart) + streamWindowSize, knownSize);
    if (target >= windowStart && target < loadedEnd) {
        windowPosition = static_cast<int32_t>(target - windowStart);
    } else {
        windowStart = static_cast<int32_t>(target);
        fill();
    }
    return static_cast<int32_t>(target);
}

template <class Core>
int32_t FileStream<Core>::tell()
{
    return windowStart + windowPosition;
}

template <class Core>
int32_t FileStream<Core>::size()
{
    return knownSize;
}

template <class Core>
bool FileStream<Core>::flush()
{
    // writeFailed makes flush fail when any earlier write-through dropped bytes.
    if (writing() && (!writeThrough() || writeFailed))
        return false;
    return core.flush();
}

template <class Core>
bool FileStream<Core>::close()
{
    // The core is closed even when the flush fails; the result is true only if both succeed.
    bool ok = !writing() || flush();
    return core.close() && ok;
}

template <class Core>
uint32_t FileStream<Core>::read(void* buffer, uint32_t length)
{
    if (writing())
        return 0;
    int64_t position = tell();
    int64_t left = int64_t(knownSize) - position;
    // Clamps to the bytes left before knownSize, so a read at or past the end returns 0.
    if (int64_t(length) >= left)
        length = left > 0 ? static_cast<uint32_t>(left) : 0;
    if (!buffer || length == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (length <= uint32_t(streamWindowSize)) {
        // Refills when the read would reach the window end: at windowPosition 4092 a 4-byte read
        // refills from tell() first.
        if (windowPosition >= streamWindowSize - int32_t(length)) {
            windowStart = tell();
            if (!fill())
                return 0;
        }
        std::memcpy(out, window.get() + windowPosition, length);
        windowPosition += int32_t(length);
        return length;
    }
    uint32_t done = 0;
    // Each chunk refills from the current position; a fill that loads nothing ends the read with 0
    // even when earlier chunks were already copied.
    while (done < length) {
        windowStart = tell();
        if (!fill())
            return 0;
        uint32_t n = std::min<uint32_t>(streamWindowSize, length - done);
        std::memcpy(out + done, window.get(), n);
        windowPosition = int32_t(n);
        done += n;
    }
    return done;
}

template <class Core>
uint32_t FileStream<Core>::write(const void* buffer, uint32_t length)
{
    if (!writing() || !buffer || length == 0)
        return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    if (length <= uint32_t(streamWindowSize)) {
        // The window is written through before this copy would reach its end, so there is always
        // room for it.
        if (windowPosition >= streamWindowSize - int32_t(length) && !writeThrough())
            return 0;
        std::memcpy(window.get() + windowPosition, in, length);
        windowPosition += int32_t(length);
        done = length;
    } else {
        // Every chunk but the last goes to the core at the next write-through; the last one stays
        // in the window.
        while (done < length) {
            if (!writeThrough())
                break;
            uint32_t n = std::min<uint32_t>(streamWindowSize, length - done);
            std::memcpy(window.get(), in + done, n);
            windowPosition = int32_t(n);
            done += n;
        }
    }
    // knownSize follows the furthest byte written, not the current position, so a backward seek
    // does not shrink it.
    knownSize = std::max(knownSize, windowStart + windowPosition);
    return done;
}

template <class Core>
const uint8_t* FileStream<Core>::readInPlace(uint32_t length)
{
    if (writing() || length > 4)
        return zeroBytes;
    // After a refill windowPosition is 0, so the up to four bytes fit. The returned pointer stays
    // valid only until the window is next refilled or moved. Past the end of the file the bytes
    // come from the zero tail that fill leaves.
    if (windowPosition + int32_t(length) > streamWindowSize - 1) {
        windowStart = tell();
        fill();
    }
    const uint8_t* bytes = window.get() + windowPosition;
    windowPosition += int32_t(length);
    return bytes;
}

template <class Core>
void FileStream<Core>::put(const void* buffer, uint32_t length)
{
    if (!writing() || !buffer || length == 0 || length > uint32_t(streamWindowSize))
        return;
    // A length longer than the window was dropped above, and a failed write-through drops this one
    // too; put reports neither.
    if (windowPosition + int32_t(length) > streamWindowSize && !writeThrough())
        return;
    std::memcpy(window.get() + windowPosition, buffer, length);
    windowPosition += int32_t(length);
    knownSize = std::max(knownSize, windowStart + windowPosition);
}

// The member definitions live in this file, so only these two cores can be used with FileStream.
template class FileStream<FilePlatform>;
template class FileStream<ArchiveCursor>;

}  // namespace filedriver
