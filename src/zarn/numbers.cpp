/*
 * Parses and prints numbers and yes/no flags; wide inputs are converted to UTF-8 and go through
 * the narrow parsers. Integers are scanned by readDigits after leading blanks, reals by strtod,
 * and printing goes through format.
 */
#include "zarn/numbers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "zarn/format.h"
#include "zarn/text.h"

namespace zarn {

namespace {

size_t skipBlanks(std::string_view t, size_t i)
{
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i])))
        ++i;
    return i;
}

// Reads [sign] digits in the base from position i, as scanf does; false when
// no digit follows. Values beyond 64 bits saturate.
bool readDigits(std::string_view t, size_t i, int base, bool allowSign, long long& value)
{
    bool negative = false;
    if (allowSign && i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    unsigned long long v = 0;
    bool any = false;
    for (; i < t.size(); ++i) {
        int d;
        char c = t[i];
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        any = true;
        // Once v reaches 2^59, further digits are still consumed and counted but no longer
        // multiplied in, so long inputs cannot wrap v.
        if (v < (1ULL << 59))
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    long long s = static_cast<long long>(v);
    value = negative ? -s : s;
    return any;
}

std::string narrowed(std::u16string_view text)
{
    return toNarrow(text);
}

}  // namespace

int32_t parseInt(std::string_view text)
{
    long long v = 0;
    if (!readDigits(text, skipBlanks(text, 0), 10, true, v))
        return 0;
    // Out-of-range values clamp to the int32 limits: "3000000000" gives 2147483647.
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t parseInt(std::u16string_view text) { return parseInt(narrowed(text)); }

uint32_t parseUnsigned(std::string_view text, int mode)
{
    long long v = 0;
    size_t i = skipBlanks(text, 0);
    if (mode == 2) {
        size_t j = i;
        if (j + 1 < text.size() && text[j] == '0' && (text[j + 1] == 'x' || text[j + 1] == 'X'))
            j += 2;
        // Hex digits are tried after an optional "0x"; if none follow, a signed hex reading from
        // the blank-skipped start is tried. So "-1a" gives -26, which becomes 4294967270 as
        // uint32_t, and "0x" alone reads its leading 0.
        if (readDigits(text, j, 16, false, v) || readDigits(text, i, 16, true, v))
            return static_cast<uint32_t>(v);
        return 0;
    }
    if (text.substr(0, 2) == "0x" && readDigits(text, 2, 16, false, v))
        return static_cast<uint32_t>(v);
    // Decimal accepts a sign, and a negative value wraps on the cast: "-1" gives 4294967295.
    if (readDigits(text, i, 10, true, v))
        return static_cast<uint32_t>(v);
    return 0;
}

uint32_t parseUnsigned(std::u16string_view text, int mode)
{
    return parseUnsigned(narrowed(text), mode);
}

double parseReal(std::string_view text)
{
    // strtod needs a terminated string, so the view is copied; an end pointer still at the start
    // means nothing was converted.
    std::string copy(text);
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() ? 0.0 : v;
}

double parseReal(std::u16string_view text) { return parseReal(narrowed(text)); }

// Exact, case-sensitive match: "Yes" or " yes" give false.
bool parseYesNo(std::string_view text) { return text == "yes"; }
bool parseYesNo(std::u16string_view text) { return text == u"yes"; }

std::string printYesNo(bool flag) { return flag ? "yes" : "no"; }
std::string printInt(int32_t value) { return format("%d", value); }
std::string printUnsigned(uint32_t value, int mode)
{
    return format(mode == 2 ? "%x" : "%u", value);
}
std::string printReal(double value, int decimals) { return format("%.*lf", decimals, value); }

}  // namespace zarn
