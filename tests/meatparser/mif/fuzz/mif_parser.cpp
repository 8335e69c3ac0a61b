// libFuzzer target: a MIF file and its MID file (the input split at its
// first NUL byte: MIF before, MID after) opened as the MapInfo connection
// opens them, then every record read twice (after a rewind). Objects and rows
// must stay in step: every record read gives the MIF's column count of values
// and the number of records read equals the count.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "meatparser/MidParser.h"
#include "meatparser/MifParser.h"
#include "zarn/text.h"

namespace {

const std::string& scratchFolder()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzzmif-XXXXXX").string();
        const char* folder = mkdtemp(pattern.data());
        return std::string(folder ? folder : ".");
    }();
    return path;
}

void writeFile(const std::string& path, const char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, std::streamsize(size));
}

int32_t readAll(meatparser_private::MifParser& mif, meatparser_private::MidParser& mid, size_t columns)
{
    int32_t records = 0;
    bool more = mif.count() > 0;
    while (more) {
        more = mif.next();
        bool rowMore = mid.next();
        if (rowMore != more || mid.values().size() != columns)
            std::abort();
        ++records;
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t split = 0;
    while (split < size && bytes[split] != 0)
        ++split;
    const std::string base = scratchFolder() + "/input";
    writeFile(base + ".mif", bytes, split);
    writeFile(base + ".mid", bytes + std::min(split + 1, size), size - std::min(split + 1, size));

    meatparser_private::MifParser mif;
    meatparser_private::MidParser mid;
    if (!mif.open(zarn::toWide(base + ".mif")))
        return 0;
    mid.setProperty(meatparser::PropertyDelimiter, zarn::toNarrow(mif.properties().at(u"DELIMITER")));
    mid.setProperty(meatparser::PropertyCharset, zarn::toNarrow(mif.properties().at(u"CHARSET")));
    mid.setProperty(meatparser::PropertyColumnCount, std::to_string(mif.columns().size()));
    if (!mid.open(zarn::toWide(base + ".mid")) || mid.count() != mif.count())
        return 0;
    int32_t first = readAll(mif, mid, mif.columns().size());
    if (first != mif.count())
        std::abort();
    if (!mif.rewind() || !mid.rewind())
        std::abort();
    if (readAll(mif, mid, mif.columns().size()) != first)
        std::abort();
    return 0;
}
