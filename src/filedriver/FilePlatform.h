#pragma once
// A file of the operating system as a file core. The system calls behind it
// live in posix/FilePlatform.cpp.
//
// Modes: 1 and 9 open an existing file for reading; 3 for reading and
// writing; 6 and 14 create or truncate a file for writing; 7 for reading and
// writing; 19 ignores the path and creates a new anonymous file in the run's
// temporary folder (TempFolder.h) that disappears when it is closed. Any other
// mode throws "unknown file opening mode"; a file that cannot be opened throws
// "can't open file '<path>'", a temporary file that cannot be made throws
// "can't create temporary file".
#include <string>

#include "filedriver/AFileCore.h"

namespace filedriver {

class FilePlatform : public AFileCore {
public:
    FilePlatform(const std::u16string& path, uint32_t mode);
    ~FilePlatform() override;

    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override;
    int32_t size() override;
    bool flush() override;
    uint32_t read(void* buffer, uint32_t length) override;
    uint32_t write(const void* buffer, uint32_t length) override;
    // One positioned read (the position is left where it was).
    uint32_t readAt(int32_t offset, void* buffer, uint32_t length) override;
    const uint8_t* readInPlace(uint32_t length) override;
    void put(const void* buffer, uint32_t length) override;
    bool close() override;

    uint32_t mode() const { return openMode; }

    // The whole file as bytes in memory, for many small reads at scattered
    // places without a system call each (a file opened for reading only, mode
    // 1 or 9). Mapped at the first call, with the file's size then (`length`);
    // the bytes stay valid until the file is closed. Null (and 0) for another
    // mode, an empty file or when the system refuses. The file must not shrink
    // while it is mapped.
    const uint8_t* mapped(uint32_t& length);

private:
    uint32_t openMode;
    uint8_t scratch[4] = {};
    int handle = -1;
    void* view = nullptr;      // mapped(): the mapping, or null
    uint32_t viewLength = 0;
    bool writeFailed = false;  // a write or put fell short since opening
    bool faultyWrites = false; // a test asked for a full disk (os::setWriteFaultHook)
};

}  // namespace filedriver
