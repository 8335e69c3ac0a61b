// Opens the input as a ".mca" archive and reads every entry through plain
// cursors and buffered streams, with seeks across the block ends. A damaged
// archive must fail with a zarn::exception, never read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filedriver/ArchiveManager.h"
#include "filedriver/FileDriver.h"
#include "filedriver/FileOp.h"
#include "filedriver/TempFolder.h"
#include "filedriver/ZarnArchive.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"

using namespace filedriver;

namespace {

void readEntry(const std::u16string& path, uint32_t mode, uint32_t step)
{
    FileDriver file(path, mode);
    int32_t size = file.size();
    uint8_t buffer[5000];
    while (file.read(buffer, step) > 0) {
    }
    file.seek(size / 2, FromBegin);
    file.readU32();
    file.readPacked(PackedLong);
    file.seek(-3, FromEnd);
    file.readUtf8Until(u'\n');
    file.seek(0, FromBegin);
    file.read(buffer, sizeof buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::u16string path = [] {
        zarn::logger().open(u"/dev/null");
        return tempFolder() + u"fuzz.mca";
    }();
    {
        FileDriver out(path, OpenWriteCreate);
        out.write(data, uint32_t(size));
    }
    ArchiveManager::instance().drop(path);
    try {
        std::vector<std::u16string> names = ArchiveManager::instance().entryNames(path);
        uint32_t step = size > 0 ? 1 + data[size - 1] * 17u : 1;
        for (const auto& name : names) {
            std::u16string inside = path + u"/" + name;
            existsAnywhere(inside, false);
            for (uint32_t mode : {OpenRead, OpenReadBuffered}) {
                try {
                    readEntry(inside, mode, step);
                } catch (const zarn::exception&) {
                }
            }
        }
        findFiles(path, u"ttr,thn", 1);
    } catch (const zarn::exception&) {
    }
    return 0;
}
