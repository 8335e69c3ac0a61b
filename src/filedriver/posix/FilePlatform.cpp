// FilePlatform over POSIX file descriptors.
#include "filedriver/FilePlatform.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "filedriver/TempFolder.h"
#include "filedriver/posix/OsFiles.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace filedriver {

namespace {

// Open flags of a mode; -1 for a mode a platform file does not take.
int openFlags(uint32_t mode)
{
    // Modes that share a case open alike; any other mode gives -1, which makes the constructor
    // throw.
    switch (mode) {
    case 1:
    case 9:
        return O_RDONLY;
    case 3:
        return O_RDWR;
    case 6:
    case 14:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case 7:
        return O_RDWR | O_CREAT | O_TRUNC;
    default:
        return -1;
    }
}

}  // namespace

FilePlatform::FilePlatform(const std::u16string& path, uint32_t mode) : openMode(mode)
{
    // A temporary file skips the flag table and the path altogether and returns early, so the
    // checks below apply only to named files.
    if (mode == OpenTemporary) {
        handle = os::makeAnonymousFile(tempFolderNarrow(), "vek");
        if (handle < 0)
            ZARN_THROW("can't create temporary file");
        // With faultyWrites set, write() moves no bytes and marks the file as failed, so close()
        // and flush() report failure.
        if (os::writeFaultWanted(tempFolderNarrow()))
            faultyWrites = true;
        return;
    }
    int flags = openFlags(mode);
    if (flags < 0)
        ZARN_THROW("unknown file opening mode");
    std::string native = os::nativePath(path);
    // Retries an open interrupted by a signal rather than reporting it as a failure.
    do {
        handle = ::open(native.c_str(), flags | O_CLOEXEC, 0666);
    } while (handle < 0 && errno == EINTR);
    struct stat st;
    // A folder can be opened read-only on POSIX, so fstat turns it away here and it is reported
    // like a file that could not be opened.
    if (handle >= 0 && (::fstat(handle, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(handle);
        handle = -1;
    }
    if (handle < 0)
        ZARN_THROW("can't open file '%ls'", path.c_str());
    if ((flags & (O_WRONLY | O_RDWR)) && os::writeFaultWanted(native))
        faultyWrites = true;
}

FilePlatform::~FilePlatform()
{
    if (view != nullptr)
        ::munmap(view, viewLength);
    if (handle >= 0)
        ::close(handle);
}

const uint8_t* FilePlatform::mapped(uint32_t& length)
{
    // Maps only in the two read modes. An empty file or a failed mmap leaves view null and length
    // 0, so callers must handle null. Later calls return the same view without mapping again.
    if (view == nullptr && handle >= 0 && (openMode == OpenRead || openMode == OpenReadBuffered)) {
        const int32_t bytes = size();
        if (bytes > 0) {
            void* at = ::mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED, handle, 0);
            if (at != MAP_FAILED) {
                // The reads jump about: no read-ahead around each one.
                ::madvise(at, size_t(bytes), MADV_RANDOM);
                view = at;
                viewLength = uint32_t(bytes);
            }
        }
    }
    length = viewLength;
    return static_cast<const uint8_t*>(view);
}

int32_t FilePlatform::seek(int32_t offset, int32_t origin)
{
    int64_t base;
    switch (origin) {
    case FromCurrent:
        base = ::lseek(handle, 0, SEEK_CUR);
        break;
    case FromBegin:
        base = 0;
        break;
    case FromEnd: {
        struct stat st;
        base = ::fstat(handle, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
        break;
    }
    default:
        return -1;
    }
    if (base < 0)
        return -1;
    // The sum is formed in 64 bits, so a negative or over-INT32_MAX target returns -1 before the
    // position moves; for example, FromEnd on a 100-byte file with offset -10 gives 90.
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX)
        return -1;
    if (::lseek(handle, static_cast<off_t>(target), SEEK_SET) < 0)
        return -1;
    return static_cast<int32_t>(target);
}

int32_t FilePlatform::tell()
{
    off_t pos = ::lseek(handle, 0, SEEK_CUR);
    if (pos < 0)
        return -1;
    // Positions beyond INT32_MAX are reported as INT32_MAX, and size() below clamps the same way.
    return pos > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pos);
}

int32_t FilePlatform::size()
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return 0;
    return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
}

bool FilePlatform::flush()
{
    // Written bytes go straight to the kernel: nothing is held back here, but
    // a write that fell short earlier means the file is not what was written.
    return handle >= 0 && !writeFailed;
}

bool FilePlatform::close()
{
    // Any earlier short write makes close() fail even when the descriptor itself closes cleanly.
    bool ok = !writeFailed;
    if (view != nullptr) {
        ::munmap(view, viewLength);
        view = nullptr;
        viewLength = 0;
    }
    if (handle >= 0) {
        // The descriptor is gone after close() even when it reports an error
        // (a delayed write failure): never retry it.
        if (::close(handle) != 0)
            ok = false;
        handle = -1;
    }
    return ok;
}

namespace {

// Calls transfer(done) until length bytes have moved, the call gives 0 (end
// of file) or fails; an interrupted call is repeated. Returns the bytes moved.
template <typename Transfer>
uint32_t transferAll(uint32_t length, Transfer transfer)
{
    uint32_t done = 0;
    // For a length of 10 where the first call moves 6 and the second returns 0, the loop stops and
    // returns 6.
    while (done < length) {
        ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

}  // namespace

uint32_t FilePlatform::read(void* buffer, uint32_t length)
{
    if (!buffer)
        return 0;
    auto* out = static_cast<char*>(buffer);
    return transferAll(length, [&](uint32_t done) { return ::read(handle, out + done, length - done); });
}

uint32_t FilePlatform::readAt(int32_t offset, void* buffer, uint32_t length)
{
    if (!buffer || offset < 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    return transferAll(length, [&](uint32_t done) {
        // pread leaves the descriptor's position alone, so readAt can be mixed with seek() and
        // read() without disturbing them.
        return ::pread(handle, out + done, length - done, static_cast<off_t>(offset) + done);
    });
}

uint32_t FilePlatform::write(const void* buffer, uint32_t length)
{
    if (!buffer)
        return 0;
    const auto* in = static_cast<const char*>(buffer);
    uint32_t written = faultyWrites ? 0 : transferAll(length, [&](uint32_t done) {
        return ::write(handle, in + done, length - done);
    });
    // writeFailed is never cleared, so one short write is seen by every later flush() and close().
    if (written != length)
        writeFailed = true;
    return written;
}

const uint8_t* FilePlatform::readInPlace(uint32_t length)
{
    // Zeroing first means bytes past a short read, or past the requested length, read as 0. The
    // request is capped at the scratch size, and the next call overwrites the returned bytes.
    std::memset(scratch, 0, sizeof scratch);
    read(scratch, length < sizeof scratch ? length : sizeof scratch);
    return scratch;
}

// The count is dropped here, but a short write is still recorded through writeFailed.
void FilePlatform::put(const void* buffer, uint32_t length) { write(buffer, length); }  // counted by write

}  // namespace filedriver
