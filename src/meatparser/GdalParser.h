#pragma once
// GdalParser: one vector layer of any dataset GDAL opens (GeoPackage,
// GeoJSON, KML, FlatGeobuf, a database connection string...), geometry and
// attributes together, read one feature at a time.
//
// Open string: the dataset, optionally followed by "|" and a layer name;
// without a layer name the first layer is read. What GDAL says about a
// failure is part of the error text; everything GDAL says goes to the log,
// never to the standard streams.
//
// Positions: a layer with a coordinate system has every vertex transformed
// to WGS 84 longitude/latitude (in that order) and read as decimal degrees;
// a layer without one has its raw numbers converted by the recipe the
// connection hands over (property 0, default "[Format( 3 )]"). A part
// holding a vertex that cannot be converted is refused and noted.
//
// Geometry: a point is one part, a multipoint one part per point (icons);
// a line one part, a multiline one per line; a polygon one part per ring,
// holes included (areas); collections are taken apart, curves linearised,
// Z and M dropped, empty geometries give nothing. A record holding parts of
// several kinds takes the preferred kind (property 4, a data-meaning value)
// when it holds it, else the first kind met; parts of the other kinds are
// left aside.
//
// Header properties (properties()): "DATASET", "LAYER" and "DRIVER" of the
// open layer.
//
// Values: one text per field, UTF-8 as GDAL gives it; dates and times in
// ISO form, reals in the shortest full decimal form (never an exponent),
// null and unset fields empty.
#include <memory>
#include <string>

#include "meatparser/MeatParser.h"
#include "meatparser/SourceCoordinates.h"

class GDALDataset;
class OGRLayer;
class OGRFeature;
class OGRGeometry;
class OGRCoordinateTransformation;

namespace meatparser_private {

class GdalParser : public meatparser::MeatParser {
public:
    GdalParser();
    ~GdalParser() override;

    bool open(const std::u16string& path) override;
    void close() override;
    bool next() override;
    bool rewind() override;
    bool provides(int32_t aspect) const override;
    std::string property(int32_t which) const override;
    bool setProperty(int32_t which, const std::string& text) override;

    // Whether the layer has a coordinate system (positions need no recipe).
    bool georeferenced() const { return transform != nullptr; }

private:
    struct Collected;
    void readFeature(OGRFeature& feature);
    void readValues(OGRFeature& feature);
    void collect(const OGRGeometry& geometry, Collected& into);
    bool convertPart(const OGRGeometry& curve, meatparser::MeatPart& part);
    void fetchPending();

    GDALDataset* source = nullptr;
    OGRLayer* layer = nullptr;
    OGRFeature* pending = nullptr;
    OGRCoordinateTransformation* transform = nullptr;
    meatparser::SourceCoordinates coordinates;
    int32_t layerKind = 0;
    int32_t preferredKind = 0;
};

}  // namespace meatparser_private
