#include "import/SizeText.h"

#include "zarn/format.h"

namespace import {

std::string sizeText(uint64_t bytes)
{
    static const char* const units[] = {"Bytes", "KiB", "MiB", "GiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (unit < 3 && value >= 1024.0) {
        value /= 1024.0;
        ++unit;
    }
    // Decimals for three significant digits, judged after rounding so that
    // 9.996 becomes "10.0" rather than "10.00".
    int decimals = 2;
    if (zarn::format("%.2f", value).find('.') >= 2)
        decimals = 1;
    if (zarn::format("%.1f", value).find('.') >= 3)
        decimals = 0;
    return zarn::format("%.*f%s", decimals, value, units[unit]);
}

}  // namespace import
