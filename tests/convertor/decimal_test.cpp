// Decimal numbers read as strtod reads them in the "C" locale: the same double
// bit for bit and the same end, whatever path the reader takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>

#include "convertor/Decimal.h"

namespace {

locale_t classic()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

uint64_t bitsOf(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::string shown(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

// Empty when readDecimal agrees with strtod on the text, else what differs.
std::string differs(const std::string& text)
{
    char* strtodEnd = nullptr;
    double expected = strtod_l(text.c_str(), &strtodEnd, classic());
    if (strtodEnd == text.c_str())
        expected = 0.0;
    double got = -1.0;
    const char* end = convertor_private::readDecimal(text.c_str(), got);
    if (end != strtodEnd)
        return "'" + text + "': end " + std::to_string(end - text.c_str()) + " instead of " +
               std::to_string(strtodEnd - text.c_str());
    if (bitsOf(got) != bitsOf(expected) && !(got != got && expected != expected))
        return "'" + text + "': " + shown(got) + " instead of " + shown(expected);
    return {};
}

}  // namespace

TEST(Decimal, EdgeCasesReadAsStrtodReadsThem)
{
    const char* cases[] = {
        // plain decimals, signs, blanks
        "0", "-0", "+0", "0.0", "-0.000", "15.879659", "-50.860526", "+7.5", "  \t12.25", "\n\v\f\r3",
        "5.", ".5", "-.5", "+.", ".", "-", "+", "", " ", "-x", "1.2.3", "12 34", "1,5", "007.0100",
        // many digits: 15 significant and more, long runs of zeros, many decimals
        "123456789012345", "1234567890123456", "12345678901234567890123", "0.123456789012345",
        "0.1234567890123456", "9007199254740993", "0.0000000000000000000001",
        "0.00000000000000000000001", "1.0000000000000000000000", "100000000000000000000000000",
        "0.000000000000000000000000000000000000000000000000000000000000000000001",
        "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632"
        "76687817154045895351438246423432132688946418276846754670353751698604991057655128207624549009"
        "03893289261371643224912.0",
        "2.2250738585072011e-308", "4.9e-324", "1e-400", "1e400", "-1e400",
        // exponents, hexadecimal numbers, infinities and NaN
        "1e5", "1E5", "1e", "1e+", "1e-2", "2.5E-3x", "-1.5e+10", "0x1A", "0X1p3", "0x", "1p3",
        "inf", "-INF", "infinity", "nan", "NaN(123)", "12abc", "3.75z", " +inf", "\tnan", "-.", ".e5",
        "-.e", "i", "N", "-x1", ".-1", "--1", "+-1", "..5",
        // halfway cases of the last digit
        "0.1", "0.2", "0.3", "2.675", "1.005", "9.999999999999999", "0.30000000000000004",
    };
    for (const char* text : cases)
        EXPECT_EQ(differs(text), "") << text;
}

TEST(Decimal, RandomDecimalsReadAsStrtodReadsThem)
{
    std::mt19937_64 random(20261213);
    const char tails[] = {'\0', ' ', ',', '.', 'e', 'x', '-', 'd'};
    for (int round = 0; round < 300000; ++round) {
        std::string text;
        for (int i = int(random() % 3); i > 0; --i)
            text += random() % 2 ? ' ' : '\t';
        switch (random() % 4) {
        case 0: text += '-'; break;
        case 1: text += '+'; break;
        default: break;
        }
        int whole = int(random() % 20);
        for (int i = 0; i < whole; ++i)
            text += char('0' + (i == 0 && random() % 4 == 0 ? 0 : random() % 10));
        if (random() % 5 != 0) {
            text += '.';
            int decimals = int(random() % 26);
            for (int i = 0; i < decimals; ++i)
                text += char('0' + random() % 10);
        }
        if (char tail = tails[random() % sizeof tails])
            text += tail;
        if (random() % 8 == 0)
            text += std::to_string(random() % 400);
        std::string problem = differs(text);
        ASSERT_EQ(problem, "");
    }
}

TEST(Decimal, ShortestTextsOfRandomDoublesReadBack)
{
    // Texts as coordinates are written: up to 17 significant digits of any
    // double in the sensible range, in plain decimal form.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> span(-400.0, 400.0);
    char buffer[64];
    for (int round = 0; round < 200000; ++round) {
        double v = span(random);
        int decimals = int(random() % 18);
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        ASSERT_EQ(differs(buffer), "");
    }
}
