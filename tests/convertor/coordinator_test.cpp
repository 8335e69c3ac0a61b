// Recipes, chain status, the numeric path and the text path of the
// Coordinator.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "convertor/Coordinator.h"

using convertor::Coordinator;
using convertor::PlanarProjector;
using convertor::Point;

namespace {

std::string narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

struct StatusCase {
    const char* recipe;
    int status;
};

}  // namespace

TEST(CoordinatorRecipe, StatusOfChains)
{
    const StatusCase cases[] = {
        {"", 0},
        {"no step at all", 0},
        {"[Null()]", 3},
        {"[null()]", 3},                                   // case does not matter
        {"[ TMERCATOR ( ) ]", 3},                          // blanks and anything before "("
        {"[Null()][Linear( 1, 0, 0, 1, 5, 5 )]", 3},       // kinds 1 -> 2 -> 2
        {"[Format( 3 )]", 1},                              // text output
        {"[Delta()]", 1},                                  // geographic output
        {"[TMercator()][OSGrid()]", 1},
        {"[Linear()]", 1},                                 // planar input
        {"[Null()]  between steps [Linear( 2,0,0,2,0,0 )", 3},   // "]" may be missing
        {"[Nullify()]", 3},                                // a longer name reads as "Null"
        {"[JTSKD()]", 3},
        // A step that cannot be read makes the whole recipe unusable.
        {"[Unknown()]", 0},
        {"[Null()][Unknown( 1 )]", 0},
        {"[Null]", 0},                                     // no "("
        {"[Null][Linear( 1, 0, 0, 1, 0, 0 )]", 0},         // "(" belongs to the next step
        {"[]", 0},
    };
    for (const StatusCase& c : cases) {
        Coordinator coordinator;
        coordinator.setRecipe(c.recipe);
        EXPECT_EQ(coordinator.status(), c.status) << c.recipe;
    }
}

TEST(CoordinatorRecipe, RecipeTextAndRebuilds)
{
    Coordinator c;
    EXPECT_EQ(c.typeCode(), 3);
    EXPECT_EQ(PlanarProjector().typeCode(), 1);
    EXPECT_EQ(c.status(), 0);
    EXPECT_EQ(c.flags(), 0x20u);

    c.setRecipe("[Null()]");
    const unsigned builds = c.buildCount();
    c.setRecipe("[Null()]");
    EXPECT_EQ(c.buildCount(), builds);   // the same recipe is not rebuilt
    c.setFlags(0x30, 0x20);
    EXPECT_EQ(c.buildCount(), builds);   // nor are unchanged flags
    c.setFlags(0x30, 0x10);
    EXPECT_EQ(c.buildCount(), builds + 1);
    EXPECT_EQ(c.flags(), 0x10u);
    EXPECT_EQ(c.status(), 3);

    c.setRecipe("text without a step");
    EXPECT_EQ(c.status(), 0);
    EXPECT_EQ(c.recipe(), "");   // a recipe that yields no step is cleared

    testing::internal::CaptureStderr();   // the log writes there until it is opened
    c.setRecipe("[Null()][Bogus( 1, 2 )][Linear()]");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.status(), 0);
    EXPECT_EQ(c.recipe(), "[Null()][Bogus( 1, 2 )][Linear()]");   // kept for the report
    EXPECT_NE(log.find("step '[Bogus( 1, 2 )]'"), std::string::npos) << log;
}

TEST(CoordinatorNumeric, UtmZone32AndBack)
{
    Coordinator c;
    c.setRecipe("[GaussKrueger( 6378137, 6356752.314, 0.9996, 9, 500000 )]");
    ASSERT_EQ(c.status(), 3);
    Point points[] = {{9 * 3600000, 0}, {10 * 3600000, 48 * 3600000}};
    c.toSourcePoints(points);
    EXPECT_EQ(points[0].x, 500000);
    EXPECT_EQ(points[0].y, 0);
    // 10° E 48° N in UTM zone 32 (PROJ: 574595.1125, 5316784.0089).
    EXPECT_EQ(points[1].x, 574595);
    EXPECT_EQ(points[1].y, 5316784);

    Point back[] = {{500000, 0}, {574595, 5316784}};
    c.fromSourcePoints(back);
    EXPECT_EQ(back[0].x, 9 * 3600000);
    EXPECT_EQ(back[0].y, 0);
    // Within the 0.5 m that rounding the metres costs (about 24 and 16 msec).
    EXPECT_NEAR(back[1].x, 10 * 3600000, 25);
    EXPECT_NEAR(back[1].y, 48 * 3600000, 17);
}

TEST(CoordinatorNumeric, NullMeansMillisecondsOfArc)
{
    PlanarProjector p;
    p.setRecipe("[Null()]");
    Point point{-123456789, 98765432};
    p.toSource(point);
    EXPECT_EQ(point.x, -123456789);
    EXPECT_EQ(point.y, 98765432);
    p.fromSource(point);
    EXPECT_EQ(point.x, -123456789);
    EXPECT_EQ(point.y, 98765432);
}

TEST(CoordinatorNumeric, ResultsBeyondIntegersSaturate)
{
    PlanarProjector p;
    p.setRecipe("[Null()][Linear( 1e30, 0, 0, -1e30, 0, 0 )]");
    Point point{1000, 1000};
    p.toSource(point);
    EXPECT_EQ(point.x, 2147483647);
    EXPECT_EQ(point.y, -2147483647 - 1);
}

TEST(CoordinatorText, StylesOfTheResult)
{
    struct Case {
        uint32_t style;
        const char* x;
        const char* y;
    } cases[] = {
        {0x10, "-454219", "185425122"},
        {0x20, "lon=-454219", "lat=185425122"},
        {0x30, "lon=-454219 msec", "lat=185425122 msec"},
    };
    for (const Case& k : cases) {
        Coordinator c;
        c.setFlags(0x30, k.style);
        // London on the British National Grid; PROJ gives 0.126171824° W,
        // 51.506978332° N.
        c.setRecipe("[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, "
                    "400000 )][OSGrid()]");
        std::u16string x, y;
        ASSERT_TRUE(c.convertTexts(u"TQ3003080390", u"", x, y));
        EXPECT_EQ(narrow(x), k.x);
        EXPECT_EQ(narrow(y), k.y);
    }
}

TEST(CoordinatorText, InputOfEachKind)
{
    Coordinator c;
    c.setFlags(0x30, 0x10);
    std::u16string x, y;

    // Planar: numbers taken as they are, after leading spaces and TABs.
    c.setRecipe("[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]");
    ASSERT_TRUE(c.convertTexts(u" \t530030", u"180390.0", x, y));
    EXPECT_EQ(narrow(x), "-454219");
    EXPECT_EQ(narrow(y), "185425122");
    ASSERT_TRUE(c.convertValues(530030, 180390, x, y));
    EXPECT_EQ(narrow(x), "-454219");
    EXPECT_FALSE(c.convertTexts(u"east", u"180390", x, y));
    EXPECT_EQ(x, u"");
    EXPECT_EQ(y, u"");
    EXPECT_FALSE(c.convertTexts(u"530030", u"", x, y));

    // Geographic (Delta last): the numbers are milliseconds of arc.
    c.setRecipe("[Delta()]");
    ASSERT_TRUE(c.convertValues(36000000, 180000000, x, y));
    EXPECT_EQ(narrow(x), "36000000");
    EXPECT_EQ(narrow(y), "180000000");

    // Text (Format last): texts in the notation, numbers written as texts.
    c.setRecipe("[Format( 1 )]");
    ASSERT_TRUE(c.convertTexts(u"12d 30m 0s E", u"45 15 00 S-", x, y));
    EXPECT_EQ(narrow(x), "45000000");
    EXPECT_EQ(narrow(y), "-162900000");
    c.setRecipe("[Format( 3 )]");
    ASSERT_TRUE(c.convertValues(12.5, -45.25, x, y));
    EXPECT_EQ(narrow(x), "45000000");
    EXPECT_EQ(narrow(y), "-162900000");
}

TEST(CoordinatorText, FailuresGiveEmptyTexts)
{
    Coordinator c;
    std::u16string x = u"old", y = u"old";
    EXPECT_FALSE(c.convertValues(1, 2, x, y));   // no recipe
    EXPECT_EQ(x, u"");
    EXPECT_EQ(y, u"");

    // 180°01' lies outside the world range; 180° does not.
    c.setRecipe("[Null()]");
    EXPECT_FALSE(c.convertValues(648060000, 0, x, y));
    EXPECT_EQ(x, u"");
    EXPECT_TRUE(c.convertValues(648000000, 306000000, x, y));
    EXPECT_FALSE(c.convertValues(0, 306000001, x, y));
    EXPECT_FALSE(c.convertTexts(u"nan", u"0", x, y));

    // A text that is no grid reference fails instead of giving the position
    // of the text converted before it.
    c.setRecipe("[TMercator( 6377563.396, 6356256.909, 0.9996012717, 49, -2, -100000, 400000 )]"
                "[OSGrid()]");
    EXPECT_TRUE(c.convertTexts(u"TQ3003080390", u"", x, y));
    EXPECT_FALSE(c.convertTexts(u"TQ3003080", u"", x, y));   // odd length
    EXPECT_FALSE(c.convertTexts(u"QQ30038039", u"", x, y));  // no such square
    EXPECT_FALSE(c.convertTexts(u"TQ30x38039", u"", x, y));  // not digits
    EXPECT_EQ(x, u"");

    // A geographic text without any number is no position (an empty one is 0).
    c.setRecipe("[Format( 3 )]");
    EXPECT_FALSE(c.convertTexts(u"abc", u"50.0", x, y));
    EXPECT_TRUE(c.convertTexts(u"14.5", u"", x, y));
    EXPECT_EQ(y, u"lat=0");
}

TEST(CoordinatorRecipe, WrongParameterCountsGiveDefaults)
{
    Coordinator c;
    c.setFlags(0x30, 0x10);
    std::u16string x, y;
    // Five numbers for Linear: the identity is used.
    c.setRecipe("[Null()][Linear( 2, 0, 0, 2, 5 )]");
    ASSERT_TRUE(c.convertValues(1000, 2000, x, y));
    EXPECT_EQ(narrow(x), "1000");
    EXPECT_EQ(narrow(y), "2000");
    // Six numbers: applied (backward: (x' - 5) / 2).
    c.setRecipe("[Null()][Linear( 2, 0, 0, 2, 5, 7 )]");
    ASSERT_TRUE(c.convertValues(1005, 2007, x, y));
    EXPECT_EQ(narrow(x), "500");
    EXPECT_EQ(narrow(y), "1000");
    // Pieces that are no numbers count, and read as 0.
    c.setRecipe("[Null()][Linear( 2, zero, 0, 2, 0, 0 )]");
    ASSERT_TRUE(c.convertValues(1000, 2000, x, y));
    EXPECT_EQ(narrow(x), "500");
}

// The checked numeric path used by readers of outside data: a source number
// that is not finite or beyond 32 bits, or a result outside the world, fails
// and leaves the point as it was; the text path's point form gives the
// numbers its texts hold.
TEST(CoordinatorNumeric, CheckedPathRefusesWhatCannotBeAPosition)
{
    Coordinator c;
    c.setRecipe("[Null()]");
    ASSERT_EQ(c.status(), 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y;
        bool ok;
        Point expected;
    } cases[] = {
        {1000.4, -2000.5, true, {1000, -2000}},
        {648000000, 306000000, true, {648000000, 306000000}},
        {648000001, 0, false, {}},
        {0, -306000001, false, {}},
        {nan, 0, false, {}},
        {0, inf, false, {}},
        {-inf, 0, false, {}},
        {1e300, 0, false, {}},
        {3e9, 3e9, false, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.x);
        Point p{7, 7};
        EXPECT_EQ(c.fromSourceChecked(k.x, k.y, p), k.ok);
        if (k.ok) {
            EXPECT_EQ(p.x, k.expected.x);
            EXPECT_EQ(p.y, k.expected.y);
        } else {
            EXPECT_EQ(p.x, 7);
            EXPECT_EQ(p.y, 7);
        }
    }

    Coordinator text;
    text.setFlags(PlanarProjector::styleMask, PlanarProjector::styleLong);
    text.setRecipe("[Format( 3 )]");
    ASSERT_EQ(text.status(), 1);
    std::u16string tx, ty;
    ASSERT_TRUE(text.convertValues(14.4211, 50.0875, tx, ty));
    Point p{0, 0};
    ASSERT_TRUE(text.convertValues(14.4211, 50.0875, p));
    EXPECT_EQ("lon=" + std::to_string(p.x) + " msec", narrow(tx));
    EXPECT_EQ("lat=" + std::to_string(p.y) + " msec", narrow(ty));
    p = Point{7, 7};
    EXPECT_FALSE(text.convertValues(200.0, 0.0, p));
    EXPECT_EQ(p.x, 7);
}

// A Format step given numbers reads them as the texts "%.10f" would hold:
// the same positions as the text path, for decimal degrees and milliseconds.
TEST(CoordinatorText, NumbersGivenToAFormatStepEqualTheTextPath)
{
    std::mt19937_64 random(15);
    for (const char* recipe : {"[Format( 3 )]", "[Format( 0 )]", "[Format( 1 )]"}) {
        SCOPED_TRACE(recipe);
        Coordinator c;
        c.setFlags(PlanarProjector::styleMask, PlanarProjector::stylePlain);
        c.setRecipe(recipe);
        const double scale = std::string(recipe) == "[Format( 0 )]" ? 3600000.0 : 1.0;
        for (int i = 0; i < 20000; ++i) {
            double a = (double(random() % 3600000001ull) / 1e7 - 180.0) * scale;
            double b = (double(random() % 1700000001ull) / 1e7 - 85.0) * scale;
            if (i % 7 == 0)
                a = -a * 1e-12;  // tiny, and "-0.0000000000"
            std::u16string tx, ty;
            Point p{7, 7};
            const bool byText = c.convertValues(a, b, tx, ty);
            ASSERT_EQ(c.convertValues(a, b, p), byText) << a << " " << b;
            if (byText) {
                EXPECT_EQ(std::to_string(p.x), narrow(tx)) << a;
                EXPECT_EQ(std::to_string(p.y), narrow(ty)) << b;
            }
        }
        Point p{7, 7};
        EXPECT_FALSE(c.convertValues(1e300, 0.0, p));
        EXPECT_FALSE(c.convertValues(std::numeric_limits<double>::quiet_NaN(), 0.0, p));
    }
}
