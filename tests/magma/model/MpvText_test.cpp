// The text form of map objects: exact lines for the documented cases, round
// trips of every kind, and malformed lines.
#include <gtest/gtest.h>

#include <climits>

#include "magma/model/HouseNumbers.h"
#include "magma/model/MpvText.h"
#include "zarn/text.h"

using namespace magma;
using Object = MpvObject<int32_t>;

namespace {

// Compares every part that the text form carries, base fields included, and tags each failure with
// the case name. The mark format and size are compared only for marks.
void expectSameObject(const Object& a, const Object& b, const std::string& name)
{
    EXPECT_EQ(a.base.kind, b.base.kind) << name;
    EXPECT_TRUE(a.base.sameIdentity(b.base)) << name;
    EXPECT_EQ(a.base.style, b.base.style) << name;
    EXPECT_EQ(a.base.flags, b.base.flags) << name;
    EXPECT_EQ(a.base.point(), b.base.point()) << name;
    EXPECT_EQ(a.base.vertexCount(), b.base.vertexCount()) << name;
    EXPECT_EQ(a.base.houseFormat(), b.base.houseFormat()) << name;
    EXPECT_EQ(a.points, b.points) << name;
    EXPECT_EQ(a.text, b.text) << name;
    EXPECT_EQ(a.second, b.second) << name;
    EXPECT_EQ(a.house, b.house) << name;
    EXPECT_EQ(a.picture, b.picture) << name;
    if (a.base.kind == KindMark) {
        EXPECT_EQ(a.base.mark.format, b.base.mark.format) << name;
        EXPECT_EQ(a.base.mark.size, b.base.mark.size) << name;
    }
}

}  // namespace

TEST(MpvText, DocumentedLines)
{
    // A double quote inside a text is written twice, and the whole text is quoted.
    EXPECT_EQ(toText(Object::icon({-5, 7}, u"a\"b"), 0), u"icon,-5,7,\"a\"\"b\"");
    EXPECT_EQ(toText(Object::icon({0, 0}), 0), u"icon,0,0,\"\"");
    // A line writes its vertex count, then the x,y pairs.
    EXPECT_EQ(toText(Object::shape(KindLine, {{1, 2}, {-3, 4}}), 0), u"line,2,1,2,-3,4");
    // A mark writes its point, its format name and its byte count, then two uppercase hex digits
    // per byte.
    EXPECT_EQ(toText(Object::markObject({1, 2}, MarkPngFile, {0x0A, 0xFF}), 0), u"mark,1,2,png_file,2,0AFF");
    // A link writes its vertex count, its vertices and two quoted texts, then a quoted house
    // field. "none|" stands for no house numbers.
    EXPECT_EQ(toText(Object::linkObject({{0, 0}}, u"Main", u""), 0), u"link,1,0,0,\"Main\",\"\",\"none|\"");

    Object text = Object::textObject({5, 6}, u"t");
    HouseQuadBase quad;
    quad.values[0] = u"1";
    quad.values[1] = u"2;\"x\"";
    text.setHouse(quad);
    // The house field is "brblerel|" followed by four values separated by ';'. A ';' inside a
    // value becomes %3B and a quote becomes %22. Empty values leave empty slots, so the last two
    // values give ";;".
    EXPECT_EQ(toText(text, 0), u"text,5,6,\"t\",\"brblerel|1;2%3B%22x%22;;\"");

    Object ident = Object::icon({1, 1});
    ident.base.category = 255;
    ident.base.sheet = 3;
    ident.base.plot = 17;
    ident.base.meat = 4;
    ident.base.style = 2;
    ident.base.flags = 8;
    // Mask 0x3F writes the six identity fields ahead of the kind, in the order category, sheet,
    // plot, meat, style, flags.
    EXPECT_EQ(toText(ident, 0x3F), u"255,3,17,4,2,8,icon,1,1,\"\"");
    // Only the fields in the mask are written, in the same order: plot 17, then flags 8.
    EXPECT_EQ(toText(ident, TextFieldPlot | TextFieldFlags), u"17,8,icon,1,1,\"\"");
    Object none;
    // An object with no kind writes "none". fromText refuses that same line below.
    EXPECT_EQ(toText(none, 0), u"none");
}

TEST(MpvText, EveryKindRoundTrips)
{
    HouseQuadBase quad;
    quad.values[HouseQuadBase::BeginRight] = u"1";
    quad.values[HouseQuadBase::BeginLeft] = u"2|a";
    quad.values[HouseQuadBase::EndRight] = u"100%";
    quad.values[HouseQuadBase::EndLeft] = u"line\nbreak";
    HousePointBase points;
    points.points.push_back({{-648000000, 648000000}, {u"12", u"12a"}});
    points.points.push_back({{0, -1}, {u"", u"x:y"}});

    // The extreme coordinates, the quotes, the comma and the non-ASCII text all have to survive
    // quoting. The quad values with '|', '%' and a newline have to survive escaping.
    Object link = Object::linkObject({{INT_MIN, INT_MAX}, {0, 0}, {-1, 1}}, u"Hauptstraße \"alt\"", u"B, 12");
    link.setHouse(quad);
    Object linkPoints = Object::linkObject({{5, 5}, {6, 6}}, u"", u"");
    linkPoints.setHouse(points);
    Object text = Object::textObject({-1, -2}, u"Ελλάδα, \"quoted\"");
    text.setHouse(points);
    Object plainText = Object::textObject({0, 0}, u"  blanks kept  ");
    Object mark = Object::markObject({9, 9}, MarkRawPixels, {0, 1, 0x7F, 0x80, 0xFE, 0xFF});

    struct Case {
        const char* name;
        Object object;
    };
    const Case cases[] = {
        {"icon", Object::icon({648000000, -648000000}, u"label, with \"quotes\" and ,commas,")},
        {"icon without label", Object::icon({1, 2})},
        {"line", Object::shape(KindLine, {{0, 0}, {1, 1}, {2, 0}})},
        {"area", Object::shape(KindArea, {{0, 0}, {4, 0}, {4, 4}, {0, 0}})},
        {"link with brblerel", link},
        {"link with coordinates", linkPoints},
        {"text with coordinates", text},
        {"text", plainText},
        {"mark", mark},
    };
    for (const Case& c : cases) {
        for (uint32_t mask : {0u, 0x3Fu, 0x05u}) {
            Object original = c.object;
            original.base.category = 255;
            original.base.sheet = 3;
            // 65535 is the largest uint16 value.
            original.base.plot = 65535;
            original.base.meat = 1234;
            original.base.style = 200;
            original.base.flags = 8;
            std::u16string line = toText(original, mask);
            Object back;
            // For masks that leave fields out of the line, the object read back is prefilled with
            // the same values so that the comparison still holds. With 0x3F, every identity field
            // comes from the line.
            if (mask == 0x05u || mask == 0u) {
                // Fields outside the mask keep what the object had.
                back.base.category = 255;
                back.base.sheet = 3;
                back.base.plot = 65535;
                back.base.meat = 1234;
                back.base.style = 200;
                back.base.flags = 8;
            }
            ASSERT_TRUE(fromText(line, mask, back)) << c.name << " mask " << mask;
            expectSameObject(back, original, std::string(c.name) + " mask " + std::to_string(mask));
            // Writing the parsed object again gives the same line, so each case has exactly one
            // text form.
            EXPECT_EQ(toText(back, mask), line) << c.name;
        }
    }
}

TEST(MpvText, CountsBelowOneKeepTheCount)
{
    Object line;
    // A count of 0 is kept as 0, yet the object holds one point, and that point is none.
    ASSERT_TRUE(fromText(u"line,0", 0, line));
    EXPECT_EQ(line.base.kind, KindLine);
    EXPECT_EQ(line.base.line.count, 0);
    ASSERT_EQ(line.points.size(), 1u);
    EXPECT_TRUE(line.points[0].isNone());

    Object mark;
    // A mark with size 0 reads back with a picture of one zero byte.
    ASSERT_TRUE(fromText(u"mark,1,2,raw_pixels,0,", 0, mark));
    EXPECT_EQ(mark.base.mark.size, 0);
    EXPECT_EQ(mark.picture, std::vector<uint8_t>{0});

    // An earlier read leaves nothing behind.
    Object reused = Object::shape(KindArea, {{1, 1}, {2, 2}});
    reused.text = u"old";
    // Reading into a used object replaces its earlier points and text.
    ASSERT_TRUE(fromText(u"icon,3,4,\"new\"", 0, reused));
    EXPECT_TRUE(reused.points.empty());
    EXPECT_EQ(reused.text, u"new");
}

TEST(MpvText, MalformedLinesAreRefused)
{
    // Each line is parsed into a fresh object, so nothing from an earlier case can make a line
    // pass.
    const char16_t* bad[] = {
        u"",
        u"none",
        u"circle,1,2",
        u"icon,1",                       // missing y and label
        u"icon,x,2,\"a\"",               // not a number
        u"icon,1,2,\"a\"b\"",            // stray quote
        u"line,3,0,0,1,1",               // fewer vertices than counted
        u"line,2000000000,1,1",          // a huge count with no vertices
        u"line,99999999999,0,0",         // out of range
        u"mark,1,2,png_file,2,0A",       // too few digits
        u"mark,1,2,png_file,1,0g",       // not a digit
        u"text,1,2,\"t\",\"brblerel|1;2\"",       // two values for four
        u"text,1,2,\"t\",\"coordinate|1:2:a\"",   // a point without its second value
        u"link,1,0,0,\"a\"",             // missing second text and house field
    };
    for (const char16_t* line : bad) {
        Object o;
        EXPECT_FALSE(fromText(line, 0, o)) << zarn::toNarrow(line);
    }
    Object o;
    // Mask 0x3F expects six identity numbers before the kind, and this line has none.
    EXPECT_FALSE(fromText(u"icon,1,2,\"a\"", 0x3F, o));  // identity fields expected
    // A negative category is refused.
    EXPECT_FALSE(fromText(u"-1,icon,1,2,\"a\"", TextFieldCategory, o));
}

TEST(MpvText, HouseNumberTextsRoundTrip)
{
    HouseQuadBase quad;
    quad.values[0] = u"%41";  // looks like an escape: must stay as it is
    quad.values[3] = u";:|\"\r\n";
    HouseQuadBase quadBack;
    // The quad's text form reads back equal to the quad.
    ASSERT_TRUE(HouseQuadBase::fromText(quad.toText(), quadBack));
    EXPECT_EQ(quadBack, quad);
    // The text form contains no quote, '|', CR or LF, so it fits inside the quoted house field of
    // a line.
    EXPECT_EQ(quad.toText().find_first_of(u"\"|\r\n"), std::u16string::npos);

    HousePointBase none;
    // No points give an empty text, and an empty text reads back as no points.
    EXPECT_EQ(none.toText(), u"");
    HousePointBase noneBack;
    ASSERT_TRUE(HousePointBase::fromText(u"", noneBack));
    EXPECT_TRUE(noneBack.points.empty());

    // Damaged bytes are refused, not read past their end.
    std::vector<uint8_t> bytes = quad.encode();
    HouseQuadBase out;
    // Cutting the last byte makes decode return false.
    EXPECT_FALSE(HouseQuadBase::decode(bytes.data(), bytes.size() - 1, out));
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F};
    HousePointBase points;
    EXPECT_FALSE(HousePointBase::decode(huge.data(), huge.size(), points));
}
