#pragma once
// ShpParser: the geometry of an ESRI shapefile (the ".shp" file with its
// ".shx" index), read with shapelib through ShapelibFiles.
//
// The header's shape type gives the kind of every record of the file:
//   1 Point, 11 PointZ, 21 PointM, 8 MultiPoint, 18 MultiPointZ,
//   28 MultiPointM                                        icon
//   3 PolyLine, 13 PolyLineZ, 23 PolyLineM                 line
//   5 Polygon, 15 PolygonZ, 25 PolygonM                    area
// any other type (0 Null, 31 MultiPatch, ...) fails at open with
// "Unknown entity type.". Z and M values are ignored.
//
// A record's parts: a point gives one part of one point; a multipoint one
// part per point (each an icon of its own); lines and polygons are split at
// their part starts (every ring, holes included, is a part of its own). A
// null shape gives no part. A record the library cannot read gives no part
// and is noted; stepping goes on, so the dBase side stays in step.
//
// Vertices are converted through SourceCoordinates: the default recipe
// "[Format( 3 )]" reads x and y as decimal degrees of longitude and
// latitude; the connection hands over the configured recipe (property 0).
// A part holding a vertex that cannot be converted is refused and noted.
#include <memory>
#include <string>

#include "meatparser/MeatParser.h"
#include "meatparser/ShapelibFiles.h"
#include "meatparser/SourceCoordinates.h"

namespace meatparser_private {

class ShpParser : public meatparser::MeatParser {
public:
    ShpParser();
    ~ShpParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;
    std::string property(int32_t which) const override;
    bool setProperty(int32_t which, const std::string& text) override;

    // The files the library reads (to read from memory instead).
    meatparser::ShapelibFiles& files() { return shapelib; }
    int32_t recordsRead() const { return read; }
    // The shape type of the file's header (0 while closed).
    int32_t shapeType() const { return type; }

private:
    void readShape(const SHPObject& shape);

    meatparser::ShapelibFiles shapelib;
    SHPHandle handle = nullptr;
    meatparser::SourceCoordinates coordinates;
    int32_t read = 0;
    int32_t type = 0;
    bool multipoint = false;
};

}  // namespace meatparser_private
