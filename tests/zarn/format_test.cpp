/*
 * Checks zarn::format's printf-style output: integer, float and char16_t conversions, star widths,
 * null wide pointers and long results.
 */
#include <gtest/gtest.h>

#include "zarn/format.h"

using zarn::format;

TEST(Format, PrintfConversionsAndWideTexts)
{
    EXPECT_EQ(format("%d %u %x %5.2f %s %%", -3, 7u, 255u, 3.14159, "ok"), "-3 7 ff  3.14 ok %");
    EXPECT_EQ(format("%ls|%hs", u"Zürich", "x"), "Zürich|x");
    EXPECT_EQ(format("[%-6ls]", u"ab"), "[ab    ]");
    // 1.005 as a double lies just below 1.005, so two places give 1.00.
    EXPECT_EQ(format("%.*lf", 2, 1.005), "1.00");
    EXPECT_EQ(format("%*d", 4, 12), "  12");
    EXPECT_EQ(format("%lld %llu", -1LL, 2ULL), "-1 2");
    EXPECT_EQ(format("%ls", static_cast<const char16_t*>(nullptr)), "(null)");
    std::string big(10000, 'q');
    EXPECT_EQ(format("<%s>", big.c_str()).size(), 10002u);
}
