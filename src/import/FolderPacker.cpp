/*
 * Packs the files a run wrote into "<folder>.mca", and can start compressing finished files early
 * so that packFolder can take those blocks where they fit. packAhead works out where a file will
 * begin among the archive's files, which are ordered by the bytes of their names, and hands that
 * offset, the shared sheet options and the previous early job to PrepackedBlocks. PackingAhead
 * chains such jobs in the order the files were finished. packFolder builds the archive from the
 * written files and these blocks, reports its size and ratio, then deletes the packed files except
 * sources.
 */
#include "import/FolderPacker.h"

#include "filedriver/FileOp.h"
#include "filedriver/ZarnArchive.h"
#include "import/SheetIdentity.h"
#include "import/SizeText.h"
#include "zarn/Logger.h"
#include "zarn/WorkerPool.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace import {

namespace {

void warnOfOtherFiles(const std::vector<std::u16string>& others, ProgressCallback& reporter)
{
    // Nothing is reported when every file in the folder was written by the run; otherwise one
    // warning lists the bare file names, sent both to the reporter and to the log.
    if (others.empty())
        return;
    std::vector<std::u16string> names;
    for (const auto& file : others)
        names.push_back(zarn::fileName(file));
    std::u16string text =
        u"Files not written by this import stay in the output folder and are not packed: " +
        zarn::join(names, u", ");
    reporter.message(MessageKind::Warning, true, "%ls", text.c_str());
    zarn::logger().warning("%ls", text.c_str());
}

filedriver::ArchiveOptions sheetArchiveOptions()
{
    // packAhead and packFolder both take their options from here, so the blocks packed early are
    // made with the same block size and level as the archive.
    filedriver::ArchiveOptions options;
    options.set("blockSize", 4096);
    // Level 6 of the block compressor packs a sheet as tightly as zlib's
    // level 9 did, several times faster.
    options.set("compressionLevel", 6);
    return options;
}

// The archive lists the files in the order of the folder listing: by their
// names' bytes.
bool sortsBefore(const std::u16string& a, const std::u16string& b)
{
    return zarn::toNarrow(zarn::fileName(a)) < zarn::toNarrow(zarn::fileName(b));
}

}  // namespace

std::unique_ptr<filedriver::PrepackedBlocks> packAhead(const RunFiles& runFiles,
                                                       const std::u16string& path,
                                                       const std::vector<UpcomingFile>& upcoming,
                                                       const filedriver::PrepackedBlocks* after)
{
    if (zarn::WorkerPool::cores() < 2)
        return nullptr;
    // start is the sum of the sizes of the files that sort before path. Example: written "a.dat"
    // (100 bytes), path "c.dat", and upcoming "b.dat" of 50 bytes not yet written give start 150.
    uint64_t start = 0;
    for (const auto& file : runFiles.writtenFiles())
        if (sortsBefore(file, path))
            start += filedriver::fileSize(file);
    for (const auto& file : upcoming) {
        // An upcoming file that is already written was counted in the first loop, so it is skipped
        // here to avoid counting it twice.
        if (!sortsBefore(file.name, path) || runFiles.isWritten(file.name))
            continue;
        // An unknown size leaves the offset unknown, so nothing is packed early.
        if (!file.size)
            return nullptr;
        start += *file.size;
    }
    auto prepacked =
        std::make_unique<filedriver::PrepackedBlocks>(path, start, sheetArchiveOptions(), after);
    // Equal covered bounds mean the file holds no whole block, so there is nothing worth keeping.
    if (prepacked->coveredEnd() == prepacked->coveredBegin())
        return nullptr;
    return prepacked;
}

void PackingAhead::add(const std::u16string& path)
{
    // Each job is chained after the last one kept, so the files are compressed one after another
    // on a single spare core.
    auto blocks = packAhead(runFiles, path, upcoming, files.empty() ? nullptr : files.back().get());
    if (blocks)
        files.push_back(std::move(blocks));
}

std::vector<filedriver::PrepackedBlocks*> PackingAhead::blocks() const
{
    // The pointers stay owned by this PackingAhead, which must outlive their use in packFolder.
    std::vector<filedriver::PrepackedBlocks*> all;
    for (const auto& file : files)
        all.push_back(file.get());
    return all;
}

void packFolder(const std::u16string& outputPath, const RunFiles& runFiles, ProgressCallback& reporter,
                const std::vector<filedriver::PrepackedBlocks*>& prepacked)
{
    std::u16string folder = outputPath + u"/";
    filedriver::ArchiveOptions options = sheetArchiveOptions();
    filedriver::ArchiveProperties properties = archivePropertiesOf(folder + u"id.tm6");

    std::vector<std::u16string> files = runFiles.writtenFiles();
    warnOfOtherFiles(runFiles.otherFiles(), reporter);
    // Sizes are summed before packing because the files are removed afterwards.
    uint64_t totalSize = 0;
    for (const auto& file : files)
        totalSize += filedriver::fileSize(file);

    std::u16string archive = outputPath + u".mca";
    filedriver::ZarnArchive::create(archive, files, options, properties, prepacked);

    uint64_t packedSize = filedriver::fileSize(archive);
    // Example: 1000 bytes packed to 250 gives 25.0 percent; an empty total gives 0 instead of
    // dividing by zero.
    double percent = totalSize ? static_cast<double>(packedSize) * 100.0 / static_cast<double>(totalSize) : 0.0;
    std::u16string shown = zarn::toWide(sizeText(packedSize));
    reporter.message(MessageKind::Result, true,
                     "Imported data was packed to %ls ( to %.1lf percent ).", shown.c_str(),
                     percent);

    // Sources of the run are packed but left on disk; each other file that cannot be removed gets
    // its own warning.
    for (const auto& file : files)
        if (!runFiles.isSource(file) && !filedriver::removePath(file)) {
            std::u16string text = u"Cannot remove the packed file '" + file + u"'.";
            reporter.message(MessageKind::Warning, true, "%ls", text.c_str());
        }
    // Removing a folder that still holds anything fails, and so it stays.
    filedriver::removePath(folder);
}

}  // namespace import
