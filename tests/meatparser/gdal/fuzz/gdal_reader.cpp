// libFuzzer target: a vector file read through GDAL as the GDAL connection
// reads it. The first byte chooses the file's kind (GeoJSON, KML,
// FlatGeobuf, CSV with a WKT column, GeoPackage), the rest is the file,
// placed in GDAL's memory file system. Every record is read twice (after a
// rewind): both passes must give the same records, every record one value
// per column, and no part without a vertex.
#include <cpl_vsi.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "meatparser/GdalParser.h"
#include "zarn/text.h"

namespace {

const char* const extensions[] = {"geojson", "kml", "fgb", "csv", "gpkg"};

struct Pass {
    int64_t records = 0;
    int64_t parts = 0;
    int64_t vertices = 0;
};

Pass readAll(meatparser_private::GdalParser& parser)
{
    Pass pass;
    bool more = parser.count() > 0;
    while (more) {
        more = parser.next();
        ++pass.records;
        if (parser.values().size() != parser.columns().size())
            std::abort();
        for (const auto& part : parser.parts()) {
            if (part.empty())
                std::abort();
            ++pass.parts;
            pass.vertices += int64_t(part.size());
        }
    }
    return pass;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string path =
        std::string("/vsimem/fuzz_input.") + extensions[data[0] % std::size(extensions)];
    VSILFILE* file = VSIFileFromMemBuffer(path.c_str(), const_cast<GByte*>(data + 1), vsi_l_offset(size - 1), FALSE);
    if (!file)
        return 0;
    VSIFCloseL(file);
    {
        meatparser_private::GdalParser parser;
        if (parser.open(zarn::toWide(path))) {
            const Pass first = readAll(parser);
            if (!parser.rewind())
                std::abort();
            const Pass second = readAll(parser);
            if (second.records != first.records || second.parts != first.parts ||
                second.vertices != first.vertices)
                std::abort();
        } else if (parser.lastError().empty()) {
            std::abort();
        }
    }
    VSIUnlink(path.c_str());
    return 0;
}
