#include "convertor/Decimal.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace convertor_private {

namespace {

locale_t classicLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

}  // namespace

const char* readDecimal(const char* text, double& v)
{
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
