#pragma once
// Postcode sheets written by the sheet builder into a private folder, and
// the positions the lookups must give, computed from the builder's input
// alone: the packed relation keeps a position to 64 map units (nearest, ties
// upwards), the entity file to the 32-unit grid of its plots.
#include <cmath>
#include <cstdint>
#include <string>

#include "magma/model/TmPoint.h"
#include "pcdsheet/PostcodeSheetBuilder.h"
#include "support/TestFiles.h"

namespace postcode_test {

inline int64_t floorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

inline int64_t units(double degrees)
{
    return std::llround(degrees * 3600000.0);
}

// Where the packed lookup places a position given in degrees.
inline magma::TmPoint<int32_t> packed(double lon, double lat)
{
    return {int32_t(64 * floorDiv(units(lon) + 32, 64)), int32_t(64 * floorDiv(units(lat) + 32, 64))};
}

// A coordinate as the entity file keeps it.
inline int64_t onGrid(double degrees)
{
    return 32 * floorDiv(units(degrees) + 16, 32);
}

// Builds the sheets of the CSV text below folder/<name>; fails the test
// when the builder refuses.
inline std::u16string buildSheets(const testing_support::TempDir& dir, const std::string& name,
                                  const std::string& csv, pcdsheet::BuildOptions options = {})
{
    pcdsheet::PostcodeSheetBuilder builder(options);
    std::string out = dir.file(name);
    if (!builder.readText(zarn::toWide(csv)) || !builder.build(zarn::toWide(out)))
        ADD_FAILURE() << builder.error();
    return zarn::toWide(out + "/");
}

}  // namespace postcode_test
