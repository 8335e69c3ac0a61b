// The MIF reader: coordinate systems as recipes, header properties and
// columns, every object keyword with its clauses and styles, numbers and
// text, and malformed files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meatparser/MidParser.h"
#include "meatparser/MifCoordSys.h"
#include "meatparser/MifLine.h"
#include "meatparser/MifParser.h"
#include "meatparser/csv/TempFiles.h"
#include "styles/ImportStyle.h"
#include "zarn/text.h"

using meatparser_private::MifLine;
using meatparser_private::MifParser;

namespace {

// Returns the recipe on success and the literal "failed" otherwise, so the case table can list
// refusals beside accepted systems. The reason is written whenever a pointer is given, even when
// the system is accepted.
std::string recipeOf(const std::string& coordsys, std::string* reason = nullptr)
{
    MifLine tokens(coordsys);
    std::string recipe, why;
    bool ok = meatparser_private::mifCoordSysRecipe(tokens, recipe, why);
    if (reason)
        *reason = why;
    return ok ? recipe : "failed";
}

// Builds a minimal header that ends in "Data" and a blank line, so each test appends only its
// objects. An empty coordsys leaves a blank line where CoordSys would stand.
std::string header(const std::string& coordsys, const std::string& columns = "Columns 1\n  name Char(20)\n")
{
    return "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\n" + coordsys + "\n" + columns + "Data\n\n";
}

}  // namespace

// The cases show how MIF numbers move into a recipe. The false easting and northing change places:
// "..., 500000, 0" ends in "0.000,500000.000". The three shift values change sign: "-100, -50,
// -120" becomes "100.0,50.0,120.0". The 9999 form with zero rotations and scale gives the same
// recipe as 999. Non-zero rotations, the projection 3 system, a row missing parameters and a bare
// NonEarth are refused.
TEST(MifCoordSys, RecipesOfTheSystems)
{
    // Feet worked: 1640419.94750656 ft divided by 3.2808398950131235 gives the 500000.000 m in
    // TMercator, and Linear then scales metres to feet. "km" likewise yields a 0.001 factor, while
    // "m" adds no Linear step.
    const struct {
        const char* coordsys;
        const char* recipe;
    } cases[] = {
        {"Earth Projection 1, 104", "[Format( 3 )]"},
        {"Earth Projection 1, 28",
         "[Delta( 6378388.000,6356911.946,87.0,98.0,121.0 )][Format( 3 )]"},
        {"Earth Projection 8, 28, \"m\", 9, 0, 0.9996, 500000, 0",
         "[Delta( 6378388.000,6356911.946,87.0,98.0,121.0 )][TMercator( 6378388.000,6356911.946,"
         "0.9996000000,0.0000000000,9.0000000000,0.000,500000.000 )]"},
        // The Irish grid: the origin latitude keeps its half degree.
        {"Earth Projection 8, 42, \"m\", -8, 53.5, 1.000035, 200000, 250000",
         "[Delta( 6377340.189,6356034.448,-506.0,122.0,-611.0 )][TMercator( 6377340.189,6356034.448,"
         "1.0000350000,53.5000000000,-8.0000000000,250000.000,200000.000 )]"},
        // A datum without a row: GRS 80, no shift.
        {"Earth Projection 8, 117, \"m\", 173, 0, 0.9996, 1600000, 10000000",
         "[TMercator( 6378137.000,6356752.314,0.9996000000,0.0000000000,173.0000000000,10000000.000,"
         "1600000.000 )]"},
        // Feet: false easting in feet, the projection in metres, then the unit.
        {"Earth Projection 8, 104, \"ft\", 3, 0, 0.9996, 1640419.94750656, 0",
         "[TMercator( 6378137.000,6356752.314,0.9996000000,0.0000000000,3.0000000000,0.000,500000.000 )]"
         "[Linear( 3.2808398950131235,0.0,0.0,3.2808398950131235,0.0,0.0 )]"},
        {"Earth Projection 1, 999, 5, -100, -50, -120",
         "[Delta( 6378388.000,6356911.946,100.0,50.0,120.0 )][Format( 3 )]"},
        {"Earth Projection 1, 9999, 5, -100, -50, -120, -0, -0, -0, -0, 0",
         "[Delta( 6378388.000,6356911.946,100.0,50.0,120.0 )][Format( 3 )]"},
        {"NonEarth Units \"km\"", "[Flatten( 0.0 )][Linear( 0.0010000000000000,0.0,0.0,0.0010000000000000,0.0,0.0 )]"},
        {"NonEarth Units \"m\"", "[Flatten( 0.0 )]"},
        {"Earth Projection 1, 9999, 5, -100, -50, -120, -0.5, -0.3, 0.2, -2, 0", "failed"},
        {"Earth Projection 3, 33, \"m\", 3, 46.5, 44, 49, 700000, 6600000", "failed"},
        {"Earth Projection 8, 104, \"m\", 3, 0, 0.9996", "failed"},
        {"Earth Projection 1, 999, 77, 1, 2, 3", "failed"},
        {"NonEarth", "failed"},
        {"Table \"x\"", "failed"},
        {"", "failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(recipeOf(c.coordsys), c.recipe) << c.coordsys;
    // Only the phrase "seven-parameter" is checked in the reason of a refused datum, so the rest
    // of its wording may change.
    std::string reason;
    recipeOf("Earth Projection 1, 9999, 5, 1, 2, 3, 0.5, 0, 0, 0, 0", &reason);
    EXPECT_NE(reason.find("seven-parameter"), std::string::npos) << reason;
}

TEST(MifLine, TokensAndStrictNumbers)
{
    // A quoted string comes back as one token without its quotes, and ';' and a tab both separate
    // tokens. integer and real accept only whole numbers, so "12abc" is refused, and the test then
    // expects no token to follow.
    MifLine line("Pen (1,2,16711680)  \"a b\";x\t5e-05 12abc");
    std::string_view t;
    ASSERT_TRUE(line.token(t));
    EXPECT_EQ(t, "Pen");
    int64_t w = 0, p = 0, c = 0;
    ASSERT_TRUE(line.past('(') && line.integer(w) && line.integer(p) && line.integer(c));
    EXPECT_EQ(c, 16711680);
    ASSERT_TRUE(line.past(')'));
    ASSERT_TRUE(line.token(t));
    EXPECT_EQ(t, "a b");
    ASSERT_TRUE(line.token(t));
    EXPECT_EQ(t, "x");
    double v = 0;
    ASSERT_TRUE(line.real(v));
    EXPECT_DOUBLE_EQ(v, 5e-05);
    EXPECT_FALSE(line.real(v));  // "12abc" is no number
    EXPECT_FALSE(line.token(t));
}

// open writes the text to a temporary data.mif and reopens the same parser, so one test can open
// several files in turn.
class MifFile : public ::testing::Test {
protected:
    bool open(const std::string& text)
    {
        path = files.write("data.mif", text);
        return parser.open(path);
    }
    // One object as read: its parts, its style's meaning, and style properties (0,30) and (1,32),
    // kept as distinct and label.
    struct Record {
        std::vector<meatparser::MeatPart> parts;
        int32_t kind;
        std::u16string distinct;
        std::u16string label;
    };
    // next loads a record and reports whether another follows, so the record loaded by the call
    // that returns false is still pushed. A file of n objects gives n entries.
    std::vector<Record> readAll()
    {
        std::vector<Record> records;
        bool more = true;
        while (more) {
            more = parser.next();
            const styles::ImportStyle& s = parser.recordStyle();
            records.push_back({parser.parts(), s.meaning(), s.getProperty(0, 30), s.getProperty(1, 32)});
        }
        return records;
    }
    TempFolder files;
    std::u16string path;
    MifParser parser;
};

TEST_F(MifFile, HeaderPropertiesAndColumns)
{
    // Keywords match in any case ("VERSION") and property keys come back upper-case. The byte 0xE9
    // in a column name is decoded in the header's WindowsLatin1, and a lone "None" still counts as
    // one record.
    ASSERT_TRUE(open("VERSION 450\nCharset \"WindowsLatin1\"\nDelimiter \";\"\nTransform 0, 0, 10, 0\n"
                     "Columns 7\n  Name Char(30)\n  Amount Decimal(10, 2)\n  n Integer\n  s SmallInt\n"
                     "  f Float\n  d Date\n  Caf\xE9 Char(5)\nData\nNone\n"));
    EXPECT_EQ(parser.properties().at(u"VERSION"), u"450");
    EXPECT_EQ(parser.properties().at(u"CHARSET"), u"WindowsLatin1");
    EXPECT_EQ(parser.properties().at(u"DELIMITER"), u";");
    // Transform's text form has five decimals, and its leading 0 comes back as 1.
    EXPECT_EQ(parser.properties().at(u"TRANSFORM"), u"1.00000,0.00000,10.00000,0.00000");
    ASSERT_EQ(parser.columns().size(), 7u);
    EXPECT_EQ(parser.columns()[0].width, 30);
    EXPECT_EQ(parser.columns()[1].type, meatparser::ColumnDecimal);
    EXPECT_EQ(parser.columns()[1].width, 10);
    EXPECT_EQ(parser.columns()[1].decimals, 2);
    // Type codes in declaration order; both Char columns give 0.
    const int32_t types[] = {0, 3, 1, 2, 4, 5, 0};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(parser.columns()[i].type, types[i]) << i;
    EXPECT_EQ(parser.columns()[6].nameText(), u"Caf\u00e9");
    EXPECT_EQ(parser.count(), 1);

    // Without Charset, Delimiter or Transform the defaults are Neutral, a tab and the form
    // "1.00000,0.00000,0.00000,1.00000".
    ASSERT_TRUE(open("Version 300\nColumns 1\n a Char(1)\nData\nNone\n"));
    EXPECT_EQ(parser.properties().at(u"TRANSFORM"), u"1.00000,0.00000,0.00000,1.00000");
    EXPECT_EQ(parser.properties().at(u"DELIMITER"), u"\t");
    EXPECT_EQ(parser.properties().at(u"CHARSET"), u"Neutral");
}

TEST_F(MifFile, EveryObjectWithItsStyle)
{
    ASSERT_TRUE(open(header("CoordSys Earth Projection 1, 104") +
                     "Point 1 2\n    Symbol (35,0,12)\n"
                     "POINT 1.5 2.5\n Symbol (35,0,12)\n"
                     "Line 0 0 1 1\n Pen (2,2,255)\n"
                     "Pline Multiple 2\n 3\n0 0\n1 0\n1 1\n 4\n2 2\n3 2\n3 3\n2 3\n Pen (1,2,0)\n Smooth\n"
                     "Region 2\n 4\n0 0\n1 0\n1 1\n0 0\n 4\n5 5\n6 5\n6 6\n5 5\n Pen (1,2,0)\n Brush (44,65280,0)\n"
                     "  Center 0.5 0.5\n"
                     "Arc 0 0 1 1\n 0 90\n Pen (1,2,0)\n"
                     "Text \"Quay label\"\n  1 2 3 4\n Font (\"Arial\",0,0,16711680)\n Angle 10\n"
                     "Rect 0 0 1 2\n Pen (1,2,0)\n Brush (1,16777215,0)\n"
                     "Roundrect 0 0 1 2\n 0.1\n"
                     "Ellipse 0 0 2 1\n"
                     "Multipoint 3\n1 1\n2 2\n3 3\n Symbol (\"pin.bmp\",0,12)\n"
                     "None\n"
                     "Pline 2\n0 0\n1 1\n"));
    // None counts as an object, so the 13 keywords give 13 records.
    ASSERT_EQ(parser.count(), 13);
    // Lists the kinds present in the file, joined by '|'.
    EXPECT_EQ(parser.property(meatparser::PropertyKinds), "icon|line|area|text");
    auto r = readAll();
    ASSERT_EQ(r.size(), 13u);
    // Points: one part, in milliseconds of arc; the same symbol, the same distinct name.
    ASSERT_EQ(r[0].parts.size(), 1u);
    // Worked: degrees times 3600000, so 1 gives 3600000, 2 gives 7200000 and 1.5 gives 5400000.
    EXPECT_EQ(r[0].parts[0][0].x, 3600000);
    EXPECT_EQ(r[0].parts[0][0].y, 7200000);
    EXPECT_EQ(r[1].parts[0][0].x, 5400000);
    EXPECT_EQ(r[0].distinct, u"UserMapinfoIcon35.png");
    EXPECT_EQ(r[1].distinct, r[0].distinct);
    EXPECT_EQ(r[2].kind, 2);
    // Pen (2,2,255): colour 255 written as hex 0000FF, then the width 2.
    EXPECT_EQ(r[2].distinct, u"0000FF|2");
    // Pline Multiple gives one part per section, each with its own vertex count (3 and 4).
    ASSERT_EQ(r[3].parts.size(), 2u);
    EXPECT_EQ(r[3].parts[0].size(), 3u);
    EXPECT_EQ(r[3].parts[1].size(), 4u);
    EXPECT_EQ(r[4].kind, 4);
    EXPECT_EQ(r[4].parts.size(), 2u);
    EXPECT_EQ(r[4].distinct, u"00FF00|000000|diagcross");
    // Arc yields kind 0 and no parts.
    EXPECT_EQ(r[5].kind, 0);
    EXPECT_TRUE(r[5].parts.empty());
    EXPECT_EQ(r[6].kind, 16);
    EXPECT_EQ(r[6].label, u"Quay label");
    EXPECT_EQ(r[6].distinct, u"Arial|FF0000");
    ASSERT_EQ(r[6].parts.size(), 1u);
    EXPECT_EQ(r[6].parts[0][0].x, 3600000);
    ASSERT_EQ(r[7].parts.size(), 1u);
    // Rect gives a closed ring of five vertices at its corners. Roundrect gives the same ring, its
    // corner radius leaving it unrounded.
    const meatparser::MeatPart rect = {{0, 0}, {3600000, 0}, {3600000, 7200000}, {0, 7200000}, {0, 0}};
    EXPECT_EQ(r[7].parts[0], rect);
    EXPECT_EQ(r[7].distinct, u"FFFFFF|000000|null");
    EXPECT_EQ(r[8].parts[0], rect);
    ASSERT_EQ(r[9].parts.size(), 1u);
    // Ellipse 0 0 2 1 has centre (1, 0.5) and radii 1 and 0.5 degrees. 100 steps of 3.6° plus a
    // repeat of the first vertex give 101, so index 25 lies at 90°.
    ASSERT_EQ(r[9].parts[0].size(), 101u);
    EXPECT_EQ(r[9].parts[0][0].x, 3600000);               // centre x + 0
    EXPECT_EQ(r[9].parts[0][0].y, 1800000 + 1800000);    // centre y + ry
    EXPECT_EQ(r[9].parts[0][25].x, 3600000 + 3600000);   // centre x + rx at 90°
    EXPECT_EQ(r[9].parts[0][100], r[9].parts[0][0]);
    // Multipoint gives one part per point, and a named symbol is its distinct value as written.
    EXPECT_EQ(r[10].parts.size(), 3u);
    EXPECT_EQ(r[10].distinct, u"pin.bmp");
    EXPECT_TRUE(r[11].parts.empty());
    ASSERT_EQ(r[12].parts.size(), 1u);
    EXPECT_EQ(r[12].parts[0].size(), 2u);

    // rewind starts again at the first object.
    ASSERT_TRUE(parser.rewind());
    parser.next();
    EXPECT_EQ(parser.parts()[0][0].x, 3600000);
}

TEST_F(MifFile, NumbersTransformAndNoCoordSys)
{
    // No CoordSys: degrees (noted). An exponent is part of the number.
    ASSERT_TRUE(open(header("") + "Point 5e-05 -1.5E+1\nPoint 10 20\n"));
    auto r = readAll();
    ASSERT_EQ(r.size(), 2u);
    // Worked: 5e-05 × 3600000 = 180 and -15 × 3600000 = -54000000.
    EXPECT_EQ(r[0].parts[0][0].x, 180);
    EXPECT_EQ(r[0].parts[0][0].y, -54000000);
    // One note for the file, counted once per point read without a CoordSys, hence count 2.
    ASSERT_EQ(parser.fileNotes().size(), 1u);
    EXPECT_EQ(parser.fileNotes()[0].count, 2);

    // Transform: x * Xm + Xd, a 0 multiplier read as 1.
    ASSERT_TRUE(open(header("CoordSys Earth Projection 1, 104\nTransform 2, 0, 1, -1") + "Point 1 2\n"));
    r = readAll();
    // Worked with "Transform 2, 0, 1, -1": x = 1 × 2 + 1 = 3 and y = 2 × 1 − 1 = 1, the 0 read as
    // 1; both are in degrees.
    EXPECT_EQ(r[0].parts[0][0].x, 3 * 3600000);
    EXPECT_EQ(r[0].parts[0][0].y, 1 * 3600000);

    // A vertex that cannot be converted refuses its part, never (0,0).
    ASSERT_TRUE(open(header("CoordSys Earth Projection 1, 104") + "Pline 2\n0 0\n500 1\nPoint 1 1\n"));
    // The Pline's vertex 500 cannot be converted, so its record has no parts, while the next
    // record still reads.
    r = readAll();
    EXPECT_TRUE(r[0].parts.empty());
    ASSERT_EQ(r[1].parts.size(), 1u);
}

TEST_F(MifFile, MalformedFilesFailWithAClearText)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"Version 300\nColumns 1\n a Char(1)\n", "Can't parse file header."},
        {"Version 300\nData\n", "Can't parse file header."},
        {"Version 300\nColumns 1\n a Logical\nData\nNone\n", "Can't parse file header."},
        {"Version 300\nColumns 2\n a Char(1)\n", "Can't parse file header."},
        {"CoordSys Earth Projection 3, 33, \"m\", 3, 46.5, 44, 49, 700000, 6600000\nData\nNone\n",
         "Can't parse file header."},
        {"CoordSys Earth Projection 1, 9999, 5, 1, 2, 3, 0.5, 0, 0, 0, 0\nData\nNone\n", "Can't parse file header."},
        // Truncated within an object.
        {"Data\nPline 3\n0 0\n1 1\n", "Can't read the MIF object that starts at line 2."},
        {"Data\nPoint 0 0\nRegion 1\n 4\n0 0\n1 x\n", "Can't read the MIF object that starts at line 3."},
        {"Data\nPoint 1 1\nCollection 2\n", "Can't read the MIF object that starts at line 3."},
        {"Data\nPoint 1\n", "Can't read the MIF object that starts at line 2."},
        {"Data\nText\n", "Can't read the MIF object that starts at line 2."},
        {"Data\nRoundrect 0 0 1 1\n", "Can't read the MIF object that starts at line 2."},
        {"Data\nPline Multiple 2\n 2\n0 0\n1 1\n 3\n0 0\n", "Can't read the MIF object that starts at line 2."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(open(c.text)) << c.text;
        // Only the prefix of lastError is compared, so detail after it may vary. After each
        // failure count is -1 and next is false.
        EXPECT_EQ(parser.lastError().substr(0, std::string(c.error).size()), c.error) << c.text;
        EXPECT_EQ(parser.count(), -1);
        EXPECT_FALSE(parser.next());
    }
    // A missing file gives this exact text, with the path narrowed.
    EXPECT_FALSE(parser.open(files.path("missing.mif")));
    EXPECT_EQ(parser.lastError(), "Can't open file '" + zarn::toNarrow(files.path("missing.mif")) + "'.");
}

TEST_F(MifFile, TextInTheHeadersCharacterSet)
{
    // One byte 0xE9 decoded under each Charset. An unknown name yields '?' and one extra note, and
    // every open adds a note for the missing CoordSys.
    const std::string body = "Data\nText \"Caf\xE9\"\n 1 1 2 2\n";
    const struct {
        const char* charset;
        std::u16string label;
        size_t notes;
    } cases[] = {
        {"WindowsLatin1", u"Caf\u00e9", 0},
        {"Neutral", u"Caf\u00e9", 0},
        {"WindowsCyrillic", u"Caf\u0439", 0},
        {"ISO8859_2", u"Caf\u00e9", 0},
        {"CodePage437", u"Caf\u0398", 0},
        {"Klingon", u"Caf?", 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(open(std::string("Charset \"") + c.charset + "\"\n" + body)) << c.charset;
        auto r = readAll();
        EXPECT_EQ(r[0].label, c.label) << c.charset;
        EXPECT_EQ(parser.fileNotes().size(), c.notes + 1) << c.charset;  // + no CoordSys
    }
    // Under Neutral, a two-byte UTF-8 sequence decodes to the same é as the single byte above.
    ASSERT_TRUE(open("Charset \"Neutral\"\nData\nText \"Caf\xC3\xA9\"\n 1 1 2 2\n"));
    EXPECT_EQ(readAll()[0].label, u"Caf\u00e9");
}
