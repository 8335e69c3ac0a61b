/*
 * Loads a chain's last step with source values according to the kind it puts out, and writes
 * results as texts. A geographic end takes milliseconds of arc as radians, a planar end takes
 * numbers as they are, and a text end copies texts into the context's text buffers for the last
 * step to read. forStep finds the formatter by the last step's name. readNumber is the reader
 * shared by the number kinds, and writeResult turns a position into the two output texts in the
 * style chosen by the flags. The three formatters hold no state, so one instance of each serves
 * every converter.
 */
#include "convertor/TextFormatter.h"

#include "convertor/Decimal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace convertor_private {

namespace {

void copyText(std::u16string_view from, char16_t* to)
{
    std::size_t i = 0;
    // Copies at most textCapacity - 1 characters and stops at an embedded 0, so the buffer always
    // ends in 0.
    for (; i < from.size() && i < textCapacity - 1 && from[i] != 0; ++i) {
        to[i] = from[i];
    }
    to[i] = 0;
}

void writeNumber(double v, char16_t* to)
{
    char buffer[400];   // "%.10lf" of the largest double has 320 digits
    std::snprintf(buffer, sizeof buffer, "%.10f", v);
    fixDecimalPoint(buffer);
    std::size_t i = 0;
    // 12.5 becomes "12.5000000000"; a number longer than the text buffer keeps only its first
    // textCapacity - 1 characters.
    for (; buffer[i] != '\0' && i < textCapacity - 1; ++i) {
        to[i] = char16_t(buffer[i]);
    }
    to[i] = 0;
}

class GeographicFormatter final : public TextFormatter {
public:
    bool loadValues(Context& c, double a, double b) const override
    {
        c.x = a * radiansPerMsec;
        c.y = b * radiansPerMsec;
        return true;
    }
    bool loadTexts(Context& c, std::u16string_view x, std::u16string_view y) const override
    {
        double a, b;
        // When either text holds no number, the context is left untouched.
        if (!readNumber(x, a) || !readNumber(y, b)) {
            return false;
        }
        return loadValues(c, a, b);
    }
};

class PlanarFormatter final : public TextFormatter {
public:
    bool loadValues(Context& c, double a, double b) const override
    {
        c.x = a;
        c.y = b;
        return true;
    }
    bool loadTexts(Context& c, std::u16string_view x, std::u16string_view y) const override
    {
        double a, b;
        if (!readNumber(x, a) || !readNumber(y, b)) {
            return false;
        }
        return loadValues(c, a, b);
    }
};

class TextKindFormatter final : public TextFormatter {
public:
    bool loadValues(Context& c, double a, double b) const override
    {
        writeNumber(a, c.textX);
        writeNumber(b, c.textY);
        clearPosition(c);
        return true;
    }
    // A text that holds something but no digit is no position (the blank
    // text reads as 0).
    bool readsTexts(std::u16string_view x, std::u16string_view y) const override
    {
        return readable(x) && readable(y);
    }
    bool loadTexts(Context& c, std::u16string_view x, std::u16string_view y) const override
    {
        copyText(x, c.textX);
        copyText(y, c.textY);
        clearPosition(c);
        return true;
    }

private:
    static bool readable(std::u16string_view text)
    {
        // Any digit makes the text readable; otherwise only a text of spaces and TABs is, so ""
        // and "  " pass, "abc" fails and "x1" passes.
        bool blank = true;
        for (char16_t c : text) {
            if (c >= u'0' && c <= u'9')
                return true;
            if (c != u' ' && c != u'\t')
                blank = false;
        }
        return blank;
    }
    // A text step that cannot read its text leaves the position as it is;
    // starting from "no number" makes such a text fail the range check
    // instead of yielding the previous record's position.
    static void clearPosition(Context& c)
    {
        c.x = std::numeric_limits<double>::quiet_NaN();
        c.y = std::numeric_limits<double>::quiet_NaN();
    }
};

const GeographicFormatter geographic;
const PlanarFormatter planar;
const TextKindFormatter text;

struct Entry {
    const char* name;
    const TextFormatter* formatter;
};

// Every step that can end a chain, by the kind it puts out.
const Entry entries[] = {
    {"Albers", &planar},   {"Delta", &geographic}, {"Flatten", &planar},
    {"Format", &text},     {"GaussKrueger", &planar}, {"JTSK", &planar},
    {"JTSKD", &planar},    {"Linear", &planar},    {"Mercator", &planar},
    {"Miller", &planar},   {"Null", &planar},      {"OSGrid", &text},
    {"TMercator", &planar},
};

}  // namespace

bool TextFormatter::readsTexts(std::u16string_view x, std::u16string_view y) const
{
    double a, b;
    return readNumber(x, a) && readNumber(y, b);
}

const TextFormatter* TextFormatter::forStep(const char* stepName)
{
    // The comparison is exact and case-sensitive; a step whose name is not listed gets null, which
    // makes the Coordinator mark the chain unusable.
    for (const Entry& entry : entries) {
        if (std::strcmp(entry.name, stepName) == 0) {
            return entry.formatter;
        }
    }
    return nullptr;
}

void TextFormatter::writeResult(uint32_t flags, int32_t x, int32_t y, std::u16string& textX,
                                std::u16string& textY)
{
    const char* formatX = "%d";
    const char* formatY = "%d";
    // Only the two style bits count: 0x20 and 0x30 add the labels, while 0x10 and 0 give plain
    // numbers.
    switch (flags & 0x30) {
    case 0x20:
        formatX = "lon=%d";
        formatY = "lat=%d";
        break;
    case 0x30:
        formatX = "lon=%d msec";
        formatY = "lat=%d msec";
        break;
    default:   // 0x10, and no style at all, give plain numbers
        break;
    }
    char buffer[textCapacity];
    textX.clear();
    std::snprintf(buffer, sizeof buffer, formatX, x);
    for (const char* p = buffer; *p; ++p) {
        textX.push_back(char16_t(*p));
    }
    textY.clear();
    std::snprintf(buffer, sizeof buffer, formatY, y);
    for (const char* p = buffer; *p; ++p) {
        textY.push_back(char16_t(*p));
    }
}

bool readNumber(std::u16string_view text, double& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    // A number is ASCII; the first other character ends it.
    char buffer[textCapacity * 2];
    std::size_t n = 0;
    // Reading ends at the first non-ASCII character or 0, so "12.5°" passes "12.5" on.
    for (; i < text.size() && n < sizeof buffer - 1 && text[i] != 0 && text[i] < 0x80; ++i) {
        buffer[n++] = char(text[i]);
    }
    buffer[n] = '\0';
    // Only the start must be a number: "12abc" reads 12, and "abc" fails.
    return readDecimal(buffer, value) != buffer;
}

}  // namespace convertor_private
