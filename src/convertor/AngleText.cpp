#include "convertor/AngleText.h"

#include <limits>

#include <cmath>
#include <cstdio>

#include "convertor/Context.h"
#include "convertor/Decimal.h"

namespace convertor {
namespace {

constexpr char degreeMark = '\x01';   // stands for U+00B0 until widened
constexpr int maxCharacters = 63;

// Copies the narrow text into the wide buffer, turning the degree mark into
// the degree sign. The narrow text is ASCII apart from the mark.
void widen(const char* narrow, char16_t* out, std::size_t capacity)
{
    std::size_t i = 0;
    for (; narrow[i] != '\0' && i + 1 < capacity; ++i) {
        out[i] = narrow[i] == degreeMark ? char16_t(0x00B0) : char16_t(narrow[i]);
    }
    out[i] = 0;
}

// Whole degrees or minutes as an int; angles of any sensible size fit, and
// absurd ones are kept from an undefined conversion.
int wholePart(double v)
{
    return convertor_private::roundHalfUp(std::floor(v));
}

}  // namespace

bool writeAngle(double radians, int code, bool withSigns, char16_t* out, std::size_t capacity)
{
    if (capacity == 0) {
        return false;
    }
    char buffer[96];
    const char* sign = radians < 0 ? "-" : "";
    const double a = std::fabs(radians);
    switch (code) {
    case 0:
        // "%d" of the rounded value; "%.0f" of the rounded double prints the
        // same digits and cannot overflow.
        std::snprintf(buffer, sizeof buffer, "%.0f",
                      std::floor(radians * convertor_private::msecPerRadian + 0.5));
        break;
    case 1: {
        double s = a * 206264.80624709636;
        const double d = std::floor(s / 3600);
        s -= 3600 * d;
        const double m = std::floor(s / 60);
        s -= 60 * m;
        std::snprintf(buffer, sizeof buffer,
                      withSigns ? "%s%d\x01%02d'%04.1f\"" : "%s%d %02d %04.1f", sign, wholePart(d),
                      wholePart(m), s);
        break;
    }
    case 2: {
        double m = a * 3437.746770784939;
        const double d = std::floor(m / 60);
        m -= 60 * d;
        std::snprintf(buffer, sizeof buffer, withSigns ? "%s%d\x01%07.4f'" : "%s%d %07.4f", sign,
                      wholePart(d), m);
        break;
    }
    case 3:
        std::snprintf(buffer, sizeof buffer, withSigns ? "%s%.6f\x01" : "%s%.6f", sign,
                      a * 57.29577951308232);
        break;
    default:
        out[0] = 0;
        return false;
    }
    convertor_private::fixDecimalPoint(buffer);
    widen(buffer, out, capacity < maxCharacters + 1 ? capacity : maxCharacters + 1);
    return true;
}

double readAngle(const char16_t* text, int code)
{
    if (code < 0 || code > 3) {
        return 0.0;
    }
    char buffer[maxCharacters + 1];
    bool negative = false;
    bool blank = true;
    int length = 0;
    for (; length < maxCharacters && text[length] != 0; ++length) {
        const char16_t c = text[length];
        blank = blank && (c == u' ' || c == u'\t');
        if ((c >= u'0' && c <= u'9') || c == u'.') {
            buffer[length] = char(c);
        } else if (c == u',') {
            buffer[length] = '.';
        } else {
            negative = negative || c == u'-';
            buffer[length] = ' ';
        }
    }
    buffer[length] = '\0';

    // Only digits, points and spaces are left, so strtod reads plain decimals.
    double numbers[3] = {0.0, 0.0, 0.0};
    int count = 0;
    const char* p = buffer;
    while (count < (code == 0 ? 1 : 3)) {
        double v;
        const char* end = convertor_private::readDecimal(p, v);
        if (end == p) {
            break;
        }
        numbers[count++] = v;
        p = end;
    }
    if (count == 0) {
        // A text that holds something but no number is no position at all;
        // placing it at 0 would put the record somewhere it never was.
        return blank ? 0.0 : std::numeric_limits<double>::quiet_NaN();
    }
    double value;
    if (code == 0) {
        value = numbers[0] * convertor_private::radiansPerMsec;
    } else {
        value = (numbers[0] + numbers[1] / 60 + numbers[2] / 3600) *
                convertor_private::radiansPerDegree;
    }
    return negative ? -value : value;
}

}  // namespace convertor
