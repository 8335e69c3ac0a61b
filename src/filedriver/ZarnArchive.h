#pragma once
// The archive container ".mca": a flat list of files whose contents are
// concatenated and cut into blocks of a fixed size, each block compressed on
// its own (zlib, or stored), plus a list of text properties.
//
// Layout (all integers uint32 little-endian):
//
//   offset  field
//   0       magic 0x42000001 (bytes 01 00 00 42)
//   4       version 1
//   8       number of files
//   12      compression type: 0 stored, 1 zlib
//   16      block size (uncompressed bytes per block)
//   20      largest compressed block size
//   24      number of blocks: ceil(total size / block size)
//   28      total size: sum of all file sizes
//   32      number of properties
//   36      offset of the file size table (60)
//   40      offset of the file names
//   44      offset of the properties
//   48      offset of the block table
//   52      offset of the compressed data
//   56      length of the archive file
//   60      file size table: one uint32 per file
//           file names: the name without folder, UTF-16LE, each ending with a
//           16-bit zero
//           properties: key and value of each, UTF-16LE, each ending with a
//           16-bit zero
//           block table: one uint32 per block, the block's compressed size
//           compressed blocks back to back
//
// The files' contents are concatenated in the order of the file list and
// cut into blocks of the block size (the last one shorter). An archive of no
// files is the 60-byte header alone.
//
// Readers check every count and offset against the file before they use it:
// the block size must lie between 1 and maxArchiveBlockSize, the tables must
// fill exactly the room between their offsets, the file sizes must add up to
// the total size, the blocks must lie inside the file, and a block must not
// decompress to more or fewer bytes than its share of the contents.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filedriver/BlockCompression.h"
#include "zarn/synchronisation.h"

namespace filedriver {

class FilePlatform;
class PrepackedBlocks;

inline constexpr uint32_t archiveMagic = 0x42000001;
inline constexpr uint32_t archiveVersion = 1;
inline constexpr uint32_t archiveHeaderSize = 60;
// Largest block size accepted when writing and reading (64 MiB).
inline constexpr uint32_t maxArchiveBlockSize = 0x4000000;

struct ArchiveHeader {
    uint32_t magic = archiveMagic;
    uint32_t version = archiveVersion;
    uint32_t fileCount = 0;
    uint32_t compressionType = ZlibCompressionType;
    uint32_t blockSize = 0;
    uint32_t largestCompressedBlock = 0;
    uint32_t blockCount = 0;
    uint32_t totalSize = 0;
    uint32_t propertyCount = 0;
    uint32_t sizeTableOffset = archiveHeaderSize;
    uint32_t namesOffset = 0;
    uint32_t propertiesOffset = 0;
    uint32_t blockTableOffset = 0;
    uint32_t dataOffset = 0;
    uint32_t archiveLength = 0;
};

// Options of archive creation; set() takes them by name: "blockSize",
// "compressionType", "compressionLevel", "verbose", "threads".
struct ArchiveOptions {
    uint32_t blockSize = 0x10000;
    uint32_t compressionType = ZlibCompressionType;
    int32_t compressionLevel = 9;
    bool verbose = false;
    // Workers that compress blocks: 0 = one per core, 1 = the caller's
    // thread alone. The archive's bytes are the same for any number.
    uint32_t threads = 0;

    // False for an unknown name.
    bool set(std::string_view name, int32_t value);
};

// Properties in file order: key, value.
using ArchiveProperties = std::vector<std::pair<std::u16string, std::u16string>>;

class ZarnArchive {
public:
    // Writes the archive from the listed files (stored under their names
    // without folder) and drops a cached copy of it from ArchiveManager. The
    // file is written under a working name next to the archive and renamed
    // when complete (ReplacingFile.h): a failure keeps an old archive.
    // With options.verbose, prints "processing <file> ..." and " done\n" per
    // file. prepacked: blocks of files compressed ahead of time, each used
    // where it fits (PrepackedBlocks.h); their work is stopped where it
    // stands when packing begins. Throws zarn::exception on failure.
    static void create(const std::u16string& archivePath, const std::vector<std::u16string>& files,
                       const ArchiveOptions& options = {},
                       const ArchiveProperties& properties = {},
                       const std::vector<PrepackedBlocks*>& prepacked = {});

    // Opens an archive file and checks its header and tables; throws
    // zarn::exception when the file is not a sound archive.
    explicit ZarnArchive(const std::u16string& archivePath);
    ~ZarnArchive();
    ZarnArchive(const ZarnArchive&) = delete;
    ZarnArchive& operator=(const ZarnArchive&) = delete;

    const std::u16string& path() const { return archivePath; }
    const ArchiveHeader& header() const { return head; }
    const ArchiveProperties& properties() const { return props; }
    // The value of the first property of that key, "" when there is none.
    std::u16string property(std::u16string_view key) const;

    uint32_t fileCount() const { return head.fileCount; }
    const std::vector<std::u16string>& fileNames() const { return names; }
    uint32_t fileSize(uint32_t index) const { return sizes[index]; }
    // Position of the file's first byte in the concatenated contents.
    uint32_t fileStart(uint32_t index) const { return static_cast<uint32_t>(starts[index]); }
    // The first file whose name equals name exactly; -1 when there is none.
    int32_t findFile(std::u16string_view name) const;

    // Copies up to length bytes of the concatenated contents from position on,
    // at most to the end of the block holding position; returns the count.
    // Locks the archive's mutex. Throws "ArchiveCursor.read: integrity failed
    // <n>" and "ArchiveCursor.read: block <n> is damaged" on a damaged archive.
    uint32_t readContents(uint32_t position, void* buffer, uint32_t length);

    synchronisation::Mutex& mutex() { return lock; }

private:
    struct CachedBlock {
        uint32_t block = UINT32_MAX;
        uint64_t lastUse = 0;
        std::vector<uint8_t> bytes;
    };

    void load();
    CachedBlock* findCached(uint32_t block);
    CachedBlock* leastRecentlyUsed();
    void decodeBlock(uint32_t block, uint8_t* target, uint32_t length);
    const uint8_t* compressedBytes(uint64_t offset, uint32_t length);

    std::u16string archivePath;
    std::unique_ptr<FilePlatform> file;
    ArchiveHeader head;
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> starts;        // per file: start in the contents
    std::vector<std::u16string> names;
    ArchiveProperties props;
    std::vector<uint32_t> blockSizes;    // compressed
    std::vector<uint64_t> blockOffsets;  // per block: offset in the archive file
    std::unique_ptr<ABlockCompression> compression;
    std::vector<CachedBlock> cache;
    std::vector<uint8_t> compressed;     // bytes of the file from compressedStart on
    uint64_t compressedStart = 0;
    uint64_t useCounter = 0;
    synchronisation::Mutex lock;
};

}  // namespace filedriver
