#pragma once
// A sheet as an import leaves it: the archive "<folder>.mca" or the unpacked
// output folder. Both give the same view: the files by name with their sizes,
// the archive's properties (none for a folder), the bytes of a file, and the
// path under which the system's readers open a file of the sheet (archive
// paths for an archive).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filedriver/ZarnArchive.h"

namespace inspect {

struct SheetFile {
    std::u16string name;
    uint64_t size = 0;
};

class Sheet {
public:
    // Opens an archive file or a folder. Throws zarn::exception with a
    // readable reason when the path is neither, or the archive is damaged.
    explicit Sheet(const std::u16string& path);
    ~Sheet();

    bool isArchive() const { return archive != nullptr; }
    const std::u16string& path() const { return sheetPath; }
    const filedriver::ArchiveHeader* archiveHeader() const;
    filedriver::ArchiveProperties properties() const;
    const std::vector<SheetFile>& files() const { return list; }
    bool has(std::u16string_view name) const;

    // The path of a file of the sheet for the system's readers.
    std::u16string filePath(std::u16string_view name) const { return base + std::u16string(name); }
    // The whole file. Throws zarn::exception when it is missing or cannot be
    // read (a damaged archive block names itself).
    std::vector<uint8_t> read(std::u16string_view name) const;

private:
    std::u16string sheetPath;
    std::u16string base;  // ends with '/'
    std::shared_ptr<filedriver::ZarnArchive> archive;
    std::vector<SheetFile> list;
};

}  // namespace inspect
