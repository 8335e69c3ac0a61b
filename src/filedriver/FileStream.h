#pragma once
// A buffered stream over a file core: the many 1-, 2- and 4-byte reads and
// writes of the map and database formats cost a copy from a 4096-byte window
// instead of a call to the core. readInPlace and put never call the core
// unless the window has to move.
//
// Mode 9 reads: the window holds the file bytes from the window start on
// (zero bytes past the end of the file). Mode 14 writes: the window collects
// the bytes to be written at the window start; they reach the core when the
// window is full, on a seek to another position, on flush and at destruction.
// Bytes written after a backward seek overwrite the file at that place.
//
// Instantiated (in FileStream.cpp) for FilePlatform and ArchiveCursor
// (reading only); include the core's header next to this one.
#include <memory>
#include <string>

#include "filedriver/AFileCore.h"

namespace filedriver {

inline constexpr int32_t streamWindowSize = 4096;

template <class Core>
class FileStream : public AFileCore {
public:
    // Opens the core with the same path and mode (9 or 14).
    FileStream(const std::u16string& path, uint32_t mode);
    ~FileStream() override;

    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override;
    int32_t size() override;
    bool flush() override;
    uint32_t read(void* buffer, uint32_t length) override;
    uint32_t write(const void* buffer, uint32_t length) override;
    const uint8_t* readInPlace(uint32_t length) override;
    void put(const void* buffer, uint32_t length) override;
    bool close() override;

    uint32_t mode() const { return openMode; }

private:
    bool writing() const;
    bool fill();
    bool writeThrough();

    uint32_t openMode;
    Core core;
    int32_t knownSize = 0;
    int32_t windowStart = 0;
    int32_t windowPosition = 0;
    std::unique_ptr<uint8_t[]> window;
    bool writeFailed = false;  // a write-through failed: bytes were dropped
};

}  // namespace filedriver
