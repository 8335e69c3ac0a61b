// Writing and opening ".mca" archives; the byte layout is in ZarnArchive.h.
#include "filedriver/ZarnArchive.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "filedriver/ArchiveManager.h"
#include "filedriver/FileDriver.h"
#include "filedriver/FilePlatform.h"
#include "filedriver/PrepackedBlocks.h"
#include "filedriver/ReplacingFile.h"
#include "filedriver/posix/OsFiles.h"
#include "zarn/Logger.h"
#include "zarn/WorkerPool.h"
#include "zarn/exception.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace filedriver {

namespace {

// Decompressed blocks kept per archive: up to this many, and no more than
// cacheBytes of them (at least one).
constexpr size_t cacheBlocks = 8;
// With 64 KiB blocks this allows 16, so cacheBlocks is the limit; with 256 KiB blocks it gives
// four slots.
constexpr uint64_t cacheBytes = 1 << 20;
// No zlib stream inflates to more than about 1032 times its length.
constexpr uint64_t zlibMaxRatio = 1100;
// One read from the archive file fetches at least this many compressed bytes.
constexpr uint64_t readAheadBytes = 1 << 16;

// Every number in the archive is stored as four little-endian bytes.
uint32_t getU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The fields go at offsets 0, 4, ... 56 in this order. parseHeader reads them back in the same
// order, so the two lists must change together.
std::vector<uint8_t> headerBytes(const ArchiveHeader& h)
{
    const uint32_t fields[15] = {h.magic, h.version, h.fileCount, h.compressionType, h.blockSize,
                                 h.largestCompressedBlock, h.blockCount, h.totalSize,
                                 h.propertyCount, h.sizeTableOffset, h.namesOffset,
                                 h.propertiesOffset, h.blockTableOffset, h.dataOffset,
                                 h.archiveLength};
    std::vector<uint8_t> bytes(archiveHeaderSize);
    for (int i = 0; i < 15; ++i)
        putU32(bytes.data() + 4 * i, fields[i]);
    return bytes;
}

ArchiveHeader parseHeader(const uint8_t* p)
{
    ArchiveHeader h;
    uint32_t* fields[15] = {&h.magic, &h.version, &h.fileCount, &h.compressionType, &h.blockSize,
                            &h.largestCompressedBlock, &h.blockCount, &h.totalSize,
                            &h.propertyCount, &h.sizeTableOffset, &h.namesOffset,
                            &h.propertiesOffset, &h.blockTableOffset, &h.dataOffset,
                            &h.archiveLength};
    for (int i = 0; i < 15; ++i)
        *fields[i] = getU32(p + 4 * i);
    return h;
}

// Writes each character as two little-endian bytes, then a 16-bit zero terminator; an empty text
// becomes just the terminator.
void appendWide(std::vector<uint8_t>& out, std::u16string_view text)
{
    for (char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// Splits a region of zero-terminated UTF-16LE strings; false unless it holds
// exactly count strings and nothing else.
bool splitWide(const std::vector<uint8_t>& region, uint64_t count, std::vector<std::u16string>& out)
{
    // An odd byte count cannot be made of UTF-16 units.
    if (region.size() % 2 != 0)
        return false;
    std::u16string current;
    for (size_t i = 0; i < region.size(); i += 2) {
        char16_t c = char16_t(region[i] | (region[i + 1] << 8));
        if (c != 0) {
            current += c;
            continue;
        }
        // A terminator beyond the count-th string means extra strings.
        if (out.size() == count)
            return false;
        out.push_back(std::move(current));
        current.clear();
    }
    // Example: the units "a\0b\0" pass with count 2. Trailing characters without a terminator
    // fail, and so does a count of 3.
    return current.empty() && out.size() == count;
}

// Packs the listed files into blocks and appends the compressed blocks. The
// blocks are compressed in batches, each block on its own by one worker of
// the pool, and written in their order: the archive's bytes do not depend on
// the number of workers.
class BlockWriter {
public:
    // written starts at dataOffset, so it counts the archive's whole length, tables included.
    BlockWriter(FileDriver& out, const ArchiveOptions& options, uint64_t dataOffset)
        : out(out), options(options), blockSize(options.blockSize), written(dataOffset),
          pool(options.threads)
    {
        // One compressor per worker, because workers compress concurrently and each uses only its
        // own.
        for (unsigned w = 0; w < pool.size(); ++w)
            compressions.push_back(makeBlockCompression(options.compressionType, options.compressionLevel));
        // Some 256 KiB of contents per worker and batch; at least one block.
        batchBlocks = std::max<uint32_t>(1, uint32_t(256 * 1024) / blockSize) * pool.size();
        // Example: blockSize 65536 gives 4 blocks per worker, so with 4 workers a batch is 16
        // blocks, or 1 MiB of contents.
        contents.resize(uint64_t(blockSize) * batchBlocks);
        packed.resize(batchBlocks);
        lengths.resize(batchBlocks);
    }

    // prepacked: blocks compressed ahead of time, taken when they serve this
    // file at its place in the contents.
    void addFile(const std::u16string& path, uint32_t size, bool verbose,
                 const std::vector<PrepackedBlocks*>& ahead)
    {
        if (verbose) {
            std::printf("processing %s ...", zarn::toNarrow(path).c_str());
            std::fflush(stdout);
        }
        FileDriver in(path, OpenRead);
        // The file's first byte in the contents is the emitted blocks times blockSize plus the
        // bytes waiting in the batch. Batches are emitted only when full, at block boundaries, or
        // from finish, which keeps this exact.
        uint64_t start = uint64_t(blockSize) * blockSizes.size() + filled;
        PrepackedBlocks* prepacked = nullptr;
        // The first list entry that fits is taken; null entries are skipped.
        for (PrepackedBlocks* blocks : ahead)
            if (blocks && !prepacked && blocks->fits(path, start, size, options))
                prepacked = blocks;
        if (prepacked) {
            // The bytes before the first whole block, then the blocks made
            // ahead, then the rest of the file.
            pack(in, path, prepacked->coveredBegin());
            // The bytes up to coveredBegin end on a block boundary, so this batch emits whole
            // blocks and the copied blocks follow them with no gap.
            emitBatch();
            countWritten(prepacked->copyTo(out, blockSizes, largest));
            // takenEnd may lie before coveredEnd when the work was stopped early; the rest of the
            // file is packed from that point.
            int32_t rest = int32_t(prepacked->takenEnd());
            if (in.seek(rest, FromBegin) != rest)
                ZARN_THROW("ZarnArchive: file '%ls' changed while it was packed", path.c_str());
            pack(in, path, size - prepacked->takenEnd());
        } else {
            pack(in, path, size);
        }
        if (verbose) {
            std::printf(" done\n");
            std::fflush(stdout);
        }
    }

    void finish() { emitBatch(); }

    std::vector<uint32_t> blockSizes;
    uint32_t largest = 0;

private:
    // Adds the next length bytes of the file to the contents.
    void pack(FileDriver& in, const std::u16string& path, uint32_t length)
    {
        uint32_t left = length;
        while (left > 0) {
            // The room shrinks as the batch fills, and a full batch is emitted before the next
            // read.
            uint64_t room = contents.size() - filled;
            uint32_t n = in.read(contents.data() + filled, uint32_t(std::min<uint64_t>(left, room)));
            // A read of 0 bytes means the file ended before its recorded size.
            if (n == 0)
                ZARN_THROW("ZarnArchive: file '%ls' changed while it was packed", path.c_str());
            filled += n;
            left -= n;
            if (filled == contents.size())
                emitBatch();
        }
    }

    void countWritten(uint64_t length)
    {
        written += length;
        // File positions are 32-bit signed, so the archive must stay below 2 GiB.
        if (written > INT32_MAX)
            ZARN_THROW("ZarnArchive: the archive would reach 2 GiB");
    }

    void emitBatch()
    {
        if (filled == 0)
            return;
        // Only the last batch, from finish(), can end in a partial block. Example: filled 70000
        // with blockSize 65536 gives 2 blocks, the second of 4464 bytes.
        size_t count = size_t((filled + blockSize - 1) / blockSize);
        size_t first = blockSizes.size();
        // Workers fill lengths and packed by index, and the loop below writes them in block order,
        // so the output does not depend on which worker ran which block.
        pool.forEach(count, [&](size_t i, unsigned worker) {
            uint64_t start = uint64_t(blockSize) * i;
            uint32_t length = uint32_t(std::min<uint64_t>(blockSize, filled - start));
            lengths[i] = compressions[worker]->compress(contents.data() + start, length, packed[i])
                             ? packed[i].size()
                             : 0;
        });
        for (size_t i = 0; i < count; ++i) {
            // A compressed length of 0 stands for a failed compression.
            if (lengths[i] == 0)
                ZARN_THROW("ZarnArchive: compression of block %u failed", unsigned(first + i));
            uint32_t length = static_cast<uint32_t>(lengths[i]);
            countWritten(length);
            if (out.write(packed[i].data(), length) != length)
                ZARN_THROW("ZarnArchive: can't write block %u", unsigned(first + i));
            blockSizes.push_back(length);
            largest = std::max(largest, length);
        }
        filled = 0;
    }

    FileDriver& out;
    const ArchiveOptions& options;
    uint32_t blockSize;
    uint64_t written;
    zarn::WorkerPool pool;
    std::vector<std::unique_ptr<ABlockCompression>> compressions;  // one per worker
    uint32_t batchBlocks = 1;
    std::vector<uint8_t> contents;              // the batch's blocks back to back
    std::vector<std::vector<uint8_t>> packed;   // per block of the batch
    std::vector<size_t> lengths;                // 0: compression failed
    uint64_t filled = 0;
};

// Empty tables are skipped, so no zero-length write is made.
void writeAll(FileDriver& out, const std::vector<uint8_t>& bytes, const std::u16string& path)
{
    if (!bytes.empty() && out.write(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        ZARN_THROW("ZarnArchive: can't write archive '%ls'", path.c_str());
}

}  // namespace

// Unknown names return false and leave the options unchanged; a negative thread count becomes 0.
bool ArchiveOptions::set(std::string_view name, int32_t value)
{
    if (name == "blockSize")
        blockSize = static_cast<uint32_t>(value);
    else if (name == "compressionType")
        compressionType = static_cast<uint32_t>(value);
    else if (name == "compressionLevel")
        compressionLevel = value;
    else if (name == "verbose")
        verbose = value != 0;
    else if (name == "threads")
        threads = static_cast<uint32_t>(std::max(value, 0));
    else
        return false;
    return true;
}

void ZarnArchive::create(const std::u16string& archivePath, const std::vector<std::u16string>& files,
                         const ArchiveOptions& options, const ArchiveProperties& properties,
                         const std::vector<PrepackedBlocks*>& prepacked)
{
    // Checked before any file is read or any working file is made.
    if (options.blockSize == 0 || options.blockSize > maxArchiveBlockSize)
        ZARN_THROW("ZarnArchive: block size %u not supported", options.blockSize);
    if (options.compressionType > ZlibCompressionType)
        ZARN_THROW("ZarnArchive: compression type %u not supported", options.compressionType);
    if (options.compressionLevel < -1 || options.compressionLevel > ZlibCompression::highestLevel)
        ZARN_THROW("ZarnArchive: compression level %d not supported", int(options.compressionLevel));

    ArchiveHeader head;
    head.fileCount = static_cast<uint32_t>(files.size());
    head.compressionType = options.compressionType;
    head.blockSize = options.blockSize;
    head.propertyCount = static_cast<uint32_t>(properties.size());

    std::vector<uint32_t> sizes;
    sizes.reserve(files.size());
    uint64_t total = 0;
    // Sizes are read now and fixed in the tables. A file that later grows is packed only up to
    // this size, and one that shrinks makes pack throw.
    for (const auto& path : files) {
        FileDriver in(path, OpenRead);
        sizes.push_back(static_cast<uint32_t>(std::max(in.size(), 0)));
        total += sizes.back();
    }
    // totalSize is a 32-bit header field.
    if (total > UINT32_MAX)
        ZARN_THROW("ZarnArchive: the files are too large for one archive '%ls'", archivePath.c_str());
    head.totalSize = static_cast<uint32_t>(total);
    // Example: a total of 10000 with blockSize 4096 gives 3 blocks, the last holding 1808 bytes;
    // an empty list of files gives 0.
    head.blockCount = static_cast<uint32_t>((total + head.blockSize - 1) / head.blockSize);

    std::vector<uint8_t> sizeTable(4 * sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        putU32(sizeTable.data() + 4 * i, sizes[i]);
    // Only the file names go into the archive, not their folders.
    std::vector<uint8_t> nameTable;
    for (const auto& path : files)
        appendWide(nameTable, zarn::fileName(path));
    std::vector<uint8_t> propertyTable;
    for (const auto& [key, value] : properties) {
        appendWide(propertyTable, key);
        appendWide(propertyTable, value);
    }
    // The layout is the header, the size table (4 bytes per file), the names, the properties, the
    // block table (4 bytes per block), then the compressed data.
    uint64_t namesOffset = uint64_t(archiveHeaderSize) + sizeTable.size();
    uint64_t propertiesOffset = namesOffset + nameTable.size();
    uint64_t blockTableOffset = propertiesOffset + propertyTable.size();
    uint64_t dataOffset = blockTableOffset + 4 * uint64_t(head.blockCount);
    // Seeks take 32-bit signed positions, so the block table must be reachable by them.
    if (dataOffset > INT32_MAX)
        ZARN_THROW("ZarnArchive: the tables are too large for one archive '%ls'", archivePath.c_str());
    head.namesOffset = uint32_t(namesOffset);
    head.propertiesOffset = uint32_t(propertiesOffset);
    head.blockTableOffset = uint32_t(blockTableOffset);
    head.dataOffset = uint32_t(dataOffset);

    // The archive is written under a working name next to it and renamed when
    // complete: a failed or interrupted run leaves no half-written archive,
    // and readers that still hold the old file keep reading it unchanged.
    bool complete = writeReplacing(archivePath, [&](const std::u16string& partPath) {
        FileDriver out(partPath, OpenWriteCreateBuffered);
        // A zero header and, below, a zero block table hold the places of the real ones, keeping
        // every offset right; both are rewritten once the block sizes are known.
        writeAll(out, std::vector<uint8_t>(archiveHeaderSize), archivePath);
        writeAll(out, sizeTable, archivePath);
        writeAll(out, nameTable, archivePath);
        writeAll(out, propertyTable, archivePath);
        writeAll(out, std::vector<uint8_t>(4 * size_t(head.blockCount)), archivePath);

        // From here on the workers compress on every core: the work begun
        // ahead ends where it stands, and its blocks are taken as they are.
        for (PrepackedBlocks* blocks : prepacked)
            if (blocks)
                blocks->stop();
        // The ahead work is asked to stop before this writer's pool begins to compress.
        BlockWriter writer(out, options, dataOffset);
        for (size_t i = 0; i < files.size(); ++i)
            writer.addFile(files[i], sizes[i], options.verbose, prepacked);
        writer.finish();
        // Guards the block table's size: contents that came out longer or shorter than the
        // recorded sizes give another count.
        if (writer.blockSizes.size() != head.blockCount)
            ZARN_THROW("ZarnArchive: wrong number of blocks in archive '%ls'", archivePath.c_str());

        // After finish the position is the end of the data, which is the archive's length.
        int32_t length = out.tell();
        if (length < 0 || uint64_t(length) < dataOffset)
            ZARN_THROW("ZarnArchive: can't write archive '%ls'", archivePath.c_str());
        head.archiveLength = uint32_t(length);
        head.largestCompressedBlock = writer.largest;

        std::vector<uint8_t> blockTable(4 * writer.blockSizes.size());
        for (size_t i = 0; i < writer.blockSizes.size(); ++i)
            putU32(blockTable.data() + 4 * i, writer.blockSizes[i]);
        // The backward seek writes the pending window through first; the header then overwrites
        // the zero placeholder.
        if (out.seek(0, FromBegin) != 0)
            ZARN_THROW("ZarnArchive: can't write archive '%ls'", archivePath.c_str());
        writeAll(out, headerBytes(head), archivePath);
        if (out.seek(int32_t(head.blockTableOffset), FromBegin) != int32_t(head.blockTableOffset))
            ZARN_THROW("ZarnArchive: can't write archive '%ls'", archivePath.c_str());
        writeAll(out, blockTable, archivePath);
        // Close flushes too, so its result tells whether every byte reached the file;
        // writeReplacing renames only on true.
        return out.close();
    });
    if (!complete)
        ZARN_THROW("ZarnArchive: can't write archive '%ls'", archivePath.c_str());
    // Reached only after the rename, because a failure has thrown above.
    ArchiveManager::instance().drop(archivePath);
}

ZarnArchive::ZarnArchive(const std::u16string& archivePath) : archivePath(archivePath)
{
    file = std::make_unique<FilePlatform>(archivePath, OpenRead);
    load();
    compression = makeBlockCompression(head.compressionType);
    // A block never holds more than totalSize bytes, and at least 1 keeps the division defined.
    // Example: blockSize 65536 and totalSize 1000 give 1000, so cacheBytes / 1000 is clamped to 8
    // slots.
    uint64_t blockBytes = std::min<uint64_t>(head.blockSize, std::max<uint32_t>(head.totalSize, 1));
    size_t slots = static_cast<size_t>(std::clamp<uint64_t>(cacheBytes / blockBytes, 1, cacheBlocks));
    cache.resize(slots);
}

ZarnArchive::~ZarnArchive() = default;

// Checks the header fields against the file and against each other before the tables are read, so
// later reads can rely on them.
void ZarnArchive::load()
{
    std::string name = zarn::toNarrow(archivePath);
    const char* n = name.c_str();
    uint8_t raw[archiveHeaderSize];
    if (file->read(raw, archiveHeaderSize) != archiveHeaderSize)
        ZARN_THROW("%s : failed to load ArchiveHeader", n);
    head = parseHeader(raw);
    if (head.magic != archiveMagic)
        ZARN_THROW("%s : magic check failed .. not in ZarnArchive format?", n);
    if (head.version != archiveVersion)
        ZARN_THROW("%s : version not supported", n);
    if (head.compressionType > ZlibCompressionType)
        ZARN_THROW("%s : compression type not supported", n);
    if (head.sizeTableOffset != archiveHeaderSize)
        ZARN_THROW("%s : bad length of file", n);
    // archiveLength may be less than the file size but not more.
    if (head.archiveLength > uint32_t(file->size()))
        ZARN_THROW("integrity check failed in ArchiveHeader 1");
    if (head.blockSize == 0 || head.blockSize > maxArchiveBlockSize)
        ZARN_THROW("%s : block size not supported", n);
    // Example: totalSize 10000 and blockSize 4096 require blockCount 3.
    if (head.blockCount != (uint64_t(head.totalSize) + head.blockSize - 1) / head.blockSize)
        ZARN_THROW("%s : number of blocks does not match the total size", n);

    // Each table must fill exactly the room up to the next one, inside the file.
    auto region = [&](uint64_t from, uint64_t to, const char* failure) {
        // The offsets come from the header, so they must be in order and within archiveLength
        // before any read.
        if (from > to || to > head.archiveLength)
            ZARN_THROW("%s", failure);
        std::vector<uint8_t> bytes(static_cast<size_t>(to - from));
        if (file->seek(int32_t(from), FromBegin) != int32_t(from) ||
            file->read(bytes.data(), uint32_t(bytes.size())) != bytes.size())
            ZARN_THROW("%s", failure);
        return bytes;
    };
    // The size table must be exactly 4 bytes per file.
    if (uint64_t(head.sizeTableOffset) + 4 * uint64_t(head.fileCount) != head.namesOffset)
        ZARN_THROW("integrity check failed in ArchiveHeader 2");
    std::vector<uint8_t> sizeBytes =
        region(head.sizeTableOffset, head.namesOffset, "integrity check failed in ArchiveHeader 2");
    sizes.resize(head.fileCount);
    starts.resize(head.fileCount);
    // starts[i] is the sum of the sizes before file i: sizes 10, 20 and 5 give starts 0, 10 and
    // 30, and a total of 35.
    uint64_t total = 0;
    for (uint32_t i = 0; i < head.fileCount; ++i) {
        sizes[i] = getU32(sizeBytes.data() + 4 * i);
        starts[i] = total;
        total += sizes[i];
    }
    if (total != head.totalSize)
        ZARN_THROW("%s : file sizes do not add up to the total size", n);

    // The region between namesOffset and propertiesOffset must hold exactly fileCount names.
    if (!splitWide(region(head.namesOffset, head.propertiesOffset,
                          "integrity check failed in ArchiveHeader 3"),
                   head.fileCount, names))
        ZARN_THROW("integrity check failed in ArchiveHeader 3");

    std::vector<std::u16string> texts;
    // Keys and values alternate, so the region holds 2 * propertyCount strings.
    if (!splitWide(region(head.propertiesOffset, head.blockTableOffset,
                          "integrity check failed in ArchiveHeader 4"),
                   2 * uint64_t(head.propertyCount), texts))
        ZARN_THROW("integrity check failed in ArchiveHeader 4");
    for (size_t i = 0; i + 1 < texts.size(); i += 2)
        props.emplace_back(std::move(texts[i]), std::move(texts[i + 1]));

    if (uint64_t(head.blockTableOffset) + 4 * uint64_t(head.blockCount) != head.dataOffset)
        ZARN_THROW("integrity check failed in ArchiveHeader 5");
    std::vector<uint8_t> blockBytes =
        region(head.blockTableOffset, head.dataOffset, "integrity check failed in ArchiveHeader 5");
    blockSizes.resize(head.blockCount);
    blockOffsets.resize(head.blockCount);
    // Blocks lie back to back from dataOffset, each offset being the previous one plus its size.
    // Their bounds are checked later, block by block, in decodeBlock.
    uint64_t offset = head.dataOffset;
    for (uint32_t i = 0; i < head.blockCount; ++i) {
        blockSizes[i] = getU32(blockBytes.data() + 4 * i);
        blockOffsets[i] = offset;
        offset += blockSizes[i];
    }
}

// Linear search in which the first pair with the key wins; a missing key gives an empty text.
std::u16string ZarnArchive::property(std::u16string_view key) const
{
    for (const auto& [k, v] : props)
        if (k == key)
            return v;
    return {};
}

// Finds the first exact match of a stored file name, which carries no folder; -1 when there is
// none.
int32_t ZarnArchive::findFile(std::u16string_view name) const
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int32_t(i);
    return -1;
}

// Returns at most the rest of the block that holds position, so callers loop for longer reads. The
// lock serialises use of the cache, the read-ahead buffer and the file position.
uint32_t ZarnArchive::readContents(uint32_t position, void* buffer, uint32_t length)
{
    synchronisation::MutexLocker locker(lock);
    if (position >= head.totalSize)
        ZARN_THROW("ArchiveCursor.read: integrity failed 1");
    // Example: blockSize 4096, totalSize 10000 and position 9000 give block 2, inBlock 808 and
    // blockLength 1808, so at most 1000 bytes are returned.
    uint32_t block = position / head.blockSize;
    if (block >= head.blockCount)
        ZARN_THROW("ArchiveCursor.read: integrity failed 2");
    uint32_t inBlock = position - block * head.blockSize;
    uint32_t blockLength = uint32_t(std::min<uint64_t>(head.blockSize, head.totalSize - uint64_t(block) * head.blockSize));
    ++useCounter;
    CachedBlock* cached = findCached(block);
    // A whole block read from its start skips the cache and leaves it unchanged.
    if (!cached && inBlock == 0 && length >= blockLength) {
        // A whole block wanted: straight into the caller's buffer.
        decodeBlock(block, static_cast<uint8_t*>(buffer), blockLength);
        return blockLength;
    }
    if (!cached) {
        cached = leastRecentlyUsed();
        // Marked empty during decoding, so that if decodeBlock throws, the slot does not claim a
        // block whose bytes are incomplete.
        cached->block = UINT32_MAX;
        cached->bytes.resize(blockLength);
        decodeBlock(block, cached->bytes.data(), blockLength);
        cached->block = block;
    }
    // Hits and new loads both take the current counter value, so eviction picks the slot that has
    // gone unused longest.
    cached->lastUse = useCounter;
    uint32_t n = std::min<uint32_t>(length, blockLength - inBlock);
    std::memcpy(buffer, cached->bytes.data() + inBlock, n);
    return n;
}

ZarnArchive::CachedBlock* ZarnArchive::findCached(uint32_t block)
{
    for (auto& c : cache)
        if (c.block == block)
            return &c;
    return nullptr;
}

ZarnArchive::CachedBlock* ZarnArchive::leastRecentlyUsed()
{
    // On equal lastUse values the earliest slot is kept.
    CachedBlock* slot = &cache[0];
    for (auto& c : cache)
        if (c.lastUse < slot->lastUse)
            slot = &c;
    return slot;
}

// Reads and checks the compressed block and decompresses it into target,
// which has room for exactly length bytes (the block's share of the contents).
void ZarnArchive::decodeBlock(uint32_t block, uint8_t* target, uint32_t length)
{
    uint64_t offset = blockOffsets[block];
    uint32_t packedSize = blockSizes[block];
    if (offset >= head.archiveLength)
        ZARN_THROW("ArchiveCursor.read: integrity failed 3");
    // No block may exceed the largest compressed size recorded in the header.
    if (packedSize > head.largestCompressedBlock)
        ZARN_THROW("ArchiveCursor.read: integrity failed 4");
    if (offset + packedSize > head.archiveLength)
        ZARN_THROW("ArchiveCursor.read: integrity failed 5");
    // Example: packedSize 10 allows at most 10 * 1100 + 1024 = 12024 bytes, so a 65536-byte block
    // from it is reported damaged before any inflating.
    if (head.compressionType == ZlibCompressionType &&
        uint64_t(packedSize) * zlibMaxRatio + 1024 < length)
        ZARN_THROW("ArchiveCursor.read: block %u is damaged", block);
    const uint8_t* source = compressedBytes(offset, packedSize);
    if (!source)
        ZARN_THROW("ArchiveCursor.read: integrity failed 5");
    if (!compression->decompress(source, packedSize, target, length))
        ZARN_THROW("ArchiveCursor.read: block %u is damaged", block);
}

// Compressed bytes are read ahead in runs of readAheadBytes: a reader that
// walks through an entry finds the next blocks already in memory.
const uint8_t* ZarnArchive::compressedBytes(uint64_t offset, uint32_t length)
{
    // Served from the buffer when the whole range already lies in it.
    if (offset >= compressedStart && offset + length <= compressedStart + compressed.size())
        return compressed.data() + (offset - compressedStart);
    uint64_t wanted = std::max<uint64_t>(length, readAheadBytes);
    // Never beyond archiveLength; decodeBlock has already checked offset + length against it, so
    // wanted is still at least length.
    wanted = std::min<uint64_t>(wanted, head.archiveLength - offset);
    compressed.resize(size_t(wanted));
    compressedStart = offset;
    if (file->seek(int32_t(offset), FromBegin) != int32_t(offset) ||
        file->read(compressed.data(), uint32_t(wanted)) != wanted) {
        // Cleared so that a later call does not serve bytes from a failed read.
        compressed.clear();
        return nullptr;
    }
    return compressed.data();
}

}  // namespace filedriver
