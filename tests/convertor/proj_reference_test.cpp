// The steps against an independent implementation: reference tables made by
// the PROJ command line tools (fixtures/make_reference.sh holds the exact
// commands). Each row is checked forward (our plane against PROJ's) and
// backward (our inverse of PROJ's plane against the original position).
#include <gtest/gtest.h>

#include <algorithm>

#include "StepHarness.h"

using namespace coords_test;

namespace {

struct ReferenceCase {
    const char* table;
    const char* recipe;
    double forwardTolerance;    // metres
    double backwardTolerance;   // metres on the ground
    bool geographicOutput;      // the table's x, y are degrees (Delta)
    // The tolerances hold between these longitudes; outside them, towards the
    // edges of a table that reach beyond where the series are exact, `edgeTolerance`.
    double lonMin = -1000;
    double lonMax = 1000;
    double edgeTolerance = 0;
};

// Largest forward and backward error of a step over a table.
struct Errors {
    double forward = 0;
    double backward = 0;
    double edge = 0;   // largest error of either direction outside the window
    size_t rows = 0;
};

Errors measure(const ReferenceCase& rc)
{
    SingleStep s(rc.recipe);
    Errors e;
    for (const ReferenceRow& row : readReference(rc.table)) {
        double x, y, lon, lat, forward;
        s.forward(row.lon, row.lat, x, y);
        if (rc.geographicOutput) {
            s.backward(row.x * degree, row.y * degree, lon, lat);
            forward = groundDistance(row.x, row.y, x / degree, y / degree);
        } else {
            s.backward(row.x, row.y, lon, lat);
            forward = std::hypot(x - row.x, y - row.y);
        }
        const double backward = groundDistance(row.lon, row.lat, lon, lat);
        if (row.lon >= rc.lonMin && row.lon <= rc.lonMax) {
            e.forward = std::max(e.forward, forward);
            e.backward = std::max(e.backward, backward);
        } else {
            e.edge = std::max(e.edge, std::max(forward, backward));
        }
        ++e.rows;
    }
    return e;
}

// Windows and edge tolerances, where given, mark the limits of the formulae:
// - TMercator backward (the Ordnance Survey's series) loses accuracy beyond
//   about 4.5° from the central meridian: 1.8 mm in the Outer Hebrides
//   (7.5° W, 5.5° from the meridian), 4 mm at the grid's south-west corner;
//   for New Zealand's grid (down to 47.5° S) 1.5 mm at 4° and 27 mm at 6°
//   from it. Forward stays below 1 mm all over the British table.
// - Miller backward multiplies by 1.56716838e-07 for 1/6380935.276 (6e-11
//   too small): 1.25 mm at 180° from the central meridian.
const ReferenceCase cases[] = {
    {"utm32", "[GaussKrueger( 6378137, 6356752.314, 0.9996, 9, 500000 )]", 0.001, 0.001, false},
    {"osgb", "[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]",
     0.001, 0.001, false, -6.5, 2, 0.004},
    {"nzgd", "[TMercator( 6378137, 6356752.314, 0.9996, 0, 173, 10000000, 1600000 )]", 0.001,
     0.001, false, 170, 176, 0.03},
    {"irish", "[TMercator()]", 0.001, 0.001, false},
    {"merc", "[Mercator( 10 )]", 0.001, 0.001, false},
    {"mill", "[Miller( -20 )]", 0.001, 0.001, false, -155, 115, 0.0013},
    {"aea", "[Albers()]", 0.001, 0.001, false},
    {"eqc", "[Flatten( 50 )]", 0.001, 0.001, false},
    {"krovak", "[JTSK()]", 0.01, 0.01, false},
    {"delta", "[Delta( 6377397.155, 6356078.963, -598.1, -73.7, -418.2 )]", 0.1, 0.1, true},
};

}  // namespace

class ProjReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ProjReference, AgreesWithProj)
{
    const ReferenceCase& rc = GetParam();
    const Errors e = measure(rc);
    ASSERT_GT(e.rows, 100u) << "reference table " << rc.table << " missing or short";
    EXPECT_LT(e.forward, rc.forwardTolerance) << rc.table;
    EXPECT_LT(e.backward, rc.backwardTolerance) << rc.table;
    EXPECT_LE(e.edge, rc.edgeTolerance) << rc.table;
    std::printf("%-8s %5zu points  forward max %.6f m  backward max %.6f m  edges %.6f m\n",
                rc.table, e.rows, e.forward, e.backward, e.edge);
}

INSTANTIATE_TEST_SUITE_P(Steps, ProjReference, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.table); });

// The series of GaussKrueger over the whole 6° zone, and the JTSKD polynomial
// against the full datum shift and projection: its limits, not a target. The
// polynomial is centred on 50° N 15° E: within a degree of it both directions
// agree to about a metre; at the corners of the Czech table (12° E 48.5° N,
// outside the country) 2.8 m forward and 16 m backward; at Slovakia's
// eastern end (22.5° E) 22 m and 156 m.
TEST(ProjReferenceMeasured, WholeUtmZoneAndJtskdPolynomial)
{
    const ReferenceCase measured[] = {
        {"utm32_wide", "[GaussKrueger( 6378137, 6356752.314, 0.9996, 9, 500000 )]", 0.05, 0.05,
         false},
        {"jtskd_cz", "[JTSKD()]", 3, 17, false},
        {"jtskd_sk", "[JTSKD()]", 22, 160, false},
    };
    for (const ReferenceCase& rc : measured) {
        const Errors e = measure(rc);
        ASSERT_GT(e.rows, 100u) << rc.table;
        EXPECT_LT(e.forward, rc.forwardTolerance) << rc.table;
        EXPECT_LT(e.backward, rc.backwardTolerance) << rc.table;
        std::printf("%-10s %5zu points  forward max %.6f m  backward max %.6f m\n", rc.table,
                    e.rows, e.forward, e.backward);
    }
}
