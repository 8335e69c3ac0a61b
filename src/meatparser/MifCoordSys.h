#pragma once
// The coordinate systems of MIF headers ("CoordSys ...") as coordinate
// recipes: the units, ellipsoid and datum tables of the format and the
// translation of the tokens after the keyword.
//
//   NonEarth Units "u"            [Flatten( 0.0 )], then [Linear( f,0,0,f,0,0 )]
//                                 when the unit's factor f (units per metre)
//                                 is not 1
//   Earth Projection t, d[, ...]  a Delta step for a datum of the table (the
//                                 shift to WGS 84 negated); then for t = 1
//                                 [Format( 3 )], for t = 8 or 21-24 the unit
//                                 name and five numbers: origin longitude and
//                                 latitude, scale factor, false easting and
//                                 northing (in the unit) as a TMercator step
//                                 in metres; then the Linear step of the unit
//
// Datum 999 is followed by an ellipsoid id and dX, dY, dZ; datum 9999 by an
// ellipsoid id, dX, dY, dZ, three rotations, a scale and a prime meridian:
// they give a Delta step on that ellipsoid when the last five are 0 (there is
// no seven-parameter step). Other projections fail.
#include <cstddef>
#include <cstdint>
#include <string>

namespace meatparser_private {

class MifLine;

struct MifDatum {
    int32_t number;
    const char* name;
    const char* area;
    int32_t ellipsoid;
    double dx, dy, dz;
};
extern const MifDatum mifDatums[];
extern const size_t mifDatumCount;

struct MifEllipsoid {
    int32_t id;
    const char* name;
    double a, b;
};

// The datum of that number, or null.
const MifDatum* findMifDatum(int64_t number);
// The ellipsoid of that id, or null.
const MifEllipsoid* findMifEllipsoid(int64_t id);
// Units per metre of a unit name (without regard to case); 1 for an unknown name.
double mifUnitFactor(std::string_view name);

// Reads the tokens after "CoordSys" into a recipe. On failure, false and
// `reason` says why.
bool mifCoordSysRecipe(MifLine& tokens, std::string& recipe, std::string& reason);

}  // namespace meatparser_private
