/*
 * Gives one view of a sheet, whether it is an unpacked folder or an archive. The constructor picks
 * the form and builds the list of files with their sizes. has and read then serve both forms, from
 * that list or from the archive. An archive is opened through the shared ArchiveManager and
 * dropped from it again when the Sheet is destroyed.
 */
#include "inspect/Sheet.h"

#include <algorithm>

#include "filedriver/ArchiveManager.h"
#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "zarn/exception.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace inspect {

Sheet::Sheet(const std::u16string& path) : sheetPath(zarn::normalizeFolder(path, false))
{
    // A folder is listed directly and sorted by name; an archive keeps the order of its own file
    // table.
    if (filedriver::exists(sheetPath, true)) {
        base = sheetPath + u"/";
        for (const std::u16string& file : filedriver::listFiles(base, u"*", filedriver::ListFolder)) {
            std::u16string name = zarn::fileName(file);
            list.push_back({name, filedriver::fileSize(file)});
        }
        std::sort(list.begin(), list.end(),
                  [](const SheetFile& a, const SheetFile& b) { return a.name < b.name; });
        return;
    }
    if (!filedriver::exists(sheetPath, false))
        throw zarn::exception("'%ls' does not exist", sheetPath.c_str());
    try {
        // Any archive the manager already holds for this path is dropped before the path is
        // opened.
        filedriver::ArchiveManager::instance().drop(sheetPath);
        archive = filedriver::ArchiveManager::instance().archive(sheetPath);
    } catch (const std::exception& ex) {
        throw zarn::exception("'%ls' is not a readable sheet archive: %s", sheetPath.c_str(), ex.what());
    }
    base = sheetPath + u"/";
    for (uint32_t i = 0; i < archive->fileCount(); ++i)
        list.push_back({archive->fileNames()[i], archive->fileSize(i)});
}

Sheet::~Sheet()
{
    // The archive is released before the manager drops the path.
    if (archive) {
        archive.reset();
        filedriver::ArchiveManager::instance().drop(sheetPath);
    }
}

const filedriver::ArchiveHeader* Sheet::archiveHeader() const
{
    return archive ? &archive->header() : nullptr;
}

filedriver::ArchiveProperties Sheet::properties() const
{
    return archive ? archive->properties() : filedriver::ArchiveProperties{};
}

bool Sheet::has(std::u16string_view name) const
{
    return std::any_of(list.begin(), list.end(), [&](const SheetFile& f) { return f.name == name; });
}

std::vector<uint8_t> Sheet::read(std::u16string_view name) const
{
    std::u16string wanted(name);
    if (!archive) {
        if (!has(name))
            throw zarn::exception("'%ls' is missing", wanted.c_str());
        filedriver::FileDriver file(filePath(name), filedriver::OpenRead);
        // A negative size gives an empty buffer; a short read throws.
        std::vector<uint8_t> bytes(static_cast<size_t>(std::max(file.size(), 0)));
        if (file.read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
            throw zarn::exception("'%ls' cannot be read", wanted.c_str());
        return bytes;
    }
    int32_t index = archive->findFile(name);
    if (index < 0)
        throw zarn::exception("'%ls' is missing", wanted.c_str());
    std::vector<uint8_t> bytes(archive->fileSize(uint32_t(index)));
    uint32_t start = archive->fileStart(uint32_t(index));
    size_t done = 0;
    try {
        // readContents is called until the buffer is full, each call continuing after the bytes
        // already read.
        while (done < bytes.size())
            done += archive->readContents(start + uint32_t(done), bytes.data() + done,
                                          uint32_t(bytes.size() - done));
    } catch (const std::exception& ex) {
        throw zarn::exception("'%ls' cannot be read: %s", wanted.c_str(), ex.what());
    }
    return bytes;
}

}  // namespace inspect
