#pragma once
// GpxParser: the parser of GPX documents (the GPS exchange format).
// Waypoints become icon records, routes and tracks line records, read in this
// order: every "wpt" of the "gpx" root, then every "rte", then every "trk".
// Elements are matched by their local names, so documents with a default
// namespace (GPX 1.0 and 1.1) read the same as documents without one.
//
// Columns: "name", "comment", "description", "class_type" (the children
// "name", "cmt", "desc", "type" of any record), "elevation" (real, width 6,
// one decimal: the waypoint's "ele" written as "%.1f"), "time", "symbol_name"
// (the waypoint's "time" and "sym"). A value is the text of the first child
// of that name; CR LF, then LF, then CR become spaces.
//
// A route is one part of its "rtept" points; a track one part per "trkseg"
// of its "trkpt" points. A point's "lat" and "lon" in degrees become map
// units (x 3600000, rounded half up); a point without both, or with a value
// that is not a number within the world, is left out and noted.
//
// The document is read in streaming passes (the XML reader), never held
// whole: open checks the whole document and counts the three lists; the
// records are then read in one pass when the lists stand in that order in
// the document (the usual case), else in one pass per list. Entities are not
// expanded, and no DTD or external resource is loaded.
#include <cstdint>
#include <memory>
#include <string>

#include "meatparser/MeatParser.h"

namespace meatparser_private {

class GpxParser : public meatparser::MeatParser {
public:
    GpxParser();
    ~GpxParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;

    int32_t waypointCount() const { return sizes[0]; }
    int32_t routeCount() const { return sizes[1]; }
    int32_t trackCount() const { return sizes[2]; }

private:
    class Reader;
    // Moves the reader to the next record element; false when none is left.
    bool advance();
    void readRecord();

    std::u16string filePath;
    std::unique_ptr<Reader> reader;
    int32_t phase = 0;  // 0 before waypoints, 1 waypoints, 2 routes, 3 tracks
    int32_t sizes[3] = {0, 0, 0};
    bool inOrder = true;  // waypoints, routes and tracks follow each other in the document
    bool onRecord = false;
};

}  // namespace meatparser_private
