#pragma once
// The file core: one open file, seen as a sequence of bytes with a position.
// Three kinds exist: a file of the operating system (FilePlatform), a
// read-only entry of an archive (ArchiveCursor) and a buffered stream over
// either of them (FileStream). A core is open from construction to
// destruction; the destructor closes it.
//
// Positions and sizes are signed 32-bit: files of 2 GiB or more are not
// supported.
#include <cstdint>

namespace filedriver {

// Origins of seek(). The codes are stored by callers: 0 is the current
// position, not the beginning.
enum SeekOrigin : int32_t {
    FromCurrent = 0,  // offset added to the current position
    FromBegin = 1,    // offset is an absolute position
    FromEnd = 2,      // offset added to the file size
};

// Open modes: bit sets of which only these combinations are accepted.
enum OpenModeBits : uint32_t {
    ModeRead = 1,
    ModeWrite = 2,
    ModeCreate = 4,     // create or truncate
    ModeBuffered = 8,   // wrap the core in a FileStream
    ModeTemporary = 16, // anonymous temporary file, removed when closed
};

enum OpenMode : uint32_t {
    OpenRead = 1,                // existing file, read (also inside archives)
    OpenReadWrite = 3,           // existing file, read and write
    OpenWriteCreate = 6,         // create or truncate, write
    OpenReadWriteCreate = 7,     // create or truncate, read and write
    OpenReadBuffered = 9,        // buffered reading (also inside archives)
    OpenWriteCreateBuffered = 14,// buffered writing to a created or truncated file
    OpenTemporary = 19,          // read and write on a new anonymous temporary file
};

class AFileCore {
public:
    AFileCore() = default;
    AFileCore(const AFileCore&) = delete;
    AFileCore& operator=(const AFileCore&) = delete;
    virtual ~AFileCore() = default;

    // The new position, or -1 when the move is refused.
    virtual int32_t seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t tell() = 0;
    virtual int32_t size() = 0;
    // True when all written data has reached the operating system.
    virtual bool flush() = 0;
    // Up to length bytes; the count copied (0 on failure or at end of file).
    virtual uint32_t read(void* buffer, uint32_t length) = 0;
    // The count written (0 on failure).
    virtual uint32_t write(const void* buffer, uint32_t length) = 0;
    // Up to length bytes from the absolute offset; the count copied (0 on
    // failure or at or past the end). The position afterwards is unspecified:
    // callers seek before their next plain read or write. This default seeks
    // and reads; an operating-system file does both in one call.
    virtual uint32_t readAt(int32_t offset, void* buffer, uint32_t length) {
        if (offset < 0 || seek(offset, FromBegin) != offset)
            return 0;
        return read(buffer, length);
    }
    // Consumes length (at most 4) bytes and returns them; the pointer stays
    // valid until the next operation on the core. Bytes past the end of the
    // file read as zero.
    virtual const uint8_t* readInPlace(uint32_t length) = 0;
    // Writes a short run (at most 4 bytes); the result is not reported here,
    // but a failed put makes flush() and close() fail.
    virtual void put(const void* buffer, uint32_t length) = 0;
    // Writes out what is held and closes the file; later operations fail.
    // False when any write since opening fell short (a put included), or the
    // flush or the close itself failed: a writer that ends with a true close
    // knows its file is complete. Cores that only read close with true.
    virtual bool close() { return true; }
};

}  // namespace filedriver
