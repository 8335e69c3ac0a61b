/*
 * Compresses the whole archive blocks of one finished file on a background task while other work
 * goes on, and keeps them in an anonymous working file. The constructor derives which bytes of the
 * file form whole blocks from the file's future position in the archive contents, then starts the
 * task. compressAll first waits on the Ended mark of the work it follows, then compresses step by
 * step. copyTo stops the task, waits for it and appends the blocks made so far. fits lets packing
 * check that the file and the options still match before it uses them.
 */
#include "filedriver/PrepackedBlocks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "filedriver/FileOp.h"
#include "zarn/BackgroundTask.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

namespace filedriver {

namespace {

// Contents read, and compressed blocks written, per step of the work.
constexpr uint32_t stepBytes = 64 * 1024;

}  // namespace

// Held through shared_ptr by this object and by the next one's before, so the mark outlives
// whichever object is destroyed first.
struct PrepackedBlocks::Ended {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;

    void set()
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            ended = true;
        }
        // Notified after the lock is released, so waiters wake without contending for it.
        changed.notify_all();
    }
    // Waits until the work has ended or the waiting work is asked to stop.
    void wait(const zarn::BackgroundTask& waiting)
    {
        std::unique_lock<std::mutex> hold(lock);
        // Polls every 5 ms instead of waiting only for a notification, because a stop of the
        // waiting work does not signal this condition variable.
        while (!ended && !waiting.stopping())
            changed.wait_for(hold, std::chrono::milliseconds(5));
    }
};

PrepackedBlocks::PrepackedBlocks(const std::u16string& path, uint64_t start,
                                 const ArchiveOptions& options, const PrepackedBlocks* after)
    : filePath(path), fileStart(start), blockSize(options.blockSize),
      compressionType(options.compressionType), compressionLevel(options.compressionLevel),
      in(path, OpenRead), blocks(u"", OpenTemporary), ended(std::make_shared<Ended>()),
      before(after ? after->ended : nullptr)
{
    if (blockSize == 0 || blockSize > maxArchiveBlockSize)
        ZARN_THROW("ZarnArchive: block size %u not supported", blockSize);
    if (!makeBlockCompression(compressionType, compressionLevel))
        ZARN_THROW("ZarnArchive: compression type %u not supported", compressionType);
    fileSize = static_cast<uint32_t>(std::max(in.size(), 0));
    // Example: blockSize 4096, start 1000 and fileSize 10000 give boundaries 4096 and 8192, so
    // begin 3096 and end 7192 cover one block. A file that holds no whole block leaves both at 0,
    // which fits() rejects.
    uint64_t firstBoundary = (start + blockSize - 1) / blockSize * blockSize;
    uint64_t lastBoundary = (start + fileSize) / blockSize * blockSize;
    if (lastBoundary > firstBoundary) {
        begin = static_cast<uint32_t>(firstBoundary - start);
        end = static_cast<uint32_t>(lastBoundary - start);
    }
    // Started last, so the work sees every member already set.
    task = std::make_unique<zarn::BackgroundTask>(
        [this](const zarn::BackgroundTask& self) { compressAll(self); });
}

PrepackedBlocks::~PrepackedBlocks() = default;

bool PrepackedBlocks::fits(const std::u16string& path, uint64_t start, uint32_t size,
                           const ArchiveOptions& options) const
{
    // Besides the remembered values, checks the file's size on disk now and that path names the
    // same file.
    return end > begin && start == fileStart && size == fileSize &&
           options.blockSize == blockSize && options.compressionType == compressionType &&
           options.compressionLevel == compressionLevel && filedriver::fileSize(path) == fileSize &&
           sameFile(path, filePath);
}

// Runs on the task's thread: touches only its own file handles and buffers,
// and the shared marks of its end and of the work before it.
void PrepackedBlocks::compressAll(const zarn::BackgroundTask& self)
{
    // Sets the mark on every exit, a thrown failure included, so the work chained after this one
    // can always start.
    struct MarkEnded {
        Ended& mark;
        ~MarkEnded() { mark.set(); }
    } markEnded{*ended};
    if (before)
        before->wait(self);
    std::unique_ptr<ABlockCompression> compression =
        makeBlockCompression(compressionType, compressionLevel);
    // Whole blocks of about stepBytes: blockSize 4096 gives 65536, and a block larger than
    // stepBytes gives a step of one block.
    uint32_t step = std::max(blockSize, stepBytes / blockSize * blockSize);
    std::vector<uint8_t> contents(step);
    std::vector<uint8_t> packed;
    std::vector<uint8_t> out;
    // Stopping is checked only between steps, so a stop never splits a step and blocks holds whole
    // blocks.
    for (uint32_t at = begin; at < end && !self.stopping();) {
        uint32_t length = std::min(step, end - at);
        if (in.readAt(static_cast<int32_t>(at), contents.data(), length) != length)
            ZARN_THROW("ZarnArchive: file '%ls' changed while it was packed", filePath.c_str());
        out.clear();
        for (uint32_t offset = 0; offset < length; offset += blockSize) {
            // The range from begin to end is whole blocks, so every call gets exactly blockSize
            // bytes.
            if (!compression->compress(contents.data() + offset, blockSize, packed))
                ZARN_THROW("ZarnArchive: compression of a block of '%ls' failed", filePath.c_str());
            out.insert(out.end(), packed.begin(), packed.end());
            blockLengths.push_back(static_cast<uint32_t>(packed.size()));
        }
        if (blocks.write(out.data(), static_cast<uint32_t>(out.size())) != out.size())
            ZARN_THROW("ZarnArchive: can't write the blocks of '%ls' aside", filePath.c_str());
        at += length;
    }
}

void PrepackedBlocks::waitAll() { task->wait(); }

void PrepackedBlocks::stop() { task->stop(); }

uint64_t PrepackedBlocks::copyTo(FileDriver& out, std::vector<uint32_t>& sizes, uint32_t& largest)
{
    // The task's thread writes blockLengths and blocks, so it must have ended before they are read
    // here.
    task->stop();
    task->wait();
    // The work stops between steps: what it wrote is whole blocks.
    taken = begin + static_cast<uint32_t>(blockLengths.size()) * blockSize;
    uint64_t total = 0;
    for (uint32_t length : blockLengths) {
        sizes.push_back(length);
        largest = std::max(largest, length);
        total += length;
    }
    // Copied in stepBytes pieces through one buffer.
    std::vector<uint8_t> buffer(stepBytes);
    for (uint64_t at = 0; at < total;) {
        uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(stepBytes, total - at));
        if (blocks.readAt(static_cast<int32_t>(at), buffer.data(), length) != length ||
            out.write(buffer.data(), length) != length)
            ZARN_THROW("ZarnArchive: can't copy the blocks of '%ls'", filePath.c_str());
        at += length;
    }
    return total;
}

}  // namespace filedriver
