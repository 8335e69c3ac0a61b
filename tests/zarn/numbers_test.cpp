/*
 * Checks the zarn number helpers against fixed inputs: parsing integers, unsigned values and
 * reals, the lowercase yes/no pair, and printing each kind back to text.
 */
#include <gtest/gtest.h>

#include "zarn/numbers.h"

using namespace zarn;

TEST(Numbers, Parsing)
{
    EXPECT_EQ(parseInt("42"), 42);
    EXPECT_EQ(parseInt("  -17x"), -17);
    EXPECT_EQ(parseInt("x1"), 0);
    EXPECT_EQ(parseInt(u"123"), 123);
    // A value past the int range is expected to clamp to the largest int rather than wrap.
    EXPECT_EQ(parseInt("99999999999"), 2147483647);

    struct Case {
        const char* text;
        int mode;
        uint32_t value;
    };
    // Mode 1 reads decimal unless a 0x prefix is present, and mode 2 reads hex with or without the
    // prefix. A bare prefix or text with no digits gives 0.
    const Case unsignedCases[] = {
        {"0x1F", 1, 31}, {"1F", 2, 31}, {"17", 1, 17}, {"0x", 1, 0},
        {"zz", 1, 0},    {"ff", 2, 255}, {"0xff", 2, 255}, {"4294967295", 1, 4294967295u},
    };
    for (const auto& c : unsignedCases)
        EXPECT_EQ(parseUnsigned(c.text, c.mode), c.value) << c.text << " mode " << c.mode;

    EXPECT_DOUBLE_EQ(parseReal("3.25"), 3.25);
    EXPECT_DOUBLE_EQ(parseReal(u" -1e3"), -1000.0);
    EXPECT_DOUBLE_EQ(parseReal("abc"), 0.0);
}

TEST(Numbers, YesNoAndPrinting)
{
    EXPECT_TRUE(parseYesNo("yes"));
    EXPECT_FALSE(parseYesNo("Yes"));
    EXPECT_FALSE(parseYesNo(u"no"));
    EXPECT_TRUE(parseYesNo(u"yes"));
    EXPECT_EQ(printYesNo(true), "yes");
    EXPECT_EQ(printYesNo(false), "no");
    EXPECT_EQ(printInt(-5), "-5");
    EXPECT_EQ(printUnsigned(255, 2), "ff");
    EXPECT_EQ(printUnsigned(255, 1), "255");
    EXPECT_EQ(printReal(1.0 / 3, 3), "0.333");
}
