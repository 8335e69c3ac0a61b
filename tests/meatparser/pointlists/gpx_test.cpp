// GpxParser: files written by gpsbabel (GPX 1.0 and 1.1) and ogr2ogr (1.1)
// against gpsbabel's and ogr2ogr's own reading, the record order and values,
// points without a valid position, and documents that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../csv/TempFiles.h"
#include "ReferenceCsv.h"
#include "meatparser/GpxParser.h"
#include "styles/ImportStyle.h"
#include "zarn/text.h"

namespace {

using meatparser_private::GpxParser;

// Holds a copy of one record. kind is the meaning of recordStyle(), which the tests expect to be 1
// for waypoints and 2 for routes and tracks. values are converted to narrow text so they compare
// against the CSV dumps, and only the number of notes is kept.
struct Record {
    int32_t kind = 0;
    std::vector<meatparser::MeatPart> parts;
    std::vector<std::string> values;
    size_t notes = 0;
};

// Reads every record. The record after each next() call is kept, including the one from the call
// that returns false. For example, with count 4 the calls return true, true, true, false and four
// records are kept. A failed open leaves count at -1, and an empty list leaves it at 0; in both
// cases the loop never starts and the result is empty.
std::vector<Record> readAll(GpxParser& parser)
{
    std::vector<Record> records;
    bool more = parser.count() > 0;
    while (more) {
        more = parser.next();
        Record r;
        r.kind = parser.recordStyle().meaning();
        r.parts = parser.parts();
        for (const std::u16string& v : parser.values())
            r.values.push_back(zarn::toNarrow(v));
        r.notes = parser.recordNotes().size();
        records.push_back(r);
    }
    return records;
}

// Writes the text to t.gpx and opens it. The open is only an EXPECT, so on failure the test goes
// on, and readAll returns nothing because count() is -1.
std::vector<Record> readText(const TempFolder& folder, const std::string& text, GpxParser& parser)
{
    EXPECT_TRUE(parser.open(folder.write("t.gpx", text))) << parser.lastError();
    return readAll(parser);
}

// Wraps the body in a GPX 1.1 root element with no namespace, which is enough for the parser to
// accept it.
std::string gpx(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\">" + body + "</gpx>\n";
}

// Positions from gpsbabel's unicsv dump carry six decimals of a degree
// (3.6 thousandths of an arc second): they agree within 2 units.
void expectNear(const meatparser::MeatPoint& point, const reference::Row& row)
{
    // Six decimals put each CSV value within half a last place of the true one, which is 0.0000005
    // degrees or 1.8 units, so a tolerance of 2 covers the rounding.
    EXPECT_NEAR(point.x, reference::mapUnit(std::stod(row.at("Longitude"))), 2);
    EXPECT_NEAR(point.y, reference::mapUnit(std::stod(row.at("Latitude"))), 2);
}

// One fixture per writer and namespace form: waypoints (position, name,
// elevation), route points and track points equal gpsbabel's unicsv reading;
// routes and tracks (names, segments as parts, exact positions) equal
// ogr2ogr's reading.
class GpxOracle : public testing::TestWithParam<const char*> {};

// The parser lists all waypoints, then routes, then tracks, so r walks the records in the same
// order as the three dumps.
TEST_P(GpxOracle, EqualsTheReferenceReadings)
{
    std::string base = GetParam();
    GpxParser parser;
    ASSERT_TRUE(parser.open(zarn::toWide(std::string(TOBRIN_FIXTURES) + "/" + base + ".gpx")))
        << parser.lastError();
    std::vector<Record> records = readAll(parser);
    ASSERT_EQ(int32_t(records.size()), parser.count());

    std::vector<reference::Row> waypoints = reference::readCsv(base + ".wpt.csv");
    std::vector<reference::Row> routes = reference::readCsv(base + ".routes.csv");
    std::vector<reference::Row> tracks = reference::readCsv(base + ".tracks.csv");
    // Together the three dumps must account for every record, with nothing left over.
    ASSERT_EQ(records.size(), waypoints.size() + routes.size() + tracks.size());
    // Each fixture needs at least one route and one track so that the route and track branch below
    // is actually tested.
    ASSERT_FALSE(routes.empty());
    ASSERT_FALSE(tracks.empty());

    size_t r = 0;
    for (const reference::Row& row : waypoints) {
        SCOPED_TRACE("waypoint " + std::to_string(r));
        const Record& record = records[r++];
        EXPECT_EQ(record.kind, 1);
        ASSERT_EQ(record.parts.size(), 1u);
        ASSERT_EQ(record.parts[0].size(), 1u);
        expectNear(record.parts[0][0], row);
        EXPECT_EQ(record.values[0], row.at("Name"));
        // The unicsv dump may have no Altitude column at all, and a missing column is treated like
        // an empty one; values[4] is the elevation column.
        std::string altitude = row.count("Altitude") ? row.at("Altitude") : "";
        EXPECT_EQ(record.values[4].empty(), altitude.empty());
        // Both write one decimal; a tie (12.25) may round either way.
        if (!altitude.empty()) {
            // The extra 1e-9 keeps a difference of exactly 0.1 from failing on floating-point
            // error.
            EXPECT_NEAR(std::stod(record.values[4]), std::stod(altitude), 0.1 + 1e-9);
        }
    }
    // routePoint and trackPoint are cursors that keep advancing across all routes and all tracks.
    // This means the point dumps must list points in record order, then part order, then point
    // order.
    std::vector<reference::Row> routePoints = reference::readCsv(base + ".rtept.csv");
    std::vector<reference::Row> trackPoints = reference::readCsv(base + ".trkpt.csv");
    size_t routePoint = 0;
    size_t trackPoint = 0;
    for (size_t i = 0; i < routes.size() + tracks.size(); ++i) {
        // An index below routes.size() is a route; any other index i is track i - routes.size().
        bool route = i < routes.size();
        const reference::Row& row = route ? routes[i] : tracks[i - routes.size()];
        SCOPED_TRACE((route ? "route " : "track ") + row.at("name"));
        const Record& record = records[r++];
        EXPECT_EQ(record.kind, 2);
        EXPECT_EQ(record.values[0], row.at("name"));
        // Routes and tracks carry no elevation value.
        EXPECT_EQ(record.values[4], "");
        // Each segment of a track is one WKT part. Positions are compared exactly, since both
        // sides are rounded through mapUnit.
        auto expected = reference::wktParts(row.at("WKT"));
        ASSERT_EQ(record.parts.size(), expected.size());
        for (size_t p = 0; p < expected.size(); ++p) {
            ASSERT_EQ(record.parts[p].size(), expected[p].size());
            for (size_t k = 0; k < expected[p].size(); ++k) {
                EXPECT_EQ(record.parts[p][k].x, expected[p][k].first);
                EXPECT_EQ(record.parts[p][k].y, expected[p][k].second);
                auto& points = route ? routePoints : trackPoints;
                size_t& next = route ? routePoint : trackPoint;
                // Stops before indexing past the end of the dump if the parser gives more points
                // than gpsbabel did.
                ASSERT_LT(next, points.size());
                expectNear(record.parts[p][k], points[next++]);
            }
        }
    }
    // Every point in both dumps must have been matched, so the parser did not drop any.
    EXPECT_EQ(routePoint, routePoints.size());
    EXPECT_EQ(trackPoint, trackPoints.size());
}

// Each base name needs a .gpx file plus five CSV dumps: wpt, routes, tracks, rtept and trkpt.
INSTANTIATE_TEST_SUITE_P(Writers, GpxOracle, testing::Values("babel10", "babel11", "ogr11"));

TEST(GpxParser, ListsInTheirOrderWithTheSevenColumns)
{
    // Tracks and routes before waypoints in the document: still waypoints,
    // routes, tracks; a namespace prefix on the elements changes nothing.
    std::string text =
        "<?xml version=\"1.0\"?>\n<g:gpx xmlns:g=\"http://www.topografix.com/GPX/1/1\">"
        "<g:trk><g:name>T</g:name><g:trkseg><g:trkpt lat=\"1\" lon=\"2\"/><g:trkpt lat=\"1.5\" lon=\"2\"/></g:trkseg>"
        "<g:trkseg/><g:trkseg><g:trkpt lat=\"3\" lon=\"4\"/></g:trkseg></g:trk>"
        "<g:rte><g:name>R</g:name><g:cmt>c</g:cmt></g:rte>"
        "<g:wpt lat=\"48.8583701\" lon=\"2.2944813\"><g:ele>123.456</g:ele><g:name>Tower<!-- x -->top</g:name>"
        "<g:name>second</g:name><g:cmt>a\r\nb\nc\rd</g:cmt><g:desc><![CDATA[<d>]]></g:desc><g:type>view</g:type>"
        "<g:time>2020-01-02T03:04:05Z</g:time><g:sym>Flag</g:sym></g:wpt>"
        "<g:wpt lat=\"-1\" lon=\"-2\"><g:ele></g:ele></g:wpt>"
        "<g:extensions><g:wpt lat=\"9\" lon=\"9\"/></g:extensions>"
        "</g:gpx>\n";
    TempFolder folder;
    GpxParser parser;
    std::vector<Record> records = readText(folder, text, parser);
    // Four records: two waypoints, one route and one track. The waypoint inside extensions is not
    // counted.
    EXPECT_EQ(parser.count(), 4);
    EXPECT_EQ(parser.property(meatparser::PropertyKinds), "icon|line");
    std::vector<std::u16string> names;
    for (const auto& column : parser.columns())
        names.emplace_back(column.nameText());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"name", u"comment", u"description", u"class_type",
                                                  u"elevation", u"time", u"symbol_name"}));
    // The elevation column is real, six wide with one decimal, which is why 123.456 below becomes
    // "123.5".
    EXPECT_EQ(parser.columns()[4].type, meatparser::ColumnReal);
    EXPECT_EQ(parser.columns()[4].width, 6);
    EXPECT_EQ(parser.columns()[4].decimals, 1);
    ASSERT_EQ(records.size(), 4u);
    // The XML comment inside the name is dropped, giving "Towertop", and only the first name
    // element is kept. Each line break in the comment, including CRLF, becomes one space. CDATA
    // comes through as literal text.
    EXPECT_EQ(records[0].values, (std::vector<std::string>{"Towertop", "a b c d", "<d>", "view",
                                                           "123.5", "2020-01-02T03:04:05Z", "Flag"}));
    // lon 2.2944813 gives 8260132.68, which rounds to 8260133; lat 48.8583701 gives 175890132.36,
    // which rounds to 175890132.
    EXPECT_EQ(records[0].parts, (std::vector<meatparser::MeatPart>{{{8260133, 175890132}}}));
    // A waypoint whose ele element is empty still gets all seven columns, each one empty.
    EXPECT_EQ(records[1].values, (std::vector<std::string>{"", "", "", "", "", "", ""}));
    EXPECT_EQ(records[2].kind, 2);
    EXPECT_EQ(records[2].values, (std::vector<std::string>{"R", "c", "", "", "", "", ""}));
    EXPECT_EQ(records[2].parts, (std::vector<meatparser::MeatPart>{{}}));  // a route without points
    EXPECT_EQ(records[3].values[0], "T");
    ASSERT_EQ(records[3].parts.size(), 3u);  // three segments, one empty
    // lat 1, lon 2 become x 7200000 and y 3600000, so x is the longitude.
    EXPECT_EQ(records[3].parts[0], (meatparser::MeatPart{{7200000, 3600000}, {7200000, 5400000}}));
    EXPECT_TRUE(records[3].parts[1].empty());
    EXPECT_EQ(records[3].parts[2], (meatparser::MeatPart{{14400000, 10800000}}));

    // Rewound, the same records again.
    ASSERT_TRUE(parser.rewind());
    // Only the values are compared after the rewind.
    std::vector<Record> again = readAll(parser);
    ASSERT_EQ(again.size(), records.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].values, records[i].values);
}

TEST(GpxParser, PointsWithoutAValidPositionAreLeftOut)
{
    TempFolder folder;
    GpxParser parser;
    std::vector<Record> records = readText(folder,
        gpx("<wpt lat=\"1e300\" lon=\"2\"><name>huge</name></wpt>"
            "<wpt lat=\"NaN\" lon=\"2\"><name>nan</name></wpt>"
            "<wpt lat=\"5\"><name>no lon</name></wpt>"
            "<wpt lat=\"5\" lon=\"180.5\"><name>beyond</name></wpt>"
            "<wpt lat=\"5x\" lon=\"1\"><name>text</name></wpt>"
            "<wpt lat=\" -90 \" lon=\"180\"><name>corner</name></wpt>"
            "<trk><trkseg><trkpt lat=\"1\" lon=\"1\"/><trkpt lat=\"inf\" lon=\"1\"/><trkpt lat=\"2\" lon=\"1\"/></trkseg></trk>"),
        parser);
    // All seven waypoints and the track are still records even when their position is refused.
    ASSERT_EQ(records.size(), 7u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(records[i].values[0]);
        // Each of the first five waypoints has an out-of-range value, a non-number, a missing lon
        // or trailing text. Each yields no part and exactly one note.
        EXPECT_TRUE(records[i].parts.empty());
        EXPECT_EQ(records[i].notes, 1u);
    }
    // Spaces around " -90 " are accepted, and both bounds are inclusive: lon 180 becomes 648000000
    // and lat -90 becomes -324000000.
    EXPECT_EQ(records[5].parts, (std::vector<meatparser::MeatPart>{{{648000000, -324000000}}}));
    // The track point at lat inf is dropped, the other two stay in the same part, and the drop
    // leaves one note on the track.
    EXPECT_EQ(records[6].parts, (std::vector<meatparser::MeatPart>{{{3600000, 3600000}, {3600000, 7200000}}}));
    EXPECT_EQ(records[6].notes, 1u);
}

// Each case must fail in open() with a message that starts with its reason and then the quoted
// path. Afterwards count() must be -1 and next() must return false.
TEST(GpxParser, DocumentsThatCannotBeReadFailWithAReason)
{
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // the start of the error after the file name
    } cases[] = {
        {"not XML", "this is not XML", "Can't read the GPX file"},
        {"cut off", gpx("<wpt lat=\"1\" lon=\"2\">").substr(0, 60), "Can't read the GPX file"},
        {"no lists", gpx("<metadata/>"), "The GPX file"},
        {"another root", "<kml><wpt lat=\"1\" lon=\"1\"/></kml>", "The GPX file"},
        {"empty", "", "Can't read the GPX file"},
        {"bytes not of the declared encoding", gpx("<wpt lat=\"1\" lon=\"2\"><name>\xff\xfe\x00\x00</name></wpt>"),
         "Can't read the GPX file"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GpxParser parser;
        std::u16string path = folder.write("bad.gpx", c.text);
        EXPECT_FALSE(parser.open(path));
        // rfind(text, 0) == 0 checks that lastError starts with text.
        EXPECT_EQ(parser.lastError().rfind(c.error + " '" + zarn::toNarrow(path) + "'", 0), 0u)
            << parser.lastError();
        EXPECT_EQ(parser.count(), -1);
        EXPECT_FALSE(parser.next());
    }
    GpxParser parser;
    EXPECT_FALSE(parser.open(folder.path("missing.gpx")));
    // A missing file has its own exact message, unlike the read errors.
    EXPECT_EQ(parser.lastError(), "Can't open file '" + zarn::toNarrow(folder.path("missing.gpx")) + "'.");
}

TEST(GpxParser, EntitiesAreNotExpandedNorLoaded)
{
    TempFolder folder;
    std::string secret = zarn::toNarrow(folder.write("secret.txt", "SECRET"));
    // Entity a is 32 characters long, and each entity from b to h names the previous one 16 times.
    // So &h; would expand to 32 × 16^7 = 8,589,934,592 characters, and the use below repeats it
    // four times.
    std::string laughs = "<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">\n";
    for (char e = 'b'; e <= 'h'; ++e) {
        laughs += std::string("<!ENTITY ") + e + " \"";
        for (int i = 0; i < 16; ++i)
            laughs += std::string("&") + char(e - 1) + ";";
        laughs += "\">\n";
    }
    struct Case {
        const char* what;
        std::string declarations;
        std::string use;
    } cases[] = {
        {"external entity", "<!ENTITY ext SYSTEM \"file://" + secret + "\">", "&ext;"},
        {"external DTD", "", ""},
        {"entity expansion", laughs, "&h;&h;&h;&h;"},
        {"entity loop", "<!ENTITY l \"x&l;\">", "&l;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // When a case has neither declarations nor a use, the doctype instead points to the secret
        // file as an external DTD.
        std::string doctype = c.declarations.empty() && c.use.empty()
                                  ? "<!DOCTYPE gpx SYSTEM \"file://" + secret + "\">\n"
                                  : "<!DOCTYPE gpx [\n" + c.declarations + "]>\n";
        std::string text = "<?xml version=\"1.0\"?>\n" + doctype + "<gpx><wpt lat=\"1\" lon=\"2\"><name>x" +
                           c.use + "</name></wpt></gpx>\n";
        GpxParser parser;
        // Either refusing the document with a read error or reading it without the entity is
        // accepted.
        if (!parser.open(folder.write("e.gpx", text))) {
            EXPECT_NE(parser.lastError().find("Can't read the GPX file"), std::string::npos);
            continue;
        }
        std::vector<Record> records = readAll(parser);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].values[0].find("SECRET"), std::string::npos);
        // A name under 100 characters shows that no entity was expanded.
        EXPECT_LT(records[0].values[0].size(), 100u);
    }
}

}  // namespace
