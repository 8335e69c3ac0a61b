#pragma once
// The archive blocks that lie wholly inside one finished file, compressed
// ahead of packing on a thread of their own while the run writes its next
// files. Which bytes make a block depends on where the file will start in
// the archive's contents, so that start is given; packing takes the blocks
// only when the file does stand there with the same size, and compresses
// them itself otherwise: the archive is the same either way. The compressed
// blocks wait in an anonymous working file until packing copies them.
//
// Several finished files may be packed ahead one after the other on one
// core: the work of a file made after another begins once the other's work
// has ended (done, stopped or failed).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filedriver/FileDriver.h"
#include "filedriver/ZarnArchive.h"

namespace zarn {
class BackgroundTask;
}

namespace filedriver {

class PrepackedBlocks {
public:
    // path: a finished file that nothing writes any more; start: the
    // position its first byte will have in the archive's contents. The
    // options give the block size and the compression. after: blocks whose
    // work must end before this one's begins, or null. Opens the file and
    // the working file here; throws zarn::exception when it cannot.
    PrepackedBlocks(const std::u16string& path, uint64_t start, const ArchiveOptions& options,
                    const PrepackedBlocks* after = nullptr);
    // Stops the work, if it still runs, and drops the blocks.
    ~PrepackedBlocks();
    PrepackedBlocks(const PrepackedBlocks&) = delete;
    PrepackedBlocks& operator=(const PrepackedBlocks&) = delete;

    // True when the blocks serve path starting at start in an archive of
    // this block size and compression, and the file still has its size.
    bool fits(const std::u16string& path, uint64_t start, uint32_t size,
              const ArchiveOptions& options) const;

    // The bytes of the file the blocks hold, from coveredBegin() up to
    // coveredEnd() (positions in the file; both block boundaries in the
    // contents). Equal when the file holds no whole block.
    uint32_t coveredBegin() const { return begin; }
    uint32_t coveredEnd() const { return end; }

    // Ends the work where it stands (packing need not wait for the rest),
    // appends the blocks made so far to out and their compressed sizes to
    // sizes, and raises largest to the largest of them; returns the bytes
    // appended. The blocks taken end at takenEnd() (a position in the file).
    // Throws the failure of the work, or zarn::exception when the copy fails.
    uint64_t copyTo(FileDriver& out, std::vector<uint32_t>& sizes, uint32_t& largest);
    uint32_t takenEnd() const { return taken; }

    // Waits until every block is made; throws the failure of the work.
    void waitAll();
    // Asks the work to end soon; the blocks made by then stay.
    void stop();

private:
    // Whether the work has ended, shared with the work that waits for it.
    struct Ended;

    void compressAll(const zarn::BackgroundTask& task);

    std::u16string filePath;
    uint64_t fileStart;
    uint32_t fileSize;
    uint32_t blockSize;
    uint32_t compressionType;
    int32_t compressionLevel;
    uint32_t begin = 0;
    uint32_t end = 0;
    uint32_t taken = 0;
    FileDriver in;
    FileDriver blocks;                     // the compressed blocks back to back
    std::vector<uint32_t> blockLengths;    // compressed, per block
    std::shared_ptr<Ended> ended;
    std::shared_ptr<Ended> before;         // the work to wait for, or null
    std::unique_ptr<zarn::BackgroundTask> task;
};

}  // namespace filedriver
