// Edge cases of single steps and round trips forward then backward.
#include <gtest/gtest.h>

#include <string>

#include "StepHarness.h"

using namespace coords_test;

namespace {

std::string narrow(const char16_t* text)
{
    std::string s;
    for (; *text; ++text) {
        s.push_back(char(*text));
    }
    return s;
}

void setText(char16_t* to, const char16_t* from)
{
    int i = 0;
    for (; from[i]; ++i) {
        to[i] = from[i];
    }
    to[i] = 0;
}

}  // namespace

TEST(Steps, FixedPoints)
{
    double x, y;
    SingleStep utm("[GaussKrueger( 6378137, 6356752.314, 0.9996, 9, 500000 )]");
    utm.forward(9, 0, x, y);
    EXPECT_DOUBLE_EQ(x, 500000);
    EXPECT_DOUBLE_EQ(y, 0);

    SingleStep irish("[TMercator()]");
    irish.forward(-8, 53.5, x, y);
    EXPECT_EQ(x, 200000);
    EXPECT_EQ(y, 250000);
    double lon, lat;
    irish.backward(200000, 250000, lon, lat);
    EXPECT_NEAR(lon, -8, 1e-12);
    EXPECT_NEAR(lat, 53.5, 1e-12);

    // Hayford defaults on the Greenwich meridian: x = 0, y = k0 · M(φ).
    SingleStep gk("[GaussKrueger()]");
    gk.forward(0, 0, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// Without the absolute comparison the backward iteration never runs for
// points south of the origin latitude, and they come out kilometres off.
TEST(Steps, TMercatorBackwardSouthOfTheOrigin)
{
    SingleStep nz("[TMercator( 6378137, 6356752.314, 0.9996, 0, 173, 10000000, 1600000 )]");
    double x, y, lon, lat;
    nz.forward(174.7762, -41.2865, x, y);   // Wellington
    // PROJ: +proj=tmerc +lat_0=0 +lon_0=173 +k=0.9996 +x_0=1600000
    // +y_0=10000000 +a=6378137 +b=6356752.314 gives 1748735.553, 5427916.479.
    EXPECT_NEAR(x, 1748735.553, 0.001);
    EXPECT_NEAR(y, 5427916.479, 0.001);
    nz.backward(x, y, lon, lat);
    EXPECT_LT(groundDistance(174.7762, -41.2865, lon, lat), 0.001);

    SingleStep irish("[TMercator()]");
    irish.forward(-9.05, 51.9, x, y);   // 1.6° south of the origin
    irish.backward(x, y, lon, lat);
    EXPECT_LT(groundDistance(-9.05, 51.9, lon, lat), 0.001);
}

TEST(Steps, OSGrid)
{
    SingleStep grid("[OSGrid()]");
    auto& c = grid.context;

    // Eight characters: three easting and three northing digits, times 100.
    setText(c.textX, u"tq123456");
    c.x = c.y = -1;
    grid.step->backward();
    EXPECT_EQ(c.x, 512300);
    EXPECT_EQ(c.y, 145600);

    struct Case {
        const char16_t* text;
        double x, y;
    } cases[] = {
        {u"TQ1234", 512000, 134000},            // times 1000
        {u"TQ12344567", 512340, 145670},        // times 10
        {u"HP1234512345", 412345, 1212345},     // times 1
        {u"sv0000000000", 0, 0},
        {u"TQ12345", -1, -1},                   // seven characters: unchanged
        {u"ZZ123456", -1, -1},                  // no such square
        {u"TQ12 456", -1, -1},                  // not a digit
        {u"", -1, -1},
    };
    for (const Case& k : cases) {
        setText(c.textX, k.text);
        c.x = c.y = -1;
        grid.step->backward();
        EXPECT_EQ(c.x, k.x) << narrow(k.text);
        EXPECT_EQ(c.y, k.y) << narrow(k.text);
    }

    struct Forward {
        double x, y;
        const char* text;
    } forwards[] = {
        {530030.4, 180389.6, "TQ3003080390"},
        {0, 0, "SV0000000000"},
        {699999.4, 399999.4, "TG9999999999"},
        {412345, 1212345, "HP1234512345"},
        {50000, 350000, ""},        // square 0 3 does not exist
        {-50000, 50000, ""},        // west of the false origin
        {250000, -1, ""},           // south of it
        {700000, 100000, ""},       // east of the last column
        {1e300, 1e300, ""},
    };
    for (const Forward& f : forwards) {
        c.x = f.x;
        c.y = f.y;
        setText(c.textY, u"stale");
        grid.step->forward();
        EXPECT_EQ(narrow(c.textX), f.text) << f.x << " " << f.y;
        EXPECT_EQ(narrow(c.textY), "");
    }
}

TEST(Steps, DegenerateParameters)
{
    double x, y, lon, lat;
    // A singular matrix behaves as the identity both ways.
    SingleStep singular("[Linear( 1, 2, 2, 4, 10, 20 )]");
    singular.context.x = 3;
    singular.context.y = 4;
    singular.step->forward();
    EXPECT_EQ(singular.context.x, 3);
    EXPECT_EQ(singular.context.y, 4);
    singular.step->backward();
    EXPECT_EQ(singular.context.x, 3);
    EXPECT_EQ(singular.context.y, 4);

    // Flatten at φs = 90° scales longitudes by 0.001.
    SingleStep flat("[Flatten( 90 )]");
    flat.forward(90, 10, x, y);
    EXPECT_DOUBLE_EQ(x, 0.001 * 90 * degree);
    EXPECT_NEAR(y, 6380935.276 * 10 * degree, 1e-6);

    // Albers backward clamps to the poles when the sine leaves [-1, 1].
    SingleStep albers("[Albers()]");
    albers.forward(10.15, 90, x, y);
    albers.backward(0, y + 1000, lon, lat);   // nearer the apex than the pole
    EXPECT_EQ(lat, 90);
    albers.backward(0, -4e7, lon, lat);
    EXPECT_EQ(lat, -90);
}

// Forward then backward inside each step's intended area.
TEST(Steps, RoundTrips)
{
    struct Area {
        const char* recipe;
        double lon0, lon1, lat0, lat1;
    } areas[] = {
        {"[GaussKrueger()]", -3, 3, -80, 80},
        {"[GaussKrueger( 6378137, 6356752.314, 0.9996, 9, 500000 )]", 6, 12, -80, 84},
        {"[TMercator()]", -10.5, -5.5, 51.3, 55.4},
        {"[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]", -6.5,
         1.8, 49.9, 60.9},
        // The Ordnance Survey's series hold 1 mm within about 4° of the
        // central meridian (see the edge case below).
        {"[TMercator( 6378137, 6356752.314, 0.9996, 0, 173, 10000000, 1600000 )]", 169.5, 176.5,
         -47.5, -34},
        {"[Mercator( 10 )]", -170, 180, -85, 85},
        {"[Miller()]", -135, 135, -85, 85},
        {"[Albers()]", -10, 30, 35, 70},
        {"[Flatten( 45 )]", -180, 180, -89, 89},
        {"[JTSK()]", 12, 22.6, 47.7, 51.1},
        {"[Delta( 6377397.155, 6356078.963, -598.1, -73.7, -418.2 )]", 5.5, 15.5, 47, 55.5},
        {"[Null()]", -180, 180, -90, 90},
    };
    for (const Area& a : areas) {
        SingleStep s(a.recipe);
        double worst = 0;
        for (int i = 0; i <= 20; ++i) {
            for (int j = 0; j <= 20; ++j) {
                const double lon = a.lon0 + (a.lon1 - a.lon0) * i / 20;
                const double lat = a.lat0 + (a.lat1 - a.lat0) * j / 20;
                double x, y, lon2, lat2;
                s.forward(lon, lat, x, y);
                s.backward(x, y, lon2, lat2);
                worst = std::max(worst, groundDistance(lon, lat, lon2, lat2));
            }
        }
        EXPECT_LT(worst, 0.001) << a.recipe;
    }

    // New Zealand's grid out to 6° from its meridian (Fiordland, East Cape):
    // the truncated series give 15 mm there.
    SingleStep nz("[TMercator( 6378137, 6356752.314, 0.9996, 0, 173, 10000000, 1600000 )]");
    double x, y, lon, lat;
    nz.forward(167, -46, x, y);
    nz.backward(x, y, lon, lat);
    EXPECT_LT(groundDistance(167, -46, lon, lat), 0.02);

    SingleStep linear("[Linear( 0.5, -0.25, 0.75, 2, 1000, -3000 )]");
    linear.context.x = 123456.75;
    linear.context.y = -98765.5;
    linear.step->forward();
    linear.step->backward();
    EXPECT_NEAR(linear.context.x, 123456.75, 1e-9);
    EXPECT_NEAR(linear.context.y, -98765.5, 1e-9);
}

TEST(Steps, FormatStepWritesAndReadsTheNotation)
{
    SingleStep f("[Format( 1.4 )]");   // rounded half up: code 1
    auto& c = f.context;
    c.x = 0.5 * degree;
    c.y = -(10 + 30.0 / 60 + 36.0 / 3600) * degree;
    f.step->forward();
    EXPECT_EQ(std::u16string(c.textX), u"0\u00B030'00.0\"");   // signs: flags start at 0x20
    EXPECT_EQ(narrow(c.textY).substr(0, 3), "-10");
    c.flags = 0x10;
    f.step->forward();
    EXPECT_EQ(narrow(c.textX), "0 30 00.0");
    EXPECT_EQ(narrow(c.textY), "-10 30 36.0");
    f.step->backward();
    EXPECT_NEAR(c.x, 0.5 * degree, 1e-12);
    EXPECT_NEAR(c.y, -(10 + 30.0 / 60 + 36.0 / 3600) * degree, 1e-12);

    SingleStep bad("[Format( 9 )]");
    bad.context.x = bad.context.y = 1;
    bad.step->forward();
    EXPECT_EQ(narrow(bad.context.textX), "");
    bad.step->backward();
    EXPECT_EQ(bad.context.x, 0);
}
