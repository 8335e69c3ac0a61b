#pragma once
// One entry of an archive as a read-only file core. The path is the archive
// path followed by a separator and the entry name ("out/sheet.mca/import.ttr");
// the entry is the first whose name equals the path's file name exactly.
// Opening throws "ArchiveCursor: file '<name>' not found in archive '<path>'"
// when there is none.
//
// seek moves within the entry and returns -1 (position unchanged) for a
// target below 0 or beyond the entry's size. read decompresses the blocks it
// touches (the archive keeps the last ones) and returns the count copied: the
// full length asked for, up to the end of the entry, even across blocks.
// flush gives false, write 0, put does nothing.
#include <memory>
#include <string>

#include "filedriver/AFileCore.h"

namespace filedriver {

class ZarnArchive;

class ArchiveCursor : public AFileCore {
public:
    // mode 1 or 9 (reading); anything else throws "unknown file opening mode".
    ArchiveCursor(const std::u16string& path, uint32_t mode);
    ~ArchiveCursor() override;

    int32_t seek(int32_t offset, int32_t origin) override;
    int32_t tell() override;
    int32_t size() override;
    bool flush() override;
    uint32_t read(void* buffer, uint32_t length) override;
    uint32_t write(const void* buffer, uint32_t length) override;
    const uint8_t* readInPlace(uint32_t length) override;
    void put(const void* buffer, uint32_t length) override;

    uint32_t mode() const { return openMode; }
    const ZarnArchive& archive() const { return *owner; }

private:
    uint32_t openMode;
    std::shared_ptr<ZarnArchive> owner;
    uint32_t entry = 0;
    uint32_t entryStart = 0;
    int32_t entrySize = 0;
    int32_t position = 0;
    uint8_t scratch[4] = {};
};

}  // namespace filedriver
