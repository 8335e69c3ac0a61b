#pragma once
// Shared body of the parser fuzz targets: the bytes become a file in a
// private folder; the parser opens it and reads every record twice (the
// second time after rewind). The records read must not exceed the count, and
// both passes must give the same number of records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "meatparser/MeatParser.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

namespace fuzz_support {

inline std::string scratchFile(const char* name)
{
    static const std::string folder = [] {
        zarn::logger().open(u"/dev/null");
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzzlist-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        return std::string(made ? made : ".");
    }();
    return folder + "/" + name;
}

inline int32_t readAll(meatparser::MeatParser& parser)
{
    int32_t records = 0;
    bool more = parser.count() > 0;
    while (more) {
        more = parser.next();
        ++records;
        for (const auto& part : parser.parts())
            for (const auto& point : part)
                (void)point;
        if (records > parser.count())
            std::abort();
    }
    return records;
}

inline void run(meatparser::MeatParser& parser, const char* name, const uint8_t* data, size_t size)
{
    std::string path = scratchFile(name);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    if (!parser.open(zarn::toWide(path)))
        return;
    int32_t first = readAll(parser);
    if (parser.rewind()) {
        int32_t second = readAll(parser);
        if (first != second)
            std::abort();
    }
    parser.close();
}

}  // namespace fuzz_support
