#include "import/AtlasComposer.h"

#include "filedriver/FileOp.h"
#include "import/SheetRegistry.h"
#include "zarn/path.h"

namespace import {

namespace {

// Categories are held under the data key category + 4096 (16 bits).
constexpr int32_t categoryLimit = 65536 - 4096;

}  // namespace

int32_t entityFileCategory(std::u16string_view fileName)
{
    if (fileName == u"import.mef")
        return SheetRegistry::vendorNumber();
    std::u16string_view stem = fileName.substr(0, fileName.size() - std::min<size_t>(4, fileName.size()));
    if (fileName.size() <= 4 || fileName.substr(stem.size()) != u".mef" || stem.size() > 5)
        return -1;
    int32_t value = 0;
    for (char16_t c : stem) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value < categoryLimit ? value : -1;
}

std::vector<magma::EntityDataItem> entityDataItemsOf(const std::vector<const Sheet*>& sheets)
{
    std::vector<magma::EntityDataItem> items;
    for (const Sheet* sheet : sheets) {
        for (const std::u16string& file : filedriver::findFiles(sheet->path, u"mef", 1)) {
            int32_t category = entityFileCategory(zarn::fileName(file));
            if (category < 0)
                continue;
            items.push_back({sheet->number, uint16_t(category), file, sheet->dataVersion});
        }
    }
    return items;
}

}  // namespace import
