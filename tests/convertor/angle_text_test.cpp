// The four notations of geographic angles, written and read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "convertor/AngleText.h"
#include "zarn/text.h"

namespace {

constexpr double degree = 0.017453292519943295;

std::u16string write(double radians, int code, bool withSigns)
{
    char16_t out[64];
    out[0] = u'?';
    convertor::writeAngle(radians, code, withSigns, out, 64);
    return out;
}

}  // namespace

TEST(AngleText, Writing)
{
    struct Case {
        double degrees;
        int code;
        bool withSigns;
        const char16_t* text;
    } cases[] = {
        {1, 0, true, u"3600000"},
        {-1, 0, false, u"-3600000"},
        {-0.0000001, 0, false, u"0"},                    // rounded half up
        {0.5, 1, false, u"0 30 00.0"},
        {0.5, 1, true, u"0\u00B030'00.0\""},
        {-(12 + 3.0 / 60 + 4.5 / 3600), 1, true, u"-12\u00B003'04.5\""},
        {10 + 59.0 / 60 + 59.97 / 3600, 1, false, u"10 59 60.0"},   // seconds round up to 60.0
        {12.5125, 2, true, u"12\u00B030.7500'"},
        {-12.5125, 2, false, u"-12 30.7500"},
        {12.5, 3, true, u"12.500000\u00B0"},
        {-1e-9, 3, false, u"-0.000000"},                  // keeps its sign
        {-1e-9, 3, true, u"-0.000000\u00B0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.degrees * degree, c.code, c.withSigns), c.text)
            << c.degrees << " code " << c.code;
    }
    char16_t out[64] = u"x";
    EXPECT_FALSE(convertor::writeAngle(1, 4, true, out, 64));
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(convertor::writeAngle(1, 3, true, out, 64));
    // Absurd angles are written, not undefined.
    EXPECT_TRUE(convertor::writeAngle(1e300, 1, false, out, 64));
    EXPECT_TRUE(convertor::writeAngle(1e300, 0, false, out, 64));
}

TEST(AngleText, Reading)
{
    struct Case {
        const char16_t* text;
        int code;
        double degrees;
    } cases[] = {
        {u"12,5", 3, 12.5},                      // decimal comma
        {u"12.5\u00B0", 3, 12.5},
        {u"  -12.5", 3, -12.5},
        {u"12.5-", 3, -12.5},                    // a minus anywhere
        {u"S 33.5", 3, 33.5},                    // hemisphere letters carry no sign
        {u"12d 30m 36s", 1, 12.51},
        {u"12\u00B030'36\"", 1, 12.51},
        {u"12 30", 1, 12.5},                     // two numbers: degrees, minutes
        {u"12", 1, 12},
        {u"12 30,5", 2, 12 + 30.5 / 60},
        {u"W 0 30 00.0 -", 1, -0.5},
        {u"3600000", 0, 1},
        {u"-1800000 msec", 0, -0.5},
        {u"", 3, 0},
        {u"  \t", 3, 0},                          // blanks read as empty
        {u"1e5", 3, 1 + 5.0 / 60},               // letters separate numbers
        {u"12.5", 4, 0},                         // unknown code
        {u"12.5", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(convertor::readAngle(c.text, c.code), c.degrees * degree, 1e-15)
            << "code " << c.code;
    }
    // Something that holds no number is no angle: NaN, which the converter refuses.
    for (const char16_t* text : {u"north", u"abc", u"-", u"N/A"})
        EXPECT_TRUE(std::isnan(convertor::readAngle(text, 3))) << zarn::toNarrow(text);
    // Only the first 63 characters are read.
    std::u16string longText(63, u' ');
    longText += u"-5";
    EXPECT_EQ(convertor::readAngle(longText.c_str(), 3), 0);
}
