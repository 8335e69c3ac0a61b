#include "import/FolderPacker.h"

#include "filedriver/FileOp.h"
#include "filedriver/ZarnArchive.h"
#include "import/SheetIdentity.h"
#include "import/SizeText.h"
#include "zarn/text.h"

namespace import {

void packFolder(const std::u16string& outputPath, ProgressCallback& reporter)
{
    std::u16string folder = outputPath + u"/";
    filedriver::ArchiveOptions options;
    options.set("blockSize", 4096);
    filedriver::ArchiveProperties properties = archivePropertiesOf(folder + u"id.tm6");

    std::vector<std::u16string> files = filedriver::listFiles(folder, u"*", 1);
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
        filedriver::removePath(file);
    filedriver::removePath(folder);
}

}  // namespace import
