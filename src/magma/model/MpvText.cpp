/*
 * Writes a map object as one line of comma-separated fields and reads such a line back into an
 * MpvObject. toText appends the identity fields chosen by the mask, the kind name and that kind's
 * payload through small append helpers. fromText wraps the line in a FieldReader, which pulls one
 * field at a time from a CSV handler, and readObject consumes the fields in exactly the order
 * toText writes them. A zarn exception thrown while reading is logged and turned into false.
 */
#include "magma/model/MpvText.h"

#include <algorithm>
#include <exception>

#include "meatparser/CsvHandler.h"
#include "zarn/Logger.h"
#include "zarn/exception.h"
#include "zarn/text.h"

namespace magma {

namespace {

// Any value outside the six kinds gives "none", so toText writes "none" for an unknown kind, and
// kindOf never maps "none" back to a kind.
const char16_t* kindName(uint16_t kind)
{
    switch (kind) {
    case KindIcon:
        return u"icon";
    case KindLine:
        return u"line";
    case KindArea:
        return u"area";
    case KindLink:
        return u"link";
    case KindText:
        return u"text";
    case KindMark:
        return u"mark";
    default:
        return u"none";
    }
}

// 0 for "none" and unknown names.
uint16_t kindOf(std::u16string_view name)
{
    // Linear search with exact comparison, so case matters: "Icon" is not found and gives
    // KindNone.
    static const uint16_t kinds[] = {KindIcon, KindLine, KindArea, KindLink, KindText, KindMark};
    for (uint16_t k : kinds)
        if (name == kindName(k))
            return k;
    return KindNone;
}

void appendNumber(std::u16string& out, int64_t v)
{
    char16_t digits[24];
    int n = 0;
    // Negates in unsigned arithmetic so that INT64_MIN works, since its magnitude 2^63 does not
    // fit in int64_t. Digits are collected least significant first and pushed in reverse: -42
    // collects '2', '4' and writes "-42".
    uint64_t u = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
    // A do-while loop, so zero still writes the single digit "0".
    do {
        digits[n++] = static_cast<char16_t>(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        out.push_back(u'-');
    while (n > 0)
        out.push_back(digits[--n]);
}

void appendCommaNumber(std::u16string& out, int64_t v)
{
    out.push_back(u',');
    appendNumber(out, v);
}

// Enclosed in double quotes, inner double quotes doubled.
void appendQuoted(std::u16string& out, std::u16string_view text)
{
    out.push_back(u'"');
    for (char16_t c : text) {
        out.push_back(c);
        // Each double quote is written twice: a"b becomes "a""b".
        if (c == u'"')
            out.push_back(u'"');
    }
    out.push_back(u'"');
}

void appendVertices(std::u16string& out, const MpvView<int32_t>& o)
{
    // Writes the record's count, not the list's size; vertices beyond the list, or every vertex
    // when the list is null, are written as the "no position" point, so exactly n pairs follow the
    // count. For n below 1 only the count is written.
    int32_t n = o.base.vertexCount();
    appendCommaNumber(out, n);
    for (int32_t i = 0; i < n; ++i) {
        TmPoint<int32_t> p = i < o.pointCount && o.points ? o.points[i] : TmPoint<int32_t>::none();
        appendCommaNumber(out, p.x);
        appendCommaNumber(out, p.y);
    }
}

void appendHouse(std::u16string& out, int32_t format, const MpvView<int32_t>& o)
{
    // The house field is one quoted field: format name, a bar, then the house numbers as text,
    // which readHouse splits at the first bar.
    out += u",\"";
    out += zarn::toWide(zarn::printValue(tuples::house_format, format, false));
    out.push_back(u'|');
    out += houseToText(format, o.house, static_cast<size_t>(o.houseSize));
    out.push_back(u'"');
}

// --- Reading

// A decimal number with an optional sign; nothing else is accepted.
bool parseNumber(std::u16string_view text, int64_t low, int64_t high, int64_t& v)
{
    size_t i = 0;
    bool negative = false;
    // A lone sign or an empty field leaves i at the end and is rejected just below.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
        // Stops before int64 overflow: any magnitude above 2^40 is rejected outright, which still
        // lies far above the int32 and uint32 ranges the callers ask for.
        if (n > (int64_t(1) << 40))
            return false;
    }
    v = negative ? -n : n;
    // The range check applies after the sign, so "-0" gives 0 and "-1" fails a range starting at
    // 0.
    return v >= low && v <= high;
}

int hexDigit(char16_t c)
{
    // Only upper-case hex digits are accepted, matching what toText writes; "a" gives -1 and fails
    // the read.
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The comma-separated fields of a line, one at a time.
class FieldReader {
public:
    explicit FieldReader(std::u16string_view line) : csv(std::u16string(line)) {}

    // The next field into `field`; false when the line has no more fields.
    bool next()
    {
        // The first call always reads a field; after that, more from the previous readField
        // decides whether another field follows, so the call after the last field returns false.
        if (started && !more)
            return false;
        started = true;
        csv.readField(more, u',', field);
        return true;
    }
    // False both when the fields have run out and when the field is not a decimal number within
    // [low, high].
    bool number(int64_t low, int64_t high, int64_t& v) { return next() && parseNumber(field, low, high, v); }
    bool int32(int32_t& v)
    {
        int64_t n;
        if (!number(INT32_MIN, INT32_MAX, n))
            return false;
        v = static_cast<int32_t>(n);
        return true;
    }
    // Reads x then y; when y fails, x may already have been overwritten.
    bool point(TmPoint<int32_t>& p) { return int32(p.x) && int32(p.y); }
    bool text(std::u16string& out)
    {
        if (!next())
            return false;
        // Any field content is accepted, including an empty one.
        out = field;
        return true;
    }

    std::u16string field;

private:
    meatparser::CsvHandler csv;
    bool more = false;
    bool started = false;
};

// The count is stored as read, even when negative; for n below 1 no coordinates follow, matching
// appendVertices, and the list gets one "no position" point. Otherwise points are appended to the
// list that readObject has already cleared.
bool readVertices(FieldReader& in, MpvObject<int32_t>& o)
{
    int32_t n;
    if (!in.int32(n))
        return false;
    o.base.line.count = n;
    if (n < 1) {
        o.points.assign(1, TmPoint<int32_t>::none());
        return true;
    }
    for (int32_t i = 0; i < n; ++i) {
        TmPoint<int32_t> p;
        if (!in.point(p))
            return false;
        o.points.push_back(p);
    }
    return true;
}

// format refers to the house-format field inside base, so the link or text record is updated
// directly.
bool readHouse(FieldReader& in, MpvObject<int32_t>& o, int32_t& format)
{
    if (!in.next())
        return false;
    std::u16string_view field = in.field;
    size_t bar = field.find(u'|');
    // A field without a bar means format "none" and no house bytes.
    if (bar == std::u16string_view::npos) {
        format = HouseNone;
        o.house.clear();
        return true;
    }
    format = zarn::parseValue(tuples::house_format, field.substr(0, bar), false);
    return houseFromText(format, field.substr(bar + 1), o.house);
}

// Reads in toText's order: x, y, format name, byte count, hex digits. A count below 1 ignores the
// hex field and stores one zero byte; hex digits beyond 2n are ignored, and "0A" with a count of 1
// gives the byte 10.
bool readMark(FieldReader& in, MpvObject<int32_t>& o)
{
    TmPoint<int32_t> at;
    int32_t n;
    if (!in.point(at) || !in.next())
        return false;
    o.base.setPoint(at);
    o.base.mark.format = zarn::parseValue(tuples::mark_format, in.field, false);
    if (!in.int32(n) || !in.next())
        return false;
    o.base.mark.size = n;
    if (n < 1) {
        o.picture.assign(1, 0);
        return true;
    }
    const std::u16string& hex = in.field;
    if (hex.size() < size_t(n) * 2)
        return false;
    o.picture.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        int hi = hexDigit(hex[2 * size_t(i)]);
        int lo = hexDigit(hex[2 * size_t(i) + 1]);
        if (hi < 0 || lo < 0)
            return false;
        o.picture[size_t(i)] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

bool readObject(FieldReader& in, uint32_t fieldMask, MpvObject<int32_t>& o)
{
    MpvBase<int32_t>& b = o.base;
    struct Identity {
        uint32_t bit;
        bool isSigned;
    };
    // Fields are read in the same fixed order toText writes them: category, sheet, plot, meat,
    // style, flags. Only bits set in the mask consume a field; unsigned fields accept
    // 0..UINT32_MAX, signed ones the int32 range.
    static const Identity identity[] = {{TextFieldCategory, false}, {TextFieldSheet, false},
                                        {TextFieldPlot, false},     {TextFieldMeat, false},
                                        {TextFieldStyle, true},     {TextFieldFlags, true}};
    for (const Identity& id : identity) {
        if (!(fieldMask & id.bit))
            continue;
        int64_t v;
        if (!(id.isSigned ? in.number(INT32_MIN, INT32_MAX, v) : in.number(0, UINT32_MAX, v)))
            return false;
        switch (id.bit) {
        case TextFieldCategory:
            b.category = static_cast<uint16_t>(v);
            break;
        case TextFieldSheet:
            b.sheet = static_cast<uint16_t>(v);
            break;
        case TextFieldPlot:
            b.plot = static_cast<uint16_t>(v);
            break;
        case TextFieldMeat:
            b.meat = static_cast<uint16_t>(v);
            break;
        case TextFieldStyle:
            b.style = static_cast<uint8_t>(v);
            break;
        default:
            b.flags = static_cast<uint8_t>(v);
            break;
        }
    }
    if (!in.next())
        return false;
    uint16_t kind = kindOf(in.field);
    if (kind == KindNone)
        return false;

    // A fresh payload and fresh parts; identity, style and flags stay.
    MpvBase<int32_t> fresh;
    fresh.sheet = b.sheet;
    fresh.plot = b.plot;
    fresh.meat = b.meat;
    fresh.category = b.category;
    fresh.style = b.style;
    fresh.flags = b.flags;
    fresh.kind = kind;
    b = fresh;
    o.points.clear();
    o.text.clear();
    o.second.clear();
    o.house.clear();
    o.picture.clear();

    TmPoint<int32_t> at;
    switch (kind) {
    case KindIcon:
        if (!in.point(at) || !in.text(o.text))
            return false;
        b.setPoint(at);
        return true;
    case KindLine:
    case KindArea:
        return readVertices(in, o);
    case KindLink:
        // The && chain stops at the first missing or malformed field: vertices, first text, second
        // text, house.
        return readVertices(in, o) && in.text(o.text) && in.text(o.second) &&
               readHouse(in, o, b.link.houseFormat);
    case KindText:
        if (!in.point(at) || !in.text(o.text))
            return false;
        b.setPoint(at);
        return readHouse(in, o, b.text.houseFormat);
    default:
        // Only a mark can reach here, since kindOf returns one of the six kinds and KindNone was
        // rejected above.
        return readMark(in, o);
    }
}

}  // namespace

std::u16string toText(const MpvView<int32_t>& o, uint32_t fieldMask)
{
    const MpvBase<int32_t>& b = o.base;
    std::u16string out;
    // A capacity estimate only: 48 characters of fixed fields, both texts, and 24 per vertex.
    out.reserve(48 + o.text.size() + o.second.size() + size_t(std::max(b.vertexCount(), 0)) * 24);
    if (fieldMask & TextFieldCategory)
        appendNumber(out, b.category), out.push_back(u',');
    if (fieldMask & TextFieldSheet)
        appendNumber(out, b.sheet), out.push_back(u',');
    if (fieldMask & TextFieldPlot)
        appendNumber(out, b.plot), out.push_back(u',');
    if (fieldMask & TextFieldMeat)
        appendNumber(out, b.meat), out.push_back(u',');
    if (fieldMask & TextFieldStyle)
        appendNumber(out, b.style), out.push_back(u',');
    if (fieldMask & TextFieldFlags)
        appendNumber(out, b.flags), out.push_back(u',');
    out += kindName(b.kind);
    switch (b.kind) {
    case KindIcon:
        appendCommaNumber(out, b.icon.x);
        appendCommaNumber(out, b.icon.y);
        out.push_back(u',');
        appendQuoted(out, o.text);
        break;
    case KindLine:
    case KindArea:
        appendVertices(out, o);
        break;
    case KindLink:
        appendVertices(out, o);
        out.push_back(u',');
        appendQuoted(out, o.text);
        out.push_back(u',');
        appendQuoted(out, o.second);
        appendHouse(out, b.link.houseFormat, o);
        break;
    case KindText:
        appendCommaNumber(out, b.text.x);
        appendCommaNumber(out, b.text.y);
        out.push_back(u',');
        appendQuoted(out, o.text);
        appendHouse(out, b.text.houseFormat, o);
        break;
    case KindMark: {
        // Each byte becomes two upper-case digits, high nibble first: 0xA5 becomes "A5". Bytes
        // beyond the picture list, or all of them when it is null, are written as "00".
        static const char16_t hex[] = u"0123456789ABCDEF";
        appendCommaNumber(out, b.mark.x);
        appendCommaNumber(out, b.mark.y);
        out.push_back(u',');
        out += zarn::toWide(zarn::printValue(tuples::mark_format, b.mark.format, false));
        int32_t n = std::max(b.mark.size, 0);
        appendCommaNumber(out, n);
        out.push_back(u',');
        for (int32_t i = 0; i < n; ++i) {
            uint8_t byte = i < o.pictureSize && o.picture ? o.picture[i] : 0;
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        }
        break;
    }
    default:
        break;
    }
    return out;
}

bool fromText(std::u16string_view line, uint32_t fieldMask, MpvObject<int32_t>& object)
{
    // Only zarn exceptions are caught; when the result is false, object may already be partly
    // filled.
    try {
        FieldReader in(line);
        return readObject(in, fieldMask, object);
    } catch (const zarn::exception& ex) {
        ZARN_LOG_CAUGHT(zarn::caughtZarn, ex.what());
        return false;
    }
}

}  // namespace magma
