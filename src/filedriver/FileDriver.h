#pragma once
// The owning handle of a file: opens the right core for a path and an open
// mode, and adds typed little-endian reads and writes, the packed integers of
// the map files, UTF-8 characters and delimited strings.
//
//   mode  on disk                                   inside an archive
//   1     FilePlatform, existing file, read         ArchiveCursor
//   3     FilePlatform, existing file, read+write   refused
//   6     FilePlatform, create/truncate, write      refused
//   7     FilePlatform, create/truncate, r+w        refused
//   9     FileStream<FilePlatform>, read            FileStream<ArchiveCursor>
//   14    FileStream<FilePlatform>, create, write   refused
//   19    FilePlatform on a new temporary file      refused
//
// A path names an entry inside an archive when it passes through a ".mca"
// file ("out/sheet.mca/import.ttr", see isArchivePath in FileOp.h). A refused
// mode throws zarn::exception "unsupported file opening mode '<mode>'"; errors
// of the core ("can't open file '<path>'", archive errors) pass unchanged.
//
// Reads and writes report short counts, not exceptions (reading an archive
// entry whose archive is damaged throws). A handle is moved, not shared;
// destroying it closes the file (a buffered writer first writes what it holds).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "filedriver/AFileCore.h"

namespace filedriver {

// Kinds of packed integers: an unsigned value in 1 to 4 bytes, most
// significant byte first, the leading bits of the first byte telling the
// length.
enum PackedKind : int32_t {
    PackedShort = 1,    // 0 .. 0x807F in 1 or 2 bytes
    PackedLong = 2,     // 0 .. 0x4040403F in 1 to 4 bytes
    PackedOptional = 3, // -1 (none) in 1 byte, or 0 .. 0x7FFFFFFF in 4 bytes
};

class FileDriver {
public:
    FileDriver() = default;
    FileDriver(const std::u16string& path, uint32_t mode);
    // Takes over a core opened by the caller.
    explicit FileDriver(std::unique_ptr<AFileCore> core);
    FileDriver(FileDriver&&) noexcept = default;
    FileDriver& operator=(FileDriver&&) noexcept = default;
    FileDriver(const FileDriver&) = delete;
    FileDriver& operator=(const FileDriver&) = delete;
    ~FileDriver() = default;

    // Closes the current file (if any) and opens another one.
    void open(const std::u16string& path, uint32_t mode);
    // Closes the file; the handle becomes empty. False when the file was
    // written and a write, the flush or the close failed (AFileCore::close):
    // writers check it before they call their file complete.
    bool close()
    {
        bool ok = !core || core->close();
        core.reset();
        return ok;
    }
    bool isOpen() const { return core != nullptr; }
    AFileCore* fileCore() const { return core.get(); }

    // Forwarded to the core. The handle must be open.
    int32_t seek(int32_t offset, int32_t origin) { return core->seek(offset, origin); }
    int32_t tell() { return core->tell(); }
    int32_t size() { return core->size(); }
    bool flush() { return core->flush(); }
    uint32_t read(void* buffer, uint32_t length) { return core->read(buffer, length); }
    uint32_t write(const void* buffer, uint32_t length) { return core->write(buffer, length); }
    // Up to length bytes from an absolute offset; the position afterwards is
    // unspecified (AFileCore::readAt).
    uint32_t readAt(int32_t offset, void* buffer, uint32_t length) {
        return core->readAt(offset, buffer, length);
    }

    // itemSize * count bytes; the number of whole items transferred.
    uint32_t readItems(void* buffer, uint32_t itemSize, uint32_t count);
    uint32_t writeItems(const void* buffer, uint32_t itemSize, uint32_t count);

    // Little-endian fixed-width values.
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    void writeU8(uint8_t value);
    void writeU16(uint16_t value);
    void writeU32(uint32_t value);

    // Packed integers (PackedKind). An unknown kind writes nothing and reads
    // nothing (the read returns the kind). A value outside its kind's range is
    // a caller error.
    int32_t readPacked(int32_t kind);
    void writePacked(int32_t kind, int32_t value);

    // One 16-bit character as 1 to 3 UTF-8 bytes (surrogate halves one by
    // one). Reading: 4- to 6-byte sequences are skipped and give '?', as does
    // a byte that cannot start a sequence.
    char16_t readUtf8Char();
    void writeUtf8Char(char16_t c);

    // Characters up to the delimiter (consumed, not stored) or to the end of
    // the file: 8-bit, 16-bit little-endian, UTF-8.
    std::string readNarrowUntil(char delimiter);
    std::u16string readWideUntil(char16_t delimiter);
    std::u16string readUtf8Until(char16_t delimiter);

    // The text, then the terminator: as bytes, as 16-bit little-endian
    // characters, as UTF-8.
    void writeNarrow(std::string_view text, char terminator);
    void writeWide(std::u16string_view text, char16_t terminator);
    void writeUtf8(std::u16string_view text, char16_t terminator);

private:
    std::unique_ptr<AFileCore> core;
};

}  // namespace filedriver
