/*
 * Checks that sizeText picks the largest binary unit the value reaches and shows three significant
 * digits, so 10238 bytes rounds up to 10.0KiB. Four-digit whole values such as 1023Bytes stay
 * whole, and GiB is the largest unit used, so 5000GiB stays in GiB.
 */
#include <gtest/gtest.h>

#include "import/SizeText.h"

TEST(SizeText, ThreeSignificantDigitsInTheLargestUnit)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.00Bytes"},           {5, "5.00Bytes"},       {99, "99.0Bytes"},
        {123, "123Bytes"},          {1023, "1023Bytes"},    {1024, "1.00KiB"},
        {1536, "1.50KiB"},          {123 * 1024 + 300, "123KiB"},
        {10 * 1024 - 2, "10.0KiB"}, {5u << 20, "5.00MiB"},  {3ull << 30, "3.00GiB"},
        {5000ull << 30, "5000GiB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(import::sizeText(c.bytes), c.text) << c.bytes;
}
