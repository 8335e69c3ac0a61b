#include "convertor/Decimal.h"

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace convertor_private {

namespace {

locale_t classicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Powers of ten that a double holds exactly.
constexpr double exactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common plain decimals ("-12.345678"): at most 15 significant digits
// and 22 decimals, no exponent. Their digits make an integer that a double
// holds exactly, divided by an exact power of ten; one correctly rounded
// division gives the very double strtod gives. Returns the end of the number
// (`text` when there is none), or null when the text is anything else
// (strtod then decides).
const char* readPlain(const char* text, double& v)
{
    const char* p = text;
    while (isSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    const char* const afterSign = p;
    uint64_t digits = 0;
    int significant = 0;
    int decimals = 0;
    bool any = false;
    for (; isDigit(*p); ++p) {
        any = true;
        if (digits != 0 || *p != '0') {
            digits = digits * 10 + uint64_t(*p - '0');
            ++significant;
        }
    }
    if (*p == '.') {
        ++p;
        for (; isDigit(*p); ++p) {
            any = true;
            ++decimals;
            if (digits != 0 || *p != '0') {
                digits = digits * 10 + uint64_t(*p - '0');
                ++significant;
            }
        }
    }
    if (!any) {
        // No number at all, unless an infinity or NaN (left to strtod).
        const char first = *afterSign;
        if (first == 'i' || first == 'I' || first == 'n' || first == 'N')
            return nullptr;
        v = 0.0;
        return text;
    }
    // An exponent or a hexadecimal number: left to strtod.
    const char c = *p;
    if (c == 'e' || c == 'E' || c == 'x' || c == 'X' || c == 'p' || c == 'P' ||
        significant > 15 || decimals > 22)
        return nullptr;
    double value = double(digits);
    if (decimals > 0)
        value /= exactPowers[decimals];
    v = negative ? -value : value;
    return p;
}

}  // namespace

const char* readDecimal(const char* text, double& v)
{
    if (const char* end = readPlain(text, v))
        return end;
    char* end = nullptr;
    v = strtod_l(text, &end, classicLocale());
    if (end == text) {
        v = 0.0;
    }
    return end;
}

void fixDecimalPoint(char* text)
{
    const char point = *std::localeconv()->decimal_point;
    if (point == '.') {
        return;
    }
    for (char* p = text; *p; ++p) {
        if (*p == point) {
            *p = '.';
        }
    }
}

}  // namespace convertor_private
