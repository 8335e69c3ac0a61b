#include "import/FolderPacker.h"

#include "filedriver/FileOp.h"
#include "filedriver/ZarnArchive.h"
#include "import/SheetIdentity.h"
#include "import/SizeText.h"
#include "zarn/Logger.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace import {

namespace {

void warnOfOtherFiles(const std::vector<std::u16string>& others, ProgressCallback& reporter)
{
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

}  // namespace

void packFolder(const std::u16string& outputPath, const RunFiles& runFiles, ProgressCallback& reporter)
{
    std::u16string folder = outputPath + u"/";
    filedriver::ArchiveOptions options;
    options.set("blockSize", 4096);
    // Level 6 of the block compressor packs a sheet as tightly as zlib's
    // level 9 did, several times faster.
    options.set("compressionLevel", 6);
    filedriver::ArchiveProperties properties = archivePropertiesOf(folder + u"id.tm6");

    std::vector<std::u16string> files = runFiles.writtenFiles();
    warnOfOtherFiles(runFiles.otherFiles(), reporter);
    uint64_t totalSize = 0;
    for (const auto& file : files)
        totalSize += filedriver::fileSize(file);

    std::u16string archive = outputPath + u".mca";
    filedriver::ZarnArchive::create(archive, files, options, properties);

    uint64_t packedSize = filedriver::fileSize(archive);
    double percent = totalSize ? static_cast<double>(packedSize) * 100.0 / static_cast<double>(totalSize) : 0.0;
    std::u16string shown = zarn::toWide(sizeText(packedSize));
    reporter.message(MessageKind::Result, true,
                     "Imported data was packed to %ls ( to %.1lf percent ).", shown.c_str(),
                     percent);

    for (const auto& file : files)
        if (!runFiles.isSource(file) && !filedriver::removePath(file)) {
            std::u16string text = u"Cannot remove the packed file '" + file + u"'.";
            reporter.message(MessageKind::Warning, true, "%ls", text.c_str());
        }
    // Removing a folder that still holds anything fails, and so it stays.
    filedriver::removePath(folder);
}

}  // namespace import
