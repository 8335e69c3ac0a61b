/*
 * Maps a sheet's files onto the query interfaces. entityFileCategory decides from a ".mef" file
 * name which category the file holds, and entityDataItemsOf turns each sheet's ".mef" files into
 * items carrying that category. AnAtlasReader's file-source methods resolve an entry name to a
 * sheet through sourceEntry, a linear scan of sheets() that takes the first match.
 */
#include "import/AtlasComposer.h"

#include <set>

#include "filedriver/FileOp.h"
#include "import/SheetRegistry.h"
#include "zarn/path.h"
#include "zarn/text.h"

namespace import {

namespace {

// Categories are held under the data key category + 4096 (16 bits).
constexpr int32_t categoryLimit = 65536 - 4096;

}  // namespace

int32_t entityFileCategory(std::u16string_view fileName)
{
    if (fileName == u"import.mef")
        return SheetRegistry::vendorNumber();
    // The name without its last four characters; it is taken before the checks, which need it
    // whatever the name's length.
    std::u16string_view stem = fileName.substr(0, fileName.size() - std::min<size_t>(4, fileName.size()));
    // The suffix check is case-sensitive, and allowing at most five digits keeps value within
    // int32_t before the limit test.
    if (fileName.size() <= 4 || fileName.substr(stem.size()) != u".mef" || stem.size() > 5)
        return -1;
    int32_t value = 0;
    for (char16_t c : stem) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    // Example: "33.mef" gives 33, "61440.mef" gives -1 because categoryLimit is 65536 - 4096 =
    // 61440, and "3a.mef" gives -1.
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
            // A numbered file's category is below 61440, so it fits uint16_t.
            items.push_back({sheet->number, uint16_t(category), file, sheet->dataVersion});
        }
    }
    return items;
}

const Sheet* AnAtlasReader::sourceEntry(const std::string& entry)
{
    for (const Sheet* sheet : sheets()) {
        if (sheet->registryName == entry)
            return sheet;
    }
    return nullptr;
}

std::vector<filedriver::SourceFile> AnAtlasReader::filesOfKind(int32_t kind)
{
    std::u16string_view extensions;
    // Extensions are comma-separated; any other kind has no files.
    if (kind == filedriver::SourceRelationFiles)
        extensions = u"ttr";
    else if (kind == filedriver::SourceIndexFiles)
        extensions = u"thn,thf";
    else
        return {};
    std::vector<filedriver::SourceFile> files;
    std::set<std::string> listed;
    for (const Sheet* sheet : sheets()) {
        // A registry name seen before is skipped, so files come only from the first sheet of each
        // name, the same sheet sourceEntry finds.
        if (!listed.insert(sheet->registryName).second)
            continue;
        for (std::u16string& path : filedriver::findFiles(sheet->path, extensions, 1))
            files.push_back({sheet->registryName, std::move(path)});
    }
    return files;
}

std::u16string AnAtlasReader::folderPath(const std::string& entry)
{
    const Sheet* sheet = sourceEntry(entry);
    return sheet != nullptr ? sheet->path : u"";
}

uint32_t AnAtlasReader::formatNumber(const std::string& entry)
{
    const Sheet* sheet = sourceEntry(entry);
    return sheet != nullptr ? sheet->dataVersion : 0;
}

std::string AnAtlasReader::languageList(const std::string& entry)
{
    const Sheet* sheet = sourceEntry(entry);
    return sheet != nullptr ? zarn::toNarrow(sheet->dbsLanguages) : "";
}

std::string AnAtlasReader::sheetName(uint16_t number)
{
    return SheetRegistry::instance().nameOf(number);
}

}  // namespace import
