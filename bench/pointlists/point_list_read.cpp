// Reads a GPX or OV2 file with its parser, every record to the end, and
// prints the records and points read and the wall time. Peak memory is taken
// by the calling script (/usr/bin/time -v).
//
//   bench_point_list_read gpx|ov2 FILE
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#include "meatparser/MeatParser.h"
#include "zarn/Logger.h"
#include "zarn/text.h"

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "gpx") != 0 && std::strcmp(argv[1], "ov2") != 0)) {
        std::fprintf(stderr, "usage: %s gpx|ov2 FILE\n", argv[0]);
        return 2;
    }
    zarn::logger().open(u"/dev/null");
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<meatparser::MeatParser> parser =
        meatparser::createMeatParser(std::strcmp(argv[1], "gpx") == 0 ? meatparser::ParserGpx
                                                                     : meatparser::ParserOv2);
    if (!parser->open(zarn::toWide(argv[2]))) {
        std::fprintf(stderr, "%s\n", parser->lastError().c_str());
        return 1;
    }
    long records = 0;
    long points = 0;
    long nameBytes = 0;
    bool more = parser->count() > 0;
    while (more) {
        more = parser->next();
        ++records;
        for (const auto& part : parser->parts())
            points += long(part.size());
        if (!parser->values().empty())
            nameBytes += long(parser->values()[0].size());
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("records %ld points %ld name characters %ld in %.3f s\n", records, points,
                nameBytes, seconds);
    return records == parser->count() ? 0 : 1;
}
