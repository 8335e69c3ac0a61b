/*
 * Converts house-number data between three forms: the structs HouseQuadBase and HousePointBase,
 * their little-endian byte encoding, and their escaped text form. encode writes bytes with putU32
 * and putText, and decode reads them back through a ByteCursor that checks the remaining length
 * before each read. toText escapes each value and joins the values with ';' (and with ':' inside a
 * point), and fromText splits the text and then unescapes each part. houseToText and houseFromText
 * choose the struct by format code and chain decode into toText, or fromText into encode.
 * houseBounds scans coordinate bytes for the box of their points without building them.
 */
#include "magma/model/HouseNumbers.h"

#include <cstdint>

#include "zarn/text.h"

namespace magma {

namespace tuples {
// The first pair carries the table's own name, and the null pair ends the table; both the name and
// "none" map to 0.
const zarn::TuplePair house_format[] = {
    {"house_format", HouseNone},
    {"none", HouseNone},
    {"brblerel", HouseBrblerel},
    {"coordinate", HouseCoordinate},
    {nullptr, 0},
};
// Apart from the table's own name, no entry maps to 0, so mark formats have no "none" entry.
const zarn::TuplePair mark_format[] = {
    {"mark_format", 0},
    {"raw_pixels", MarkRawPixels},
    {"png_file", MarkPngFile},
    {nullptr, 0},
};
}  // namespace tuples

namespace {

// --- Bytes.

void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Least significant byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, std::u16string_view text)
{
    // The count is in UTF-16 code units, not bytes, so a text of n units takes 4 + 2n bytes and an
    // empty text is a bare zero count.
    putU32(out, static_cast<uint32_t>(text.size()));
    for (char16_t c : text) {
        // Each unit is written low byte first, which is the order ByteCursor::text reads back.
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
}

// Reads from a byte range; every read checks what is left.
struct ByteCursor {
    // The next unread byte; it advances only when a read succeeds.
    const uint8_t* p;
    // One past the last byte; it never moves.
    const uint8_t* e;

    bool u32(uint32_t& v)
    {
        // A short read consumes nothing and leaves the output untouched.
        if (e - p < 4)
            return false;
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        p += 4;
        return true;
    }
    bool i32(int32_t& v)
    {
        uint32_t u;
        if (!u32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool text(std::u16string& out)
    {
        uint32_t n;
        // The check runs in 64 bits so that doubling a count near 2^32 cannot wrap. A count larger
        // than the remaining bytes fails before the resize, so damaged data never sizes the
        // string.
        if (!u32(n) || static_cast<uint64_t>(e - p) < uint64_t(n) * 2)
            return false;
        out.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            out[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
        p += size_t(n) * 2;
        return true;
    }
};

// --- Text.

bool needsEscape(char16_t c)
{
    // These are the ';' and ':' separators of the text forms, the '%' escape sign itself, and the
    // double quote, vertical bar and line breaks.
    return c == u'%' || c == u'"' || c == u'|' || c == u';' || c == u':' || c == u'\r' || c == u'\n';
}

void appendEscaped(std::u16string& out, std::u16string_view value)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    for (char16_t c : value) {
        if (needsEscape(c)) {
            out.push_back(u'%');
            // Every escaped character is below 0x80, so two hex digits of the low bits are enough:
            // ';' (0x3B) becomes %3B.
            out.push_back(hex[(c >> 4) & 0xF]);
            out.push_back(hex[c & 0xF]);
        } else {
            out.push_back(c);
        }
    }
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// Undoes appendEscaped; a '%' not followed by two hex digits stays as it is.
std::u16string unescape(std::u16string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The i + 2 < size test makes sure both digits exist: in "a%4" the '%' at index 1 has only
        // one digit after it and is copied unchanged.
        if (text[i] == u'%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Lower-case digits are accepted as well, so %3b decodes the same as %3B.
                out.push_back(static_cast<char16_t>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

void appendInt(std::u16string& out, int32_t v)
{
    // to_string gives only ASCII digits and '-', so widening each char to char16_t is exact.
    std::string s = std::to_string(v);
    out.append(s.begin(), s.end());
}

// A decimal number with an optional minus sign and nothing else.
bool parseInt32(std::u16string_view text, int32_t& v)
{
    size_t i = 0;
    bool negative = false;
    // A leading '+' is accepted too. A lone sign with no digits fails at the next test.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return false;
    int64_t n = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        n = n * 10 + (text[i] - u'0');
        // This bound keeps n from growing without limit on long digit strings, far from int64
        // overflow. The exact int32 range is checked after the sign is applied.
        if (n > int64_t(1) << 32)
            return false;
    }
    n = negative ? -n : n;
    // Because the range is checked after negation, "-2147483648" is accepted while "2147483648" is
    // rejected.
    if (n < INT32_MIN || n > INT32_MAX)
        return false;
    v = static_cast<int32_t>(n);
    return true;
}

}  // namespace

// --- HouseQuadBase

bool HouseQuadBase::isEmpty() const
{
    for (const auto& v : values)
        if (!v.empty())
            return false;
    return true;
}

std::vector<uint8_t> HouseQuadBase::encode() const
{
    std::vector<uint8_t> out;
    // All four texts are always written in slot order, so the shortest encoding is 16 bytes of
    // zero counts.
    for (const auto& v : values)
        putText(out, v);
    return out;
}

bool HouseQuadBase::decode(const uint8_t* data, size_t size, HouseQuadBase& out)
{
    // A null pointer is allowed only with size 0. That case then fails on the first count read,
    // because a quad needs four texts.
    if (!data && size > 0)
        return false;
    ByteCursor in{data, data + size};
    for (auto& v : out.values)
        if (!in.text(v))
            return false;
    return true;
}

std::u16string HouseQuadBase::toText() const
{
    std::u16string out;
    // Because the values are escaped, the result holds exactly three ';', which matches the four
    // parts that fromText requires.
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            out.push_back(u';');
        appendEscaped(out, values[i]);
    }
    return out;
}

bool HouseQuadBase::fromText(std::u16string_view text, HouseQuadBase& out)
{
    // Splitting comes before unescaping, so an escaped %3B inside a value is not taken as a
    // separator.
    std::vector<std::u16string> parts = zarn::split(text, u";", true);
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        out.values[i] = unescape(parts[i]);
    return true;
}

// --- HousePointBase

std::vector<uint8_t> HousePointBase::encode() const
{
    std::vector<uint8_t> out;
    putU32(out, static_cast<uint32_t>(points.size()));
    for (const auto& hp : points) {
        // Coordinates are written as their two's-complement bit patterns and read back by
        // ByteCursor::i32.
        putU32(out, static_cast<uint32_t>(hp.point.x));
        putU32(out, static_cast<uint32_t>(hp.point.y));
        putText(out, hp.values[0]);
        putText(out, hp.values[1]);
    }
    return out;
}

bool HousePointBase::decode(const uint8_t* data, size_t size, HousePointBase& out)
{
    if (!data && size > 0)
        return false;
    // Points are cleared first, so zero bytes decode to no points and succeed, unlike
    // HouseQuadBase::decode.
    out.points.clear();
    if (size == 0)
        return true;
    ByteCursor in{data, data + size};
    uint32_t n;
    if (!in.u32(n))
        return false;
    // Every point takes at least 16 bytes: a count beyond that is damage.
    if (uint64_t(n) * 16 > static_cast<uint64_t>(in.e - in.p))
        return false;
    // If a read fails, the points before the failing one stay filled and the rest keep their
    // default values.
    out.points.resize(n);
    for (auto& hp : out.points)
        if (!in.i32(hp.point.x) || !in.i32(hp.point.y) || !in.text(hp.values[0]) || !in.text(hp.values[1]))
            return false;
    return true;
}

std::u16string HousePointBase::toText() const
{
    std::u16string out;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            out.push_back(u';');
        // A point (3, -4) with the texts "12" and "" gives "3:-4:12:".
        appendInt(out, points[i].point.x);
        out.push_back(u':');
        appendInt(out, points[i].point.y);
        out.push_back(u':');
        appendEscaped(out, points[i].values[0]);
        out.push_back(u':');
        appendEscaped(out, points[i].values[1]);
    }
    return out;
}

bool HousePointBase::fromText(std::u16string_view text, HousePointBase& out)
{
    out.points.clear();
    // The empty text is what toText gives when there are no points.
    if (text.empty())
        return true;
    for (const auto& item : zarn::split(text, u";", true)) {
        std::vector<std::u16string> f = zarn::split(item, u":", true);
        HousePoint hp;
        // Each item needs exactly four fields and integer coordinates. The first bad item fails
        // the whole text, leaving the points parsed before it in out.
        if (f.size() != 4 || !parseInt32(f[0], hp.point.x) || !parseInt32(f[1], hp.point.y))
            return false;
        hp.values[0] = unescape(f[2]);
        hp.values[1] = unescape(f[3]);
        out.points.push_back(std::move(hp));
    }
    return true;
}

TmRect<int32_t> HousePointBase::bounds() const
{
    // Starting from the empty box means no points give the empty box.
    TmRect<int32_t> box = TmRect<int32_t>::empty();
    for (const auto& hp : points)
        box.join(hp.point);
    return box;
}

// --- By format

std::u16string houseToText(int32_t format, const uint8_t* data, size_t size)
{
    // Malformed bytes give the empty text, the same as format "none", so the result alone does not
    // tell the two apart.
    if (format == HouseBrblerel) {
        HouseQuadBase quad;
        return HouseQuadBase::decode(data, size, quad) ? quad.toText() : std::u16string();
    }
    if (format == HouseCoordinate) {
        HousePointBase positions;
        return HousePointBase::decode(data, size, positions) ? positions.toText() : std::u16string();
    }
    return std::u16string();
}

bool houseFromText(int32_t format, std::u16string_view text, std::vector<uint8_t>& bytes)
{
    // Clearing up front leaves bytes empty on every false return as well as for "none".
    bytes.clear();
    if (format == HouseNone)
        return true;
    if (format == HouseBrblerel) {
        HouseQuadBase quad;
        if (!HouseQuadBase::fromText(text, quad))
            return false;
        bytes = quad.encode();
        return true;
    }
    if (format == HouseCoordinate) {
        HousePointBase positions;
        if (!HousePointBase::fromText(text, positions))
            return false;
        bytes = positions.encode();
        return true;
    }
    return false;
}

TmRect<int32_t> houseBounds(int32_t format, const uint8_t* data, size_t size)
{
    TmRect<int32_t> box = TmRect<int32_t>::empty();
    // Only coordinate bytes carry points, and fewer than 4 bytes cannot hold the point count.
    if (format != HouseCoordinate || !data || size < 4)
        return box;
    // Walks the points without building them.
    ByteCursor in{data, data + size};
    uint32_t n;
    if (!in.u32(n))
        return box;
    // The count is not checked against the data size first. Instead the loop stops at the first
    // point that runs past the end and keeps the box of the points read so far.
    for (uint32_t i = 0; i < n; ++i) {
        TmPoint<int32_t> p;
        uint32_t len;
        if (!in.i32(p.x) || !in.i32(p.y))
            break;
        box.join(p);
        bool ok = true;
        for (int k = 0; k < 2 && ok; ++k) {
            // Each of the two texts is skipped by its count, with the same 64-bit length check as
            // ByteCursor::text, and nothing is copied.
            ok = in.u32(len) && static_cast<uint64_t>(in.e - in.p) >= uint64_t(len) * 2;
            if (ok)
                in.p += size_t(len) * 2;
        }
        if (!ok)
            break;
    }
    return box;
}

}  // namespace magma
